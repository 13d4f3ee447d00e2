/*
 * Pins down what a new track holds, what it takes over from an album's defaults and how its label
 * is worded. A fake album with writable fields supplies the defaults, so a test can change them
 * between two InitFromAlbum calls and see which values follow. A track left without a title gets a
 * placeholder of question marks, and a title that begins with that placeholder still counts as
 * untitled.
 */
#include "records/Track.h"
#include "records/AlbumDefaults.h"

#include <gtest/gtest.h>

namespace {

class FakeAlbum : public AlbumDefaults {
public:
    std::wstring title = L"Album", artist = L"Band", genre = L"Jazz";
    bool mono = true;
    int extra = 7;
    const std::wstring &GetAlbumTitle() const override { return title; }
    const std::wstring &GetAlbumArtist() const override { return artist; }
    const std::wstring &GetAlbumGenre() const override { return genre; }
    bool GetAlbumMono() const override { return mono; }
    int GetAlbumExtraValue() const override { return extra; }
};

} // namespace

TEST(Track, DefaultIsEmpty) {
    Track t;
    EXPECT_EQ(t.fadeIn + t.fadeOut + t.silenceIn + t.silenceOut + t.importedDuration + t.albumExtra, 0);
    EXPECT_EQ(t.start, 0);
    EXPECT_EQ(t.end, 0);
    EXPECT_TRUE(t.title.empty() && t.artist.empty() && t.album.empty() && t.genre.empty());
    EXPECT_FALSE(t.mono);
}

TEST(Track, InitFromAlbumFillsOnlyEmptyTexts) {
    FakeAlbum album;
    Track empty;
    empty.InitFromAlbum(album);
    EXPECT_EQ(empty.title, L"???");
    EXPECT_EQ(empty.artist, L"Band");
    EXPECT_EQ(empty.album, L"Album");
    EXPECT_EQ(empty.genre, L"Jazz");
    EXPECT_TRUE(empty.mono);
    EXPECT_EQ(empty.albumExtra, 7);

    Track named;
    named.title = L"Song";
    named.artist = L"Singer";
    named.album = L"Other";
    named.genre = L"Rock";
    // The track starts out opposite to the album here, so a false afterwards can come only from
    // InitFromAlbum overwriting it.
    named.mono = true;
    album.mono = false;
    album.extra = 0;
    named.InitFromAlbum(album);
    EXPECT_EQ(named.title, L"Song");
    EXPECT_EQ(named.artist, L"Singer");
    EXPECT_EQ(named.album, L"Other");
    EXPECT_EQ(named.genre, L"Rock");
    // Mono and the extra value follow the album even when the texts are kept.
    EXPECT_FALSE(named.mono);
    EXPECT_EQ(named.albumExtra, 0);

    named.ClearTexts();
    EXPECT_TRUE(named.title.empty() && named.artist.empty() && named.album.empty() && named.genre.empty());
}

TEST(Track, LabelAndUntitled) {
    Track track;
    EXPECT_TRUE(track.IsUntitled());
    EXPECT_EQ(track.GetLabel(3), L"Track 3");
    // Text after the question marks does not make it a title, so the label falls back to the
    // number alone.
    track.title = L"??? (imported)";
    EXPECT_TRUE(track.IsUntitled());
    EXPECT_EQ(track.GetLabel(3), L"Track 3");
    track.title = L"Blue";
    EXPECT_FALSE(track.IsUntitled());
    EXPECT_EQ(track.GetLabel(12), L"Tr.12:Blue ");
}
