/*
 * Checks the filter text and indexes that BuildFileFilter makes from rows of label, pattern and
 * default mark. A row with an empty pattern stands for the patterns of the other rows joined by
 * semicolons, and its label gets no brackets.
 */
#include "audio/metadata/FileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilterTest, SortedPictureList) {
    const FileFilter filter = BuildFileFilter(
        {{L"Jpeg Files", L"*.jpg", false}, {L"Png Files", L"*.png", false}, {L"All Files", L"", false}},
        true);
    EXPECT_EQ(filter.filterText, L"All Files|*.jpg;*.png|Jpeg Files (*.jpg)|*.jpg|Png Files (*.png)|*.png");
    // No row is marked, so the index stays 0 although sorting put "All Files" first.
    EXPECT_EQ(filter.filterIndex, 0);
    EXPECT_EQ(filter.GetDialogFilterIndex(), 0);
}

TEST(FileFilterTest, OrderAndDefaultRow) {
    const std::vector<FileFilterEntry> rows = {{L"Wave Files ", L"*.wav", false},
                                               {L"Ape Files", L"*.ape", true},
                                               {L"All Compatible Files", L"", false},
                                               {L"ape lower", L"*.x", true}};
    // Unsorted: the rows as given; a later marked row wins.
    FileFilter unsorted = BuildFileFilter(rows, false);
    EXPECT_EQ(unsorted.filterText,
              L"Wave Files  (*.wav)|*.wav|Ape Files (*.ape)|*.ape|All Compatible Files|*.wav;*.ape;*.x|"
              L"ape lower (*.x)|*.x");
    // The stored index counts from 1, so the fourth row gives 4 and the dialog index 3.
    EXPECT_EQ(unsorted.filterIndex, 4);
    EXPECT_EQ(unsorted.GetDialogFilterIndex(), 3);
    // Sorted ordinally: upper case before lower case.
    FileFilter sorted = BuildFileFilter(rows, true);
    EXPECT_EQ(sorted.filterText, L"All Compatible Files|*.ape;*.wav;*.x|Ape Files (*.ape)|*.ape|"
                                 L"Wave Files  (*.wav)|*.wav|ape lower (*.x)|*.x");
    // Both marked rows move when sorted, to places 2 and 4; the later one wins again.
    EXPECT_EQ(sorted.filterIndex, 4);
}

TEST(FileFilterTest, NoPatternsAndNoRows) {
    EXPECT_EQ(BuildFileFilter({{L"All Files", L"", false}}, true).filterText, L"All Files|");
    EXPECT_EQ(BuildFileFilter({}, true).filterText, L"");
}

} // namespace
