// The save-tracks dialog's logic without a window: numbering, names, duplicates, existing files and
// the level box.
#include "app/dialogs/SaveTracksModel.h"
#include "audio/metadata/AlbumInfo.h"
#include "records/CTrackArray.h"
#include "settings/OutputOptions.h"
#include "tests/support/TempFolder.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

// Checks how SaveTracksModel numbers, names and vets the tracks ticked for saving. Each fixture
// test fills the shared track list, builds the model from it, ticks rows, then calls Rebuild with
// a name template, a folder and the output options before it reads the outputs. Row numbers and
// row texts are also read without a Rebuild in between. The last test needs no tracks, as it calls
// the model's static text helpers.
constexpr int Rate = 44100;
// 10,584,000 units, the length a row shows as 1:00 at this rate. The 64-bit type matters for
// multiples: 203 minutes would already overflow a 32-bit int.
constexpr int64_t Minute = 60LL * Rate * 4;

class SaveTracksModelTest : public ::testing::Test {
protected:
    // The tracks abut, each starting where the one before it ends, and titles count from 1.
    void MakeTracks(int count) {
        for (int i = 0; i < count; ++i) {
            Track track;
            track.start = i * Minute;
            track.end = (i + 1) * Minute;
            track.title = L"Song " + std::to_wstring(i + 1);
            tracks_.Add(track);
        }
    }
    // Ends in a slash because file names are appended to it directly.
    std::wstring Folder() const { return folder_.Path().wstring() + L"/"; }

    // Must stay above album_, which is constructed from it: members are initialised in declaration
    // order.
    CTrackArray tracks_;
    AlbumInfo album_{tracks_};
    OutputOptions output_;
    test_support::TempFolder folder_{"quorvane-savetracks"};
};

TEST_F(SaveTracksModelTest, TicksTwoAndFourAreNumberedByTheConsecutiveSwitch) {
    MakeTracks(5);
    SaveTracksModel model(tracks_, album_, Rate, L"side");
    EXPECT_EQ(model.GetSingleTrackNumber(), -1);
    EXPECT_TRUE(model.consecutive);
    model.SetTicked(1, true);
    model.SetTicked(3, true);
    struct Case {
        bool consecutive;
        int first, second;
    };
    // Rows count from 0, so rows 1 and 3 are tracks two and four. Consecutive numbering gives 1
    // and 2; otherwise they keep their positions, 2 and 4.
    for (Case c : {Case{true, 1, 2}, Case{false, 2, 4}}) {
        model.consecutive = c.consecutive;
        model.Rebuild(L"# - Title", Folder(), output_);
        ASSERT_EQ(model.GetOutputs().size(), 2u);
        EXPECT_EQ(model.GetOutputs()[0].row, 1);
        EXPECT_EQ(model.GetOutputs()[0].number, c.first);
        EXPECT_EQ(model.GetOutputs()[1].number, c.second);
        EXPECT_EQ(model.GetRowNumber(3), c.second);
        EXPECT_TRUE(model.CanSave());
    }
    // The loop ended with the switch off, which would make row 3 read as track 4.
    model.consecutive = true;
    EXPECT_EQ(model.GetRowNumber(0), -1);
    EXPECT_EQ(model.GetRowText(0), L" ---            1:00   Song 1");
    EXPECT_EQ(model.GetRowText(3), L"Track 2    1:00   Song 4");
}

TEST_F(SaveTracksModelTest, ASingleTrackKeepsItsNumberUntilRenumbered) {
    MakeTracks(1);
    album_.startTrack = 5;
    SaveTracksModel model(tracks_, album_, Rate, L"side");
    EXPECT_EQ(model.GetSingleTrackNumber(), 5);
    EXPECT_FALSE(model.consecutive);
    EXPECT_EQ(model.startNumber, 5);
    model.TickAll(true);
    EXPECT_EQ(model.GetRowNumber(0), 5);
    model.consecutive = true;
    model.startNumber = 9;
    model.Rebuild(L"#", Folder(), output_);
    // With consecutive numbering on, startNumber replaces the album's 5.
    EXPECT_EQ(model.GetOutputs().at(0).number, 9);
}

TEST_F(SaveTracksModelTest, SameNamesDisableOkAndExistingFilesAreMarked) {
    MakeTracks(3);
    SaveTracksModel model(tracks_, album_, Rate, L"side");
    model.TickAll(true);
    model.Rebuild(L"Album", Folder(), output_);
    // The template has neither number nor title, so all three tracks get one name.
    EXPECT_FALSE(model.CanSave());
    model.TickAll(false);
    model.Rebuild(L"# - Title", Folder(), output_);
    EXPECT_FALSE(model.CanSave());

    output_.FileType = static_cast<int>(OutputFileType::Flac);
    model.TickAll(true);
    // The temporary stream closes at the end of this statement, so the file is there before
    // Rebuild looks for it.
    std::ofstream(folder_.Path() / "02 - Song 2.flac") << "x";
    model.Rebuild(L"# - Title", Folder(), output_);
    ASSERT_EQ(model.GetOutputs().size(), 3u);
    EXPECT_TRUE(model.CanSave());
    EXPECT_EQ(model.GetOutputs()[0].shown, L"01 - Song 1.flac");
    // The star belongs to the shown name only; the path below has none.
    EXPECT_EQ(model.GetOutputs()[1].shown, L"*02 - Song 2.flac");
    EXPECT_EQ(model.GetOutputs()[1].path, Folder() + L"02 - Song 2.flac");
    EXPECT_TRUE(model.AnyExists());
}

TEST_F(SaveTracksModelTest, TitlesFromTagsNeverLeaveTheOutputFolder) {
    MakeTracks(2);
    // GetAt counts from 1, unlike the model's rows.
    tracks_.GetAt(1).title = L"../../etc/passwd";
    tracks_.GetAt(2).title = L"Unknown Title";
    SaveTracksModel model(tracks_, album_, Rate, L"side");
    model.TickAll(true);
    model.Rebuild(L"Album\\# Title", Folder(), output_);
    for (const auto &out : model.GetOutputs()) {
        // rfind from position 0 returns 0 only if the path starts with the folder.
        EXPECT_EQ(out.path.rfind(Folder(), 0), 0u) << out.path;
        EXPECT_EQ(out.path.find(L"/../"), std::wstring::npos) << out.path;
    }
    EXPECT_TRUE(model.HasUnknownTags());
}

TEST(SaveTracksModelStatic, StartNumbersFoldersAndLevels) {
    bool beep = false;
    std::wstring text = L"0";
    EXPECT_EQ(SaveTracksModel::ParseStartNumber(text, beep), 1);
    EXPECT_TRUE(beep);
    EXPECT_EQ(text, L"1");
    text = L"7";
    EXPECT_EQ(SaveTracksModel::ParseStartNumber(text, beep), 7);
    // The flag was still true from the call before, so a valid number has to clear it.
    EXPECT_FALSE(beep);
    text = L"x";
    EXPECT_EQ(SaveTracksModel::ParseStartNumber(text, beep), 1);

    EXPECT_EQ(SaveTracksModel::FolderOfTemplate(L"/music/out/side"), L"/music/out/");
    EXPECT_EQ(SaveTracksModel::FolderOfTemplate(L"side"), L"");
    EXPECT_EQ(SaveTracksModel::MakePathTemplate(L"", L"/src/", L"side"), L"/src/side");
    EXPECT_EQ(SaveTracksModel::MakePathTemplate(L"/out", L"/src", L"side"), L"/out/side");

    struct Level {
        const wchar_t *text;
        bool normalise, scale;
        double clamped;
        int gain;
    };
    // Scaling limits the level to -30..10, normalising caps it at 0, and text that is no number
    // gives 0. The gain drops the fraction towards zero: -3.5 becomes -3.
    for (Level c : {Level{L"12.7", false, true, 10, 10}, Level{L"3", true, false, 0, 0},
                    Level{L"-40", false, true, -30, -30}, Level{L"-3.5", true, false, -3.5, -3},
                    Level{L"abc", false, true, 0, 0}}) {
        EXPECT_DOUBLE_EQ(SaveTracksModel::ClampLevel(c.text, c.normalise, c.scale), c.clamped) << c.text;
        EXPECT_EQ(SaveTracksModel::GainFromText(c.text, c.normalise, c.scale), c.gain) << c.text;
    }
    EXPECT_EQ(SaveTracksModel::FormatLevel(0), L"0");
    EXPECT_EQ(SaveTracksModel::FormatLevel(-3.5), L"-3.5");
}

} // namespace
