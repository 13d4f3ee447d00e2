/*
 * Checks the album record: defaults, copying, session storage, and the helpers for durations,
 * trimming and cover files. The storage tests write a record behind a session header whose flags
 * choose the layout, and read it back into another record. The owning track list matters here,
 * because the current record form carries the list's status, while album title and genre travel
 * with the list itself and are fetched back afterwards.
 */
#include "audio/metadata/AlbumInfo.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "records/CTrackArray.h"
#include "records/SessionFlags.h"
#include "tests/support/ArchiveRoundTrip.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace test_support;
using namespace metadata_test;

namespace {

// Sets fields away from their defaults, such as start track 6 against 1 and disc count 3 against
// 1, so that one lost in a copy or a store shows as a difference.
void FillAll(AlbumInfo &a) {
    a.startTrack = 6;
    a.albumTitle = L"Title";
    a.albumArtist = L"Artist \u00C9";
    a.discNumber = L"2";
    a.discCount = 3;
    a.side = AlbumInfo::SideB;
    a.discName = L"Disc";
    a.year = L"1958";
    a.genre = L"Jazz";
    a.comment = L"Comment \u4E2D";
    a.compilation = 1;
    Bytes png = MakePng(8, 6, 6);
    a.cover.SetData(png.data(), static_cast<uint32_t>(png.size()));
    a.cover.pictureType = 4;
    a.cover.description = L"front";
    a.extraText = L"extra";
    a.mono = true;
    a.extraValue = 42;
}

// Leaves out albumTitle and genre, which the record's stored form does not carry; tests that need
// them check them on their own. The cover is compared by size and properties, not byte by byte.
void ExpectSameStoredFields(const AlbumInfo &a, const AlbumInfo &b) {
    EXPECT_EQ(a.startTrack, b.startTrack);
    EXPECT_EQ(a.albumArtist, b.albumArtist);
    EXPECT_EQ(a.discNumber, b.discNumber);
    EXPECT_EQ(a.discCount, b.discCount);
    EXPECT_EQ(a.side, b.side);
    EXPECT_EQ(a.discName, b.discName);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.compilation, b.compilation);
    EXPECT_EQ(a.extraText, b.extraText);
    EXPECT_EQ(a.mono, b.mono);
    EXPECT_EQ(a.extraValue, b.extraValue);
    EXPECT_EQ(a.cover.GetSize(), b.cover.GetSize());
    EXPECT_EQ(a.cover.pictureType, b.cover.pictureType);
    EXPECT_EQ(a.cover.mimeType, b.cover.mimeType);
    EXPECT_EQ(a.cover.description, b.cover.description);
    EXPECT_EQ(a.cover.width, b.cover.width);
}

std::vector<uint8_t> Store(AlbumInfo &a, int flags) {
    return StoreAfterHeader(a, flags, L"session");
}

void Load(AlbumInfo &a, std::vector<uint8_t> bytes) {
    LoadAfterHeader(a, std::move(bytes), L"session");
}

} // namespace

TEST(AlbumInfo, FreshRecordDefaults) {
    CTrackArray owner;
    AlbumInfo a(owner);
    EXPECT_EQ(a.startTrack, 1);
    EXPECT_EQ(a.discCount, 1);
    EXPECT_EQ(a.side, 3);
    EXPECT_EQ(a.compilation, 0);
    EXPECT_FALSE(a.mono);
    EXPECT_EQ(a.extraValue, 0);
    EXPECT_TRUE(a.cover.IsEmpty());
    for (const std::wstring *text : {&a.albumTitle, &a.albumArtist, &a.discNumber, &a.discName, &a.year,
                                     &a.genre, &a.comment, &a.extraText})
        EXPECT_TRUE(text->empty());
}

TEST(AlbumInfo, CopiesKeepTheirOwnerAndResetKeepsPictureType) {
    CTrackArray first, second;
    AlbumInfo a(first);
    FillAll(a);
    AlbumInfo copy(a);
    // A copy-constructed record belongs to the source's track list, but assignment takes over the
    // values and leaves the target with its own list.
    EXPECT_EQ(&copy.GetOwner(), &first);
    AlbumInfo other(second);
    other = a;
    EXPECT_EQ(&other.GetOwner(), &second);
    EXPECT_EQ(other.genre, L"Jazz");
    EXPECT_EQ(other.albumTitle, L"Title");
    ExpectSameStoredFields(other, a);

    other.Reset();
    EXPECT_TRUE(other.cover.IsEmpty());
    EXPECT_EQ(other.cover.pictureType, 4u);
    EXPECT_EQ(other.cover.description, L"front");
    EXPECT_EQ(other.startTrack, 1);
    EXPECT_TRUE(other.genre.empty());
}

TEST(AlbumInfo, SessionRoundTripWithEveryFlag) {
    CTrackArray owner;
    AlbumInfo a(owner);
    FillAll(a);
    // The status belongs to the owner but travels in the album record, so it must be set before
    // Store; otherOwner gets the 4 although no track list is loaded.
    owner.SetStatus(4);
    auto bytes = Store(a, SessionFlagsCurrent);

    CTrackArray otherOwner;
    AlbumInfo back(otherOwner);
    Load(back, bytes);
    ExpectSameStoredFields(back, a);
    EXPECT_EQ(otherOwner.GetStatus(), 4);
    // Title and genre are not part of the record's form: the track list carries them.
    EXPECT_TRUE(back.albumTitle.empty());
    EXPECT_TRUE(back.genre.empty());
}

TEST(AlbumInfo, SessionRestoreTakesTitleAndGenreFromTheWholeSide) {
    // Album record, then track list, as a session holds them.
    CTrackArray owner;
    AlbumInfo a(owner);
    FillAll(a);
    // Reset hands the album's texts to the track list, so FillAll has to run first. The title
    // checked at the end comes back this way, as the album record itself leaves it out.
    owner.Reset(44, 44 + 100 * 2352, 176400, a, true);
    Archive archive;
    {
        ArchiveHelper ar(archive);
        ar.WriteHeader(L"session", SessionFlagsCurrent, 0);
        a.Serialize(ar);
        owner.Serialize(ar);
    }
    CTrackArray restoredTracks;
    AlbumInfo restored(restoredTracks);
    // Filled in advance to show that TakeTextsFromWholeSide fills empty texts: the title is empty
    // after the load and gets its value, the genre is not and keeps its own.
    restored.genre = L"From the input file";
    Archive reading(archive.GetBuffer(), L"session");
    ArchiveHelper ar(reading);
    ar.ReadHeader();
    // Both read on from where the last read stopped, so they must come in the order written. The
    // texts can be taken over once both are loaded.
    restored.Serialize(ar);
    restoredTracks.Serialize(ar);
    restored.TakeTextsFromWholeSide();
    EXPECT_EQ(restored.albumTitle, L"Title");
    // A genre the input file set stays.
    EXPECT_EQ(restored.genre, L"From the input file");
}

TEST(AlbumInfo, VersionOneRecordKeepsTheNewerFields) {
    // Without record versions: values 2 to 8 and the picture.
    Archive archive;
    {
        ArchiveHelper ar(archive);
        // These flags announce a record without a version number, so the first integer, 9, is the
        // start track. After it come artist, disc number, disc name, year, compilation, comment
        // and picture size, in that fixed order.
        ar.WriteHeader(L"session", SessionFlagAlbumRecord | SessionFlagTrackLayout, 0);
        ar.WriteInt(int32_t(9));
        ar.WriteString(L"Old Artist");
        ar.WriteString(L"1");
        ar.WriteString(L"Old Disc");
        ar.WriteString(L"1930");
        ar.WriteInt(int32_t(1));
        ar.WriteString(L"Old comment");
        ar.WriteInt(int32_t(0)); // empty picture
    }
    CTrackArray owner;
    AlbumInfo a(owner);
    // The old layout has none of these five fields. They get values of their own so that a load
    // that put back defaults would be noticed.
    a.discCount = 5;
    a.side = 2;
    a.extraText = L"stays";
    a.mono = true;
    a.extraValue = 8;
    Load(a, archive.GetBuffer());
    EXPECT_EQ(a.startTrack, 9);
    EXPECT_EQ(a.albumArtist, L"Old Artist");
    EXPECT_EQ(a.discNumber, L"1");
    EXPECT_EQ(a.discName, L"Old Disc");
    EXPECT_EQ(a.year, L"1930");
    EXPECT_EQ(a.compilation, 1);
    EXPECT_EQ(a.comment, L"Old comment");
    EXPECT_EQ(a.discCount, 5);
    EXPECT_EQ(a.side, 2);
    EXPECT_EQ(a.extraText, L"stays");
    EXPECT_TRUE(a.mono);
    EXPECT_EQ(a.extraValue, 8);
    EXPECT_EQ(owner.GetStatus(), 6);

    // What this build stores without record versions reads back the same way.
    AlbumInfo b(owner);
    Load(b, Store(a, SessionFlagAlbumRecord));
    EXPECT_EQ(b.comment, L"Old comment");
}

TEST(AlbumInfo, NewerOrDamagedRecordIsRefused) {
    Archive archive;
    {
        ArchiveHelper ar(archive);
        ar.WriteHeader(L"session", SessionFlagsCurrent, 0);
        // The first value of a current record is its version, and 3 is newer than the reader
        // accepts.
        ar.WriteInt(int32_t(3));
        ar.WriteInt(int32_t(1));
    }
    CTrackArray owner;
    AlbumInfo a(owner);
    EXPECT_THROW(Load(a, archive.GetBuffer()), MoreRecentVersionException);

    // A record cut short leaves the album as it was.
    AlbumInfo full(owner);
    FillAll(full);
    auto bytes = Store(full, SessionFlagsCurrent);
    // The cut is at the end, so the start of the record is intact. That the artist stays "before"
    // shows that nothing is assigned until the whole record has been read.
    bytes.resize(bytes.size() - 10);
    a.albumArtist = L"before";
    EXPECT_THROW(Load(a, bytes), ArchiveException);
    EXPECT_EQ(a.albumArtist, L"before");
    EXPECT_TRUE(a.cover.IsEmpty());
}

TEST(AlbumInfo, SetMonoReachesEveryTrackButTheWholeSide) {
    CTrackArray owner;
    AlbumInfo a(owner);
    // Set before Reset, which passes it on to the whole-side track: that is where the 5 expected
    // in owner[0] comes from.
    a.extraValue = 5;
    owner.Reset(44, 44 + 1000 * 2352, 176400, a, true);
    owner.AddUntitledTrack(owner.SnapStart(100 * 2352), owner.SnapEnd(200 * 2352));
    owner[1].albumExtra = 5;
    a.SetMono(true);
    EXPECT_TRUE(a.mono);
    EXPECT_EQ(a.extraValue, 0);
    EXPECT_FALSE(owner[0].mono);
    EXPECT_EQ(owner[0].albumExtra, 5);
    for (int i = 1; i < owner.GetCount(); ++i) {
        EXPECT_TRUE(owner[i].mono);
        EXPECT_EQ(owner[i].albumExtra, 0);
    }
    EXPECT_TRUE(owner.IsChanged());
}

TEST(AlbumInfo, TrimTextsClearsCompilation) {
    CTrackArray owner;
    AlbumInfo a(owner);
    a.albumTitle = L"  Title \t";
    a.genre = L"\nRock ";
    a.extraText = L" x ";
    // The no-break spaces stay: trimming removes blanks, tabs and line breaks, as the title and
    // genre show.
    a.comment = L"\u00A0kept\u00A0";
    a.compilation = 1;
    a.TrimTexts();
    EXPECT_EQ(a.albumTitle, L"Title");
    EXPECT_EQ(a.genre, L"Rock");
    EXPECT_EQ(a.extraText, L"x");
    EXPECT_EQ(a.comment, L"\u00A0kept\u00A0");
    EXPECT_EQ(a.compilation, 0);
}

TEST(AlbumInfo, ParseDuration) {
    // Groups count from the right as seconds, minutes and hours: 1:02:03 is 3600 + 120 + 3 = 3723
    // s. The x in 2:3x0 is skipped, which leaves 2:30. Huge input stops at 2147483 s, the most
    // whole seconds whose milliseconds fit a 32-bit int.
    const std::pair<const wchar_t *, int> cases[] = {
        {L"4:05", 245000},  {L"1:02:03", 3723000},           {L"", 0}, {L"3:07", 187000}, {L"12", 12000},
        {L"2:3x0", 150000}, {L"99999999999999", 2147483000},
    };
    for (auto [text, ms] : cases)
        EXPECT_EQ(ParseDuration(text), ms) << text;
    // Mode 0: the groups before the last are seconds, the last one milliseconds.
    const std::pair<const wchar_t *, int> milliseconds[] = {
        {L"4:250", 4250}, {L"1:02:500", 62500}, {L"750", 750},
        {L"", 0},         {L"2:3x0", 2030},     {L"99999999999999:1", 2147483001},
    };
    for (auto [text, ms] : milliseconds)
        EXPECT_EQ(ParseDuration(text, DurationMilliseconds), ms) << text;
    EXPECT_EQ(ParseDuration(L"3:45", DurationSeconds), 225000);
}

TEST(AlbumInfo, CoverFromTheAlbumFolder) {
    TempFolder folder;
    CTrackArray owner;
    AlbumInfo a(owner);
    EXPECT_FALSE(a.LoadCoverFromFolder(folder.Wide()));
    EXPECT_TRUE(FindAlbumImageFile(folder.Wide(), 1).empty());

    WriteBytes(folder / "album.001.png", MakePng(3, 3));
    EXPECT_EQ(FindAlbumImageFile(folder.Wide(), 1), folder.Wide("album.001.png"));
    ASSERT_TRUE(a.LoadCoverFromFolder(folder.Wide()));
    EXPECT_EQ(a.cover.mimeType, "image/png");

    // The widths 3, 5 and 7 tell the files apart. For number 001 the search now prefers .jpg to
    // .png, while the cover load takes folder.jpg, of width 7, before the numbered images.
    WriteBytes(folder / "album.001.jpg", MakeJpegHeader(5, 5));
    WriteBytes(folder / "folder.jpg", MakeJpegHeader(7, 7));
    EXPECT_EQ(FindAlbumImageFile(folder.Wide(), 1), folder.Wide("album.001.jpg"));
    ASSERT_TRUE(a.LoadCoverFromFolder(folder.Wide()));
    EXPECT_EQ(a.cover.width, 7u);
}

TEST(AlbumInfo, CoverIsTheLowestNumberedImageOfAnyPictureType) {
    TempFolder folder;
    CTrackArray owner;
    AlbumInfo a(owner);
    // An import with only the primary image keeps its place in the release: album.002.
    WriteBytes(folder / "album.003.png", MakePng(3, 3));
    // Number 002 wins over 003 although it is written later, and album.001.txt does not count
    // because it is no image.
    WriteBytes(folder / "album.002.gif", MakeGif(4, 4));
    WriteBytes(folder / "album.001.txt", Bytes{'x'});
    EXPECT_EQ(FindAlbumImageFile(folder.Wide(), 2), folder.Wide("album.002.gif"));
    ASSERT_TRUE(a.LoadCoverFromFolder(folder.Wide()));
    EXPECT_EQ(a.cover.mimeType, "image/gif");
    EXPECT_EQ(a.cover.width, 4u);
}
