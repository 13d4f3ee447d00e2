/*
 * Works on a copy of the rows in two passes: the first finds the default row and gathers the
 * patterns, the second writes the wildcard text from them.
 */
#include "audio/metadata/FileFilter.h"

#include "foundation/CodePage.h"
#include "foundation/Format.h"

#include <algorithm>

FileFilter BuildFileFilter(const std::vector<FileFilterEntry> &entries, bool sort) {
    std::vector<FileFilterEntry> rows = entries;
    if (sort) {
        // Ordinal on UTF-16 units, so that the order is the one Windows gives to the same texts.
        std::stable_sort(rows.begin(), rows.end(), [](const FileFilterEntry &a, const FileFilterEntry &b) {
            return codepage::ToUtf16(a.description) < codepage::ToUtf16(b.description);
        });
    }

    FileFilter filter;
    std::wstring allPatterns;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Counted after the sort, so the number fits the row's place in the text. If several rows
        // are marked, the last one wins.
        if (rows[i].isDefault)
            filter.filterIndex = static_cast<int>(i) + 1;
        if (!rows[i].pattern.empty()) {
            if (!allPatterns.empty())
                allPatterns += L';';
            allPatterns += rows[i].pattern;
        }
    }
    // A row without a pattern may stand first, so this pass can only start once allPatterns is
    // complete.
    for (const FileFilterEntry &row : rows) {
        if (!filter.filterText.empty())
            filter.filterText += L'|';
        if (!row.pattern.empty())
            filter.filterText += Format(L"%s (%s)|%s", row.description, row.pattern, row.pattern);
        else
            filter.filterText += Format(L"%s|%s", row.description, allPatterns);
    }
    return filter;
}
