// The resample and merge dialogs' logic without a window.
#include "app/dialogs/MergeList.h"
#include "app/dialogs/ResampleChoice.h"
#include "settings/ResampleOptions.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// Stored options that the lists do not offer, here 32000 Hz and 20 bits, must select entry 0, and
// Apply then writes that entry's value back, so 32000 becomes 44100 and 20 becomes 16.
TEST(ResampleChoiceTest, StoredValuesOutsideTheListsOpenOnTheFirstEntry) {
    ResampleOptions options;
    options.Rate = 32000;
    options.Bits = 20;
    options.Dither = DitherType::Auto;
    options.PDF = DitherPdf::Gaussian;
    ResampleChoice choice(options);
    EXPECT_EQ(choice.rateIndex, 0);
    EXPECT_EQ(choice.bitsIndex, 0);
    EXPECT_EQ(choice.ditherIndex, 0);
    // A stored value that the list does hold keeps its own place, so the Gaussian entry is not
    // reset along with the rate and the bits.
    EXPECT_EQ(choice.pdfIndex, 2);
    // Apply changes the options it is given and returns a warning text, empty when nothing had to
    // be replaced. The checks below therefore read the changed options.
    EXPECT_EQ(choice.Apply(options), L"");
    EXPECT_EQ(options.Rate, 44100);
    EXPECT_EQ(options.Bits, 16);
    EXPECT_EQ(options.Dither, DitherType::Auto);

    // The same options object is used again, now with values the lists hold: 96000 is rate entry 3
    // and 24 bits is entry 1.
    options.Rate = 96000;
    options.Bits = 24;
    ResampleChoice high(options);
    EXPECT_EQ(high.rateIndex, 3);
    EXPECT_EQ(high.bitsIndex, 1);
}

TEST(ResampleChoiceTest, AthShapingWithoutATableFallsBackToTriangularWithAWarning) {
    ResampleOptions options;
    ResampleChoice choice(options);
    // The dither list starts with Auto at entry 0, so the entry of another dither type is its
    // enumerator value plus one.
    choice.ditherIndex = static_cast<int>(DitherType::AthShaping) + 1;
    choice.rateIndex = 3; // 96000: no threshold table
    std::wstring warning = choice.Apply(options);
    EXPECT_FALSE(warning.empty());
    EXPECT_EQ(options.Dither, DitherType::TriangularShaping);
    EXPECT_EQ(options.Rate, 96000);
    // The fallback went into the options and left the choice alone: with the rate back at entry 0,
    // the same ditherIndex gives AthShaping again and no warning.
    choice.rateIndex = 0;
    EXPECT_EQ(choice.Apply(options), L"");
    EXPECT_EQ(options.Dither, DitherType::AthShaping);
}

TEST(MergeListTest, NamesRemovalsAndDrops) {
    test_support::TempFolder folder{"quorvane-merge"};
    std::filesystem::create_directories(folder / "sub");
    // Dropping the folder must take wave files whatever the case of their extension and go into
    // subfolders, but leave out c.flac. That makes three entries, with the subfolder's file first.
    for (const char *name : {"b.wav", "a.WAV", "c.flac", "sub/inner.wav"})
        std::ofstream(folder / name) << "x";
    MergeList list;
    EXPECT_FALSE(list.CanMerge());
    list.AddDropped(folder.Wide());
    ASSERT_EQ(list.paths.size(), 3u);
    EXPECT_EQ(list.paths[0], folder.Wide("sub/inner.wav"));
    EXPECT_EQ(list.paths[1], folder.Wide("a.WAV"));
    // A flac file dropped by itself is accepted although the folder scan passed it over, while
    // notes.txt leaves the end of the list as it was.
    list.AddDropped(folder.Wide("c.flac"));
    list.AddDropped(folder.Wide("notes.txt"));
    EXPECT_EQ(list.paths.back(), folder.Wide("c.flac"));
    EXPECT_TRUE(list.CanMerge());
    EXPECT_EQ(list.ProposeName(), folder.Wide("sub/innerMerged.wav"));
    // Remove returns the row to select next. Taking out the last of four entries gives 2, the new
    // last row; taking out row 0 gives 0, the entry that moved up.
    EXPECT_EQ(list.Remove(3), 2);
    EXPECT_EQ(list.Remove(0), 0);
    EXPECT_EQ(list.paths.size(), 2u);
}

TEST(MergeListTest, TheMergedNameIsComparedAsTheFileSystemSeesIt) {
    test_support::TempFolder folder{"quorvane-merge"};
    std::ofstream(folder / "side1.wav") << "x";
    std::ofstream(folder / "side2.wav") << "x";
    std::filesystem::create_symlink(folder / "side1.wav", folder / "link.wav");
    MergeList list;
    list.paths = {folder.Wide("side1.wav"), folder.Wide("side2.wav")};
    // Four spellings of two inputs: the plain path, one through "/./", one that leaves the folder
    // and comes back, and a symbolic link. Comparing the strings would recognise just the first.
    for (const std::wstring &alias :
         {folder.Wide("side1.wav"), folder.Wide() + L"/./side2.wav",
          folder.Wide() + L"/../" + folder.Path().filename().wstring() + L"/side1.wav",
          folder.Wide("link.wav")})
        EXPECT_TRUE(list.IsInput(alias)) << alias;
    // The proposed output does not exist yet, so the comparison has to answer false for a path
    // without a file.
    EXPECT_FALSE(list.IsInput(folder.Wide("side1Merged.wav")));
}

} // namespace

#include "app/dialogs/CompressChoice.h"

namespace {

TEST(CompressChoiceTest, EachMp3ModeKeepsItsOwnValue) {
    Mp3Options mp3;
    mp3.Mode = Mp3BitrateMode::Variable;
    mp3.Quality = 5;
    CompressChoice choice(mp3);
    EXPECT_EQ(choice.GetPosition(), 5);
    // The second argument of Switch is the position held in the mode being left. Here 5 is kept as
    // the variable quality, and two lines down 256 is kept as the constant rate.
    choice.Switch(Mp3BitrateMode::Constant, 5);
    EXPECT_EQ(choice.GetPosition(), 320);
    choice.Switch(Mp3BitrateMode::Variable, 256);
    EXPECT_EQ(choice.GetPosition(), 5);
    // Store writes to the current mode alone, so CbrRate stays at the 256 that the last Switch put
    // there.
    choice.Store(5);
    EXPECT_EQ(choice.GetOptions().CbrRate, 256);
    EXPECT_EQ(choice.GetOptions().Mode, Mp3BitrateMode::Variable);

    mp3.Mode = Mp3BitrateMode::Average;
    CompressChoice abr(mp3);
    EXPECT_EQ(abr.GetPosition(), 192);
    abr.Store(abr.GetPosition());
    EXPECT_EQ(abr.GetOptions().AbrRate, 192);
    EXPECT_EQ(CompressChoice::GetSetup(Mp3BitrateMode::Average).label, L"Average Bit rate");
    EXPECT_EQ(CompressChoice::GetSetup(Mp3BitrateMode::Variable).maximum, 10);
    EXPECT_EQ(CompressChoice::GetSetup(Mp3BitrateMode::Constant).ticks.size(), 14u);
}

// The placeholder is matched with its case, so "%in" does not count as an input, and an empty line
// is refused as well.
TEST(CompressChoiceTest, CommandLinesMustNameTheirInput) {
    EXPECT_TRUE(CompressChoice::IsValidCommandLine(L"-q 5 \"%IN\" -o \"%OUT\""));
    EXPECT_FALSE(CompressChoice::IsValidCommandLine(L"-q 5 -o \"%OUT\""));
    EXPECT_FALSE(CompressChoice::IsValidCommandLine(L"%in"));
    EXPECT_FALSE(CompressChoice::IsValidCommandLine(L""));
}

} // namespace
