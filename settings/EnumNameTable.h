#pragma once
// The names of one settings enumeration: JSON stores keep enumerations by these names, the registry by
// their numbers. Each enumeration defines its table next to its group:
//
//   template <> const EnumNameTable<TempFolderMode> &EnumNameTable<TempFolderMode>::Get() {
//       static const EnumNameTable table{{1135, "SystemTemp"}, {1142, "User"}, {1136, "Working"}};
//       return table;
//   }
//
// and declares that specialisation in its header so that every user sees it.
#include "foundation/CodePage.h"
#include "foundation/StringHelpers.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// ASCII-only case-insensitive compare of two zero-terminated texts (0 when equal).
int CompareNoCaseAscii(const char *a, const char *b);

template <class E> class EnumNameTable {
public:
    using Entry = std::pair<int, const char *>;

    EnumNameTable(std::initializer_list<Entry> entries) : entries_(entries) {}
    // For an enumeration whose names come from a table of its own.
    explicit EnumNameTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    // The table of E.
    static const EnumNameTable &Get();

    // The name of the first pair with that value; the decimal text of a value that has none.
    std::string GetName(int value) const {
        for (const Entry &entry : entries_)
            if (entry.first == value)
                return entry.second;
        std::string number;
        return FormatNarrowString(number, "%d", value);
    }
    std::wstring GetWideName(int value) const { return codepage::FromAnsi(GetName(value)); }

    // True and the value of the first pair whose name equals name without regard to ASCII case; false,
    // value untouched, when none does.
    bool FindValue(const char *name, int &value) const {
        if (!name)
            return false;
        for (const Entry &entry : entries_)
            if (CompareNoCaseAscii(entry.second, name) == 0) {
                value = entry.first;
                return true;
            }
        return false;
    }

    // The pairs in table order (for filling choice lists).
    const std::vector<Entry> &GetEntries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};
