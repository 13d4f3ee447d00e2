/*
 * Checks a cover picture from three sides: properties read out of the image bytes, loading and
 * saving as files, and storage in an archive. Tables of good and bad images go through SetData,
 * which works out MIME type, size and depth from the bytes and leaves picture type, description
 * and colours alone. The archive test relies on the same reading, since width, height and depth
 * are not stored but worked out again after a load.
 */
#include "audio/metadata/CoverPicture.h"
#include "audio/metadata/ImageHeader.h"
#include "records/SessionFlags.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "tests/support/ArchiveRoundTrip.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace test_support;
using namespace metadata_test;

namespace {

// Depth counts the bits of a whole pixel. For the bad pictures the expected values are left empty,
// and their test does not look at them.
struct PictureCase {
    const char *name;
    Bytes bytes;
    const char *mime;
    uint32_t width, height, depth;
};

// Depth is channels times bits per channel: RGBA at 16 bits gives 4 * 16 = 64, a three-component
// JPEG 3 * 8 = 24. A palette PNG has one index per pixel, hence 4. The BMP height of -6 means rows
// stored from the top down and is reported as 6.
std::vector<PictureCase> GoodPictures() {
    return {
        {"png rgb", MakePng(31, 17, 2, 8), "image/png", 31, 17, 24},
        {"png rgba", MakePng(5, 600, 6, 8), "image/png", 5, 600, 32},
        {"png grey", MakePng(3, 2, 0, 8), "image/png", 3, 2, 8},
        {"png palette", MakePng(9, 9, 3, 4), "image/png", 9, 9, 4},
        {"png rgba 16-bit", MakePng(2, 2, 6, 16), "image/png", 2, 2, 64},
        {"jpeg colour", MakeJpegHeader(640, 480, 3), "image/jpeg", 640, 480, 24},
        {"jpeg grey progressive", MakeJpegHeader(7, 5, 1, 0xC2), "image/jpeg", 7, 5, 8},
        {"gif", MakeGif(12, 34), "image/gif", 12, 34, 8},
        {"bmp 24-bit", MakeBmp(10, 4, 24), "image/bmp", 10, 4, 24},
        {"bmp top-down 32-bit", MakeBmp(3, -6, 32), "image/bmp", 3, 6, 32},
        {"bmp 8-bit OS/2", MakeBmp(20, 21, 8, 12), "image/bmp", 20, 21, 8},
    };
}

// Works on a copy, so the caller can reuse its picture. XOR with a non-zero mask is sure to change
// the byte; the position must lie within the data.
Bytes Damaged(Bytes bytes, size_t at) {
    bytes[at] ^= 0x5A;
    return bytes;
}

std::vector<PictureCase> BadPictures() {
    // Damaged below at offset 17, which lies in the big-endian width, behind the 8-byte signature
    // and the chunk's length and type: 8 turns into 0x5A0008.
    Bytes png = MakePng(8, 8);
    // Damaged below at offset 4. After FF D8 and the first marker this is the high byte of the
    // segment's length, so the length grows by 0x5A00 = 23040 bytes.
    Bytes jpeg = MakeJpegHeader(8, 8);
    return {
        {"not a picture", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "", 0, 0, 0},
        {"empty", Bytes{}, "", 0, 0, 0},
        {"png cut in its header", Bytes(png.begin(), png.begin() + 20), "", 0, 0, 0},
        {"png with a damaged width", Damaged(png, 17), "", 0, 0, 0},
        {"png with bad bit depth", MakePng(4, 4, 2, 4), "", 0, 0, 0},
        {"png of width 0", MakePng(0, 4), "", 0, 0, 0},
        {"jpeg cut before its frame header", Bytes(jpeg.begin(), jpeg.begin() + 24), "", 0, 0, 0},
        {"jpeg with a segment longer than the data", Damaged(jpeg, 4), "", 0, 0, 0},
        {"jpeg without frame header", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, "", 0, 0, 0},
        {"gif cut short", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, "", 0, 0, 0},
        {"bmp with 7 bits per pixel", MakeBmp(4, 4, 7), "", 0, 0, 0},
        {"bmp of width 0", MakeBmp(0, 4, 24), "", 0, 0, 0},
    };
}

// Serialize writes or reads depending on the archive behind the helper. The header goes first
// because its flags tell the reader which layout follows.
void StorePicture(CoverPicture &picture, Archive &archive) {
    ArchiveHelper ar(archive);
    ar.WriteHeader(L"test", SessionFlagsCurrent, 0);
    picture.Serialize(ar);
}

void LoadPicture(CoverPicture &picture, std::vector<uint8_t> bytes) {
    LoadAfterHeader(picture, std::move(bytes), L"picture");
}

} // namespace

TEST(CoverPicture, PropertiesComeFromThePictureHeader) {
    for (const PictureCase &c : GoodPictures()) {
        SCOPED_TRACE(c.name);
        CoverPicture picture;
        // A wrong MIME type on purpose: the one found in the bytes has to replace it.
        picture.mimeType = "something/else";
        picture.pictureType = 6;
        picture.description = L"kept";
        picture.colours = 5;
        picture.SetData(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(picture.mimeType, c.mime);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.depth, c.depth);
        // Nothing else is touched, and the bytes are kept as they came.
        EXPECT_EQ(picture.pictureType, 6u);
        EXPECT_EQ(picture.description, L"kept");
        EXPECT_EQ(picture.colours, 5u);
        EXPECT_EQ(Bytes(picture.GetBytes(), picture.GetBytes() + picture.GetSize()), c.bytes);
    }
}

TEST(CoverPicture, UndecodableBytesGiveNoSizeAndKeepTheMimeType) {
    for (const PictureCase &c : BadPictures()) {
        SCOPED_TRACE(c.name);
        CoverPicture picture;
        picture.mimeType = "image/jpeg";
        // Old values of 99 make sure that the zeros below come from SetData and not from a new
        // picture's defaults.
        picture.width = picture.height = picture.depth = 99;
        picture.SetData(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(picture.width, 0u);
        EXPECT_EQ(picture.height, 0u);
        EXPECT_EQ(picture.depth, 0u);
        EXPECT_EQ(picture.mimeType, "image/jpeg");
        uint32_t w, h;
        // Without a size there is no aspect ratio to keep. w and h start unset, so they are not
        // looked at after a false result.
        EXPECT_FALSE(picture.GetThumbnailSize(100, 100, w, h));
    }
}

// Pictures written by a real encoder, when one is at hand.
TEST(CoverPicture, PicturesFromARealEncoder) {
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    struct Case {
        const char *file;
        std::vector<std::string> options;
        const char *mime;
        uint32_t depth;
    };
    const Case cases[] = {
        {"a.png", {"-pix_fmt", "rgba"}, "image/png", 32},
        {"a.jpg", {"-pix_fmt", "yuvj420p"}, "image/jpeg", 24},
        {"a.gif", {}, "image/gif", 8},
        {"a.bmp", {"-pix_fmt", "bgr24"}, "image/bmp", 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"ffmpeg",    "-nostdin", "-v", "error",
                                         "-f",        "lavfi",    "-i", "color=c=red:s=40x26",
                                         "-frames:v", "1"};
        // ffmpeg applies options to the next file named, so the pixel format has to stand before
        // the output path.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((folder / c.file).string());
        ASSERT_EQ(RunTool(args), 0);
        CoverPicture picture;
        ASSERT_TRUE(picture.LoadFromFile(folder.Wide(c.file)));
        EXPECT_EQ(picture.mimeType, c.mime);
        EXPECT_EQ(picture.width, 40u);
        EXPECT_EQ(picture.height, 26u);
        EXPECT_EQ(picture.depth, c.depth);
    }
}

TEST(CoverPicture, LoadAndSaveKeepTheBytes) {
    TempFolder folder;
    Bytes png = MakePng(6, 4, 6);
    WriteBytes(folder / "in.png", png);

    CoverPicture picture;
    // Set before the load, to show that reading a file changes neither.
    picture.pictureType = 4;
    picture.description = L"back";
    ASSERT_TRUE(picture.LoadFromFile(folder.Wide("in.png")));
    EXPECT_EQ(picture.mimeType, "image/png");
    EXPECT_EQ(picture.depth, 32u);
    EXPECT_EQ(picture.pictureType, 4u);
    EXPECT_EQ(picture.description, L"back");

    // A missing file and a folder change nothing.
    EXPECT_FALSE(picture.LoadFromFile(folder.Wide("missing.png")));
    EXPECT_FALSE(picture.LoadFromFile(folder.Wide()));
    EXPECT_EQ(picture.GetSize(), png.size());

    // Saving replaces an existing file with exactly the bytes, and leaves no temporary file behind.
    WriteBytes(folder / "out.png", Bytes(1000, 1));
    ASSERT_TRUE(picture.SaveToFile(folder.Wide("out.png")));
    // Any of the 1000 old bytes left over would make this comparison fail.
    EXPECT_EQ(ReadBytes(folder / "out.png"), png);
    size_t entries = 0;
    for (auto &entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        ++entries;
    }
    // These are in.png and out.png; a leftover temporary file would be a third.
    EXPECT_EQ(entries, 2u);

    // A target that cannot be created is passed over quietly.
    EXPECT_FALSE(picture.SaveToFile(folder.Wide("no such folder/out.png")));
    EXPECT_FALSE(picture.SaveToFile(folder.Wide()));
}

TEST(CoverPicture, FileExtensionFollowsTheExactMimeType) {
    const std::pair<const char *, const wchar_t *> cases[] = {
        {"image/png", L".png"}, {"image/jpeg", L".jpg"}, {"image/gif", L".gif"},
        {"image/bmp", L".bmp"}, {"image/PNG", L""},      {"", L""},
        {"image/jpg", L""},
    };
    // The pictures here hold no bytes: the extension comes from the MIME type alone, compared
    // letter for letter, so image/PNG and image/jpg get none.
    for (auto [mime, extension] : cases) {
        CoverPicture picture;
        picture.mimeType = mime;
        EXPECT_EQ(picture.GetFileExtension(), extension) << mime;
    }
    // Clear drops the bytes only.
    CoverPicture picture;
    Bytes gif = MakeGif(2, 2);
    picture.SetData(gif.data(), static_cast<uint32_t>(gif.size()));
    picture.Clear();
    EXPECT_TRUE(picture.IsEmpty());
    EXPECT_EQ(picture.GetFileExtension(), L".gif");
}

TEST(CoverPicture, ThumbnailFitsTheBoxKeepingTheAspectRatio) {
    struct Case {
        uint32_t w, h, boxW, boxH, wantW, wantH;
    };
    // The tighter side sets the scale: 600x300 in 92x83 is limited by the width, and 300 * 92 /
    // 600 = 46. For 300x600 the height decides, and 300 * 83 / 600 = 41.5 is cut to 41. A small
    // picture is enlarged, 50x50 to 100x100.
    const Case cases[] = {
        {600, 300, 92, 83, 92, 46},
        {50, 50, 100, 200, 100, 100},
        {300, 600, 92, 83, 41, 83},
    };
    for (const Case &c : cases) {
        Bytes png = MakePng(c.w, c.h, 0, 1);
        CoverPicture picture;
        picture.SetData(png.data(), static_cast<uint32_t>(png.size()));
        uint32_t w, h;
        ASSERT_TRUE(picture.GetThumbnailSize(c.boxW, c.boxH, w, h));
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}

TEST(CoverPicture, ArchiveRoundTrip) {
    Bytes jpeg = MakeJpegHeader(64, 48);
    CoverPicture picture;
    picture.SetData(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    picture.pictureType = 4;
    picture.description = L"Pochette \u00E9t\u00E9 \u4E2D";
    Archive archive;
    StorePicture(picture, archive);

    CoverPicture back;
    LoadPicture(back, archive.GetBuffer());
    EXPECT_EQ(Bytes(back.GetBytes(), back.GetBytes() + back.GetSize()), jpeg);
    EXPECT_EQ(back.pictureType, 4u);
    EXPECT_EQ(back.mimeType, "image/jpeg");
    EXPECT_EQ(back.description, picture.description);
    // Width, height and depth are not stored but read again from the bytes.
    EXPECT_EQ(back.width, 64u);
    EXPECT_EQ(back.depth, 24u);

    // An empty picture stores its size only; reading it leaves type, MIME type and description.
    CoverPicture empty;
    Archive emptyArchive;
    StorePicture(empty, emptyArchive);
    // Starts as a full picture, so that loading the empty one has bytes to drop and texts to keep.
    CoverPicture target = picture;
    Archive withTrailer;
    {
        ArchiveHelper ar(withTrailer);
        ar.WriteHeader(L"test", SessionFlagsCurrent, 0);
        empty.Serialize(ar);
        ar.WriteInt(int32_t(12345)); // whatever follows belongs to the next record
    }
    Archive reading(withTrailer.GetBuffer(), L"picture");
    ArchiveHelper ar(reading);
    ar.ReadHeader();
    target.Serialize(ar);
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_EQ(target.pictureType, 4u);
    EXPECT_EQ(target.mimeType, "image/jpeg");
    EXPECT_EQ(target.description, picture.description);
    int32_t next = 0;
    // Reading 12345 here shows that the empty picture took up its size and nothing more; a read of
    // type or description would have eaten into this value.
    ar.ReadInt(next);
    EXPECT_EQ(next, 12345);
}

TEST(CoverPicture, DamagedArchiveFailsCleanly) {
    // A size far beyond the data fails before anything is allocated, and the picture stays.
    Archive archive;
    {
        ArchiveHelper ar(archive);
        ar.WriteHeader(L"test", SessionFlagsCurrent, 0);
        // The size comes first in the picture's form: it announces 4294967280 bytes, and a single
        // integer follows.
        ar.WriteInt(uint32_t(0xFFFFFFF0));
        ar.WriteInt(uint32_t(1));
    }
    Bytes gif = MakeGif(2, 3);
    CoverPicture picture;
    picture.SetData(gif.data(), static_cast<uint32_t>(gif.size()));
    EXPECT_THROW(LoadPicture(picture, archive.GetBuffer()), ArchiveException);
    // The old GIF is still there because the load failed before changing the picture.
    EXPECT_EQ(picture.GetSize(), gif.size());
    EXPECT_EQ(picture.height, 3u);
}
