/*
 * Finds fixed texts by number with a binary search over a sorted constant array. One lookup
 * returns the stored text or null; the other builds on it and returns a copy, empty on a miss.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

// The text is a string literal, so a pointer handed out stays valid for the whole run.
struct Entry {
    unsigned id;
    const wchar_t *text;
};

// Kept sorted by id.
constexpr Entry kStrings[] = {
    {105, L"Scanning Waveform"},
    {128, L"Quorvane"},
    {32885, L"Do you want to continue loading the file\nwithout scanning for clicks?\n(This can take a few "
            L"minutes)"},
    {32886, L"Do you want to continue loading the file\nwithout applying the hiss filter?\n(This can take a "
            L"few minutes)"},
    {57344, L"Quorvane"},
    {61449, L"Warning\nThe Noise Profile may be unreliable.\npress 'F1' for additional help."},
    {61450, L"\"No Difference Channel data exists for this file\nThe file will be processed in 'Per Channel' "
            L"Detection Mode.\""},
    {61452, L"Cannot Proceed while adjustment is in progress."},
    {61453,
     L"Warning\nThe Noise Profile may be unreliable. This will affect the operation of the Hiss and Hum "
     L"Filters. Do not use either of these filters without first verifying your noise profile.\npress "
     L"'F1' for additional help."},
    {61455, L"This session file was created with a newer version of Quorvane."},
};

} // namespace

const wchar_t *FindResourceString(unsigned id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const Entry &e, unsigned v) { return e.id < v; });
    // The search stops at the first id not below the wanted one: 129 lands on 32885 and fails the
    // comparison, while 61456 lands on the end, which must not be read.
    return it != std::end(kStrings) && it->id == id ? it->text : nullptr;
}

std::wstring LoadResourceString(unsigned id) {
    // A wstring must not be built from null.
    const wchar_t *text = FindResourceString(id);
    return text ? std::wstring(text) : std::wstring();
}
