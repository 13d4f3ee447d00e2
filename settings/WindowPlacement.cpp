/*
 * Keeps a window placement as one plain record and moves it to and from six integers in an options
 * store. The settings list it hands its base is empty, so defaults, loading and saving spell out
 * keys and values here. Defaults and a load that finds nothing both give -1 in the stored fields.
 */
#include "settings/WindowPlacement.h"

#include <cstring>

WindowPlacement::WindowPlacement() : Options(&OptionsSettingList::GetEmpty()) {
    SetDefaults();
}

WindowPlacement::WindowPlacement(std::shared_ptr<OptionsStore> store)
    : Options(&OptionsSettingList::GetEmpty(), std::move(store)) {
    SetDefaults();
}

WindowPlacement::WindowPlacement(const WindowPlacement &other) : Options(&OptionsSettingList::GetEmpty()) {
    *this = other;
}

WindowPlacement &WindowPlacement::operator=(const WindowPlacement &other) {
    Options::operator=(other);
    record = other.record;
    return *this;
}

void WindowPlacement::SetDefaults() {
    record = WindowPlacementRecord();
    // All ones is what IsSet takes as no placement; as an int it is stored and read back as -1.
    record.flags = UINT32_MAX;
    record.showCmd = UINT32_MAX;
    record.rcNormalPosition = {-1, -1, -1, -1};
}

void WindowPlacement::Load(OptionsStore &store) {
    auto read = [&store](const wchar_t *key) {
        int value = -1;
        store.ReadInt(key, value, -1);
        return value;
    };
    record.flags = static_cast<uint32_t>(read(L"Flags"));
    record.rcNormalPosition.left = read(L"Left");
    record.rcNormalPosition.right = read(L"Right");
    record.rcNormalPosition.top = read(L"Top");
    record.rcNormalPosition.bottom = read(L"Bottom");
    record.showCmd = static_cast<uint32_t>(read(L"Show"));
    // Neither point is stored, so both are cleared; values left from an earlier Read would
    // otherwise count in operator==.
    record.ptMinPosition = {0, 0};
    record.ptMaxPosition = {0, 0};
}

void WindowPlacement::Save(OptionsStore &store, bool) {
    store.WriteInt(L"Flags", static_cast<int>(record.flags));
    store.WriteInt(L"Left", record.rcNormalPosition.left);
    store.WriteInt(L"Right", record.rcNormalPosition.right);
    store.WriteInt(L"Top", record.rcNormalPosition.top);
    store.WriteInt(L"Bottom", record.rcNormalPosition.bottom);
    store.WriteInt(L"Show", static_cast<int>(record.showCmd));
}

bool WindowPlacement::operator==(const WindowPlacement &other) const {
    // The record's eleven 32-bit fields fill its 44 bytes without padding, so no stray bytes enter
    // the comparison.
    return std::memcmp(&record, &other.record, sizeof record) == 0;
}
