#pragma once
// The tool tips a dialog gives its controls beyond the string table: one row per control id.
#include <map>
#include <string>

using ToolTipTable = std::map<int, const wchar_t *>;

// Fills an empty tip from the table.
inline void TipFromTable(const ToolTipTable &table, int id, std::wstring &text) {
    if (!text.empty())
        return;
    if (auto it = table.find(id); it != table.end())
        text = it->second;
}
