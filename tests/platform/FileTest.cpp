/*
 * Checks file access and memory mapping against real files in a temporary folder made for each
 * test. Most results are read back through the test_support helpers or file-system calls, so File
 * is not judged by its own word alone. The replacement tests follow one path: Open on an existing
 * name leaves that file alone, Write fills a second file, and Close puts it in place, while
 * Discard or destruction drops it. The mapping tests depend on order: the file gets its length
 * before it is mapped and is unmapped before it shrinks.
 */
#include "platform/File.h"
#include "platform/FileMapping.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
protected:
    std::wstring Path(const char *name) const { return (dir_ / name).wstring(); }
    static std::string ReadAll(const std::wstring &path) { return test_support::ReadText(fs::path(path)); }
    static void WriteAll(const std::wstring &path, const std::string &text) {
        test_support::WriteText(fs::path(path), text);
    }
    // Hidden files are counted too, so a partial file left behind shows up as an extra entry.
    size_t EntryCount() const {
        return std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    }

    // Must stay declared before dir_, which is initialised from it; members are built in
    // declaration order.
    test_support::TempFolder folder_{"quorvane-file"};
    const fs::path dir_ = folder_.Path();
};

TEST_F(FileTest, ReadMissingFileGivesErrnoText) {
    File f;
    EXPECT_FALSE(f.Open(Path("missing.wav"), File::Mode::Read));
    EXPECT_EQ(f.GetErrno(), ENOENT);
    EXPECT_NE(f.GetErrorText().find(L"missing.wav"), std::wstring::npos);
    EXPECT_NE(f.GetErrorText().find(L"No such file"), std::wstring::npos);
}

TEST_F(FileTest, ReadRefusesFolder) {
    File f;
    EXPECT_FALSE(f.Open(dir_.wstring(), File::Mode::Read));
    // On Linux a plain open for reading succeeds on a folder, so the refusal needs a check of its
    // own.
    EXPECT_EQ(f.GetErrno(), EISDIR);
}

TEST_F(FileTest, WriteSeekReadAndLength) {
    File f;
    // The same handle is read from further down, so CreateNew has to open for both reading and
    // writing.
    ASSERT_TRUE(f.Open(Path("a.bin"), File::Mode::CreateNew));
    EXPECT_TRUE(f.CreatedInPlace());
    ASSERT_TRUE(f.Write("hello world", 11));
    EXPECT_EQ(f.GetPosition(), 11u);
    // Grows the file from 11 to 100 bytes.
    ASSERT_TRUE(f.SetLength(100));
    EXPECT_EQ(f.GetPosition(), 11u); // the length change leaves the position alone
    uint64_t length = 0;
    ASSERT_TRUE(f.GetLength(length));
    EXPECT_EQ(length, 100u);
    ASSERT_TRUE(f.Seek(6));
    // Zeroed so that the five bytes read at offset 6 are followed by a terminator, which the
    // string comparison needs.
    char buf[20] = {};
    EXPECT_EQ(f.Read(buf, 5), 5);
    EXPECT_STREQ(buf, "world");
    // Two bytes remain from offset 98 to the end at 100, so a request for 20 returns 2 and not an
    // error.
    ASSERT_TRUE(f.Seek(98));
    EXPECT_EQ(f.Read(buf, 20), 2); // short read at the end
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadAll(Path("a.bin")).size(), 100u);
}

TEST_F(FileTest, CreateNewRefusesExistingFileAndSymlink) {
    WriteAll(Path("old.wav"), "old");
    File f;
    EXPECT_FALSE(f.Open(Path("old.wav"), File::Mode::CreateNew));
    EXPECT_EQ(f.GetErrno(), EEXIST);
    // The link dangles: its target does not exist, so an open that followed it would create a file
    // there.
    fs::create_symlink(dir_ / "target", dir_ / "link");
    EXPECT_FALSE(f.Open(Path("link"), File::Mode::CreateNew));
    EXPECT_FALSE(fs::exists(dir_ / "target")); // nothing was created through the link
}

TEST_F(FileTest, ReplaceWritesBesideAndRenamesOnClose) {
    WriteAll(Path("out.wav"), "old content");
    ::chmod(fs::path(Path("out.wav")).c_str(), 0640);
    File f;
    ASSERT_TRUE(f.Open(Path("out.wav"), File::Mode::Replace));
    EXPECT_TRUE(f.IsReplacing());
    EXPECT_FALSE(f.CreatedInPlace());
    ASSERT_TRUE(f.Write("new", 3));
    EXPECT_EQ(ReadAll(Path("out.wav")), "old content"); // untouched until the close
    // The old file and the unfinished replacement, which is written in the same folder.
    EXPECT_EQ(EntryCount(), 2u);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadAll(Path("out.wav")), "new");
    EXPECT_EQ(EntryCount(), 1u);
    // The new file carries the 0640 set on the old one: read and write for the owner, read for the
    // group.
    EXPECT_EQ(fs::status(dir_ / "out.wav").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file written to take another's place on the same drive keeps who may read and write it, as a copy
// to another drive does, and never its set-id or sticky bits: the track is no program.
TEST_F(FileTest, AReplacementTakesThePermissionsOfTheFileItReplacesButNoSetIdBits) {
    // Expected is the replaced mode with its upper three bits cleared: 04755 becomes 0755, and
    // 07775 becomes 0775.
    const struct {
        const char *name;
        mode_t replaced, expected;
    } cases[] = {
        {"a file of mode 0640", 0640, 0640},
        {"a program that runs as its owner", 04755, 0755},
        {"a program that runs as its group", 02750, 0750},
        {"both, and sticky", 07775, 0775},
    };
    for (const File::Mode mode : {File::Mode::Replace, File::Mode::WriteBeside}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (mode == File::Mode::Replace ? ", replaced" : ", written beside"));
            WriteAll(Path("out.flac"), "old track");
            // From the second case on, the file already exists with the mode an earlier case left,
            // so the mode is set explicitly each time.
            ASSERT_EQ(::chmod(fs::path(Path("out.flac")).c_str(), c.replaced), 0);
            struct stat st;
            ASSERT_EQ(::stat(fs::path(Path("out.flac")).c_str(), &st), 0);
            if ((st.st_mode & 07777) != c.replaced)
                continue; // a set-group bit for a group that is not ours is dropped at once
            File f;
            ASSERT_TRUE(f.Open(Path("out.flac"), mode));
            ASSERT_TRUE(f.Write("new", 3));
            ASSERT_TRUE(f.Close());
            ASSERT_EQ(::stat(fs::path(Path("out.flac")).c_str(), &st), 0);
            // The mask is 07777 and not 0777, so that a set-id or sticky bit carried over would
            // make the comparison fail.
            EXPECT_EQ(st.st_mode & 07777, c.expected);
            EXPECT_EQ(ReadAll(Path("out.flac")), "new");
        }
    }
}

TEST_F(FileTest, DiscardKeepsReplacedFileAndRemovesNewOne) {
    WriteAll(Path("out.wav"), "old content");
    {
        // The inner block ends the object's life before the checks, so they also cover what its
        // destructor does after Discard.
        File f;
        ASSERT_TRUE(f.Open(Path("out.wav"), File::Mode::Replace));
        ASSERT_TRUE(f.Write("partial", 7));
        f.Discard();
    }
    EXPECT_EQ(ReadAll(Path("out.wav")), "old content");
    {
        File f; // destroyed without a close: the replacement is dropped as well
        ASSERT_TRUE(f.Open(Path("out.wav"), File::Mode::Replace));
        ASSERT_TRUE(f.Write("partial", 7));
    }
    EXPECT_EQ(ReadAll(Path("out.wav")), "old content");
    // Neither abandoned replacement left a file behind.
    EXPECT_EQ(EntryCount(), 1u);

    File g;
    // With nothing at the name there is nothing to protect: Replace creates the file directly, and
    // Discard then has to delete it.
    ASSERT_TRUE(g.Open(Path("fresh.wav"), File::Mode::Replace));
    EXPECT_TRUE(g.CreatedInPlace());
    g.Discard();
    EXPECT_FALSE(File::Exists(Path("fresh.wav")));
}

TEST_F(FileTest, ReplaceOverSymlinkReplacesTheLinkNotItsTarget) {
    WriteAll(Path("target"), "keep");
    fs::create_symlink(dir_ / "target", dir_ / "link");
    File f;
    ASSERT_TRUE(f.Open(Path("link"), File::Mode::Replace));
    ASSERT_TRUE(f.Write("new", 3));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(ReadAll(Path("target")), "keep");
    // The name now holds a regular file: the rename took the place of the link and did not write
    // through it.
    EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(ReadAll(Path("link")), "new");
}

TEST_F(FileTest, ExistsAndRemove) {
    // A folder is there but does not count, since Exists answers for files.
    EXPECT_FALSE(File::Exists(dir_.wstring()));
    EXPECT_FALSE(File::Exists(Path("x")));
    WriteAll(Path("x"), "1");
    EXPECT_TRUE(File::Exists(Path("x")));
    EXPECT_TRUE(File::Remove(Path("x")));
    EXPECT_FALSE(File::Remove(Path("x")));
}

TEST_F(FileTest, MappingSeesWritesBothWays) {
    File f;
    ASSERT_TRUE(f.Open(Path("m.bin"), File::Mode::CreateNew));
    uint64_t g = FileMapping::Granularity();
    EXPECT_GE(g, 4096u);
    ASSERT_TRUE(f.SetLength(g)); // sized before mapping
    FileMapping map;
    ASSERT_TRUE(map.Map(f.GetDescriptor(), g));
    // Bytes 10 to 12 are written through the view and 20 to 22 through the file, so neither write
    // covers the other.
    std::memcpy(map.GetData() + 10, "abc", 3);
    ASSERT_TRUE(f.Seek(20));
    ASSERT_TRUE(f.Write("xyz", 3));
    // The view sees the write at once, with no flush or new mapping between.
    EXPECT_EQ(std::memcmp(map.GetData() + 20, "xyz", 3), 0);
    map.Unmap(); // before shrinking
    // Touching mapped pages that lie wholly past the end of the file raises SIGBUS, hence the
    // unmapping first. A length of 30 still keeps both written ranges.
    ASSERT_TRUE(f.SetLength(30));
    ASSERT_TRUE(f.Seek(10));
    char buf[3];
    ASSERT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    // An empty mapping is refused, as mmap itself refuses length zero.
    EXPECT_FALSE(map.Map(f.GetDescriptor(), 0));
}

// Released pages leave the process, not the file: what was written through the view is read back
// through the view and the file, partial pages at the edges included, and ranges past the end are
// ignored.
TEST_F(FileTest, ReleasedMappingPagesKeepTheirData) {
    File f;
    ASSERT_TRUE(f.Open(Path("r.bin"), File::Mode::CreateNew));
    const uint64_t g = FileMapping::Granularity();
    ASSERT_TRUE(f.SetLength(4 * g));
    FileMapping map;
    ASSERT_TRUE(map.Map(f.GetDescriptor(), 4 * g));
    // The pattern runs 3, 10, 17 and so on and is zero only once in 256 bytes, so a page that came
    // back blank would be noticed.
    for (uint64_t i = 0; i < 4 * g; ++i)
        map.GetData()[i] = static_cast<uint8_t>(i * 7 + 3);
    // Covers g/2 up to 3.5 g: the second and third units whole, the first and fourth by half.
    map.Release(g / 2, 3 * g);
    // Begins inside the view, in its last unit, and runs far beyond its end at 4 g.
    map.Release(3 * g, 100 * g);
    // Lies wholly outside the view.
    map.Release(10 * g, g);
    bool same = true;
    for (uint64_t i = 0; i < 4 * g; ++i)
        same = same && map.GetData()[i] == static_cast<uint8_t>(i * 7 + 3);
    EXPECT_TRUE(same);
    // With the view gone, the second pass checks the bytes through the file alone.
    map.Unmap();
    std::vector<uint8_t> bytes(4 * g);
    ASSERT_TRUE(f.Seek(0));
    ASSERT_EQ(f.Read(bytes.data(), bytes.size()), int64_t(bytes.size()));
    for (uint64_t i = 0; i < 4 * g; ++i)
        same = same && bytes[i] == static_cast<uint8_t>(i * 7 + 3);
    EXPECT_TRUE(same);
}

// A range copied between files inside the system lands at its own offset, through a map of the target
// too, at odd offsets that straddle pages; neither file position moves; a source that ends inside the
// range is a failure, not a short success.
TEST_F(FileTest, CopyRangeFromAnotherFile) {
    const uint64_t g = FileMapping::Granularity();
    std::string text(3 * g, '\0');
    // Repeats every 23 letters, which does not divide a power-of-two page size, so data shifted by
    // one page would not match.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 23);
    WriteAll(Path("source.bin"), text);
    File source, target;
    ASSERT_TRUE(source.Open(Path("source.bin"), File::Mode::Read));
    ASSERT_TRUE(target.Open(Path("target.bin"), File::Mode::CreateNew));
    ASSERT_TRUE(target.SetLength(4 * g));
    FileMapping map;
    ASSERT_TRUE(map.Map(target.GetDescriptor(), 4 * g));
    // Two different odd positions, so that a copy moving or relying on either one is noticed
    // below.
    ASSERT_TRUE(source.Seek(5));
    ASSERT_TRUE(target.Seek(7));

    // Takes source bytes from 13 on and puts them at g - 3 up to 3 g - 2: the last 3 bytes of the
    // first unit, the whole second, and all but 2 bytes of the third, which makes 2 g + 1.
    ASSERT_TRUE(target.CopyRangeFrom(source, 13, g - 3, 2 * g + 1)) << target.GetErrno();
    EXPECT_EQ(source.GetPosition(), 5u);
    EXPECT_EQ(target.GetPosition(), 7u);
    const std::string seen(reinterpret_cast<const char *>(map.GetData()), 4 * g);
    EXPECT_EQ(seen.substr(g - 3, 2 * g + 1), text.substr(13, 2 * g + 1));
    EXPECT_EQ(seen.substr(0, g - 3), std::string(g - 3, '\0'));
    // The remaining 4 g - (3 g - 2) = g + 2 bytes still hold the zeros that SetLength gave them.
    EXPECT_EQ(seen.substr(3 * g - 2), std::string(g + 2, '\0'));

    // The source is 3 g long, so only 10 of the 20 bytes asked for exist.
    EXPECT_FALSE(target.CopyRangeFrom(source, 3 * g - 10, 0, 20));
    File closed;
    // A File that was never opened has no descriptor to copy into, and reports that as EBADF.
    EXPECT_FALSE(closed.CopyRangeFrom(source, 0, 0, 1));
    EXPECT_EQ(closed.GetErrno(), EBADF);
    map.Unmap();
}

} // namespace
