#pragma once
// Filter lists of the open and save dialogs, as wxWidgets wildcard texts:
// "Jpeg Files (*.jpg)|*.jpg|Png Files (*.png)|*.png".
#include <string>
#include <vector>

// One row of a filter list.
struct FileFilterEntry {
    std::wstring description;
    // Such as "*.ape"; empty for the row that stands for all the others.
    std::wstring pattern;
    // The row the dialog starts with.
    bool isDefault = false;
};

struct FileFilter {
    // 1-based number of the default row; 0 when no row is marked (the first is then selected).
    int filterIndex = 0;
    // The wildcard text for wxFileDialog.
    std::wstring filterText;

    // The index for wxFileDialog::SetFilterIndex (0-based).
    int GetDialogFilterIndex() const { return filterIndex > 0 ? filterIndex - 1 : 0; }
};

// The rows in their order, or sorted by description (ordinal, case-sensitive) when sort is set. A row
// with a pattern reads "description (pattern)|pattern"; a row without one "description|" and the
// patterns of all the other rows joined by ';'.
FileFilter BuildFileFilter(const std::vector<FileFilterEntry> &entries, bool sort);
