/*
 * Ties four MP3 encoding members to their registry keys and defaults through one static table.
 * Construction, loading and saving all look members up there by code name, so a name in these
 * calls must match a table row; an unmatched one is silently passed over. A new member needs a row
 * plus a line in assignment, defaults, load, save and comparison.
 */
#include "settings/Mp3Options.h"

template <> const EnumNameTable<Mp3BitrateMode> &EnumNameTable<Mp3BitrateMode>::Get() {
    static const EnumNameTable table{{0, "Variable"}, {1, "Average"}, {2, "Constant"}};
    return table;
}

const OptionsSettingList &Mp3Options::GetSettingsList() {
    // Both objects are static because the list keeps pointers into this array and every group
    // keeps a pointer to the list.
    static const OptionsSetting settings[] = {
        {L"Mode", L"Mp3 Mode", L"", Mp3BitrateMode::Variable},
        {L"AbrRate", L"Mp3 Abr", L"", 192},
        {L"CbrRate", L"Mp3 Cbr", L"", 320},
        {L"Quality", L"Mp3 Quality", L"", 8},
    };
    static const OptionsSettingList list(settings);
    return list;
}

Mp3Options::Mp3Options() : Options(&GetSettingsList()) {
    SetDefaults();
}

// Attaching a store reads nothing; the members hold the table's defaults until Load() is called.
Mp3Options::Mp3Options(std::shared_ptr<OptionsStore> store) : Options(&GetSettingsList(), std::move(store)) {
    SetDefaults();
}

Mp3Options::Mp3Options(const Mp3Options &other) : Options(&GetSettingsList()) {
    *this = other;
}

Mp3Options &Mp3Options::operator=(const Mp3Options &other) {
    Options::operator=(other);
    Mode = other.Mode;
    Quality = other.Quality;
    AbrRate = other.AbrRate;
    CbrRate = other.CbrRate;
    return *this;
}

// The table's defaults overwrite the member initializers of the class, so the table decides the
// starting values.
void Mp3Options::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetEnumDefault(L"Mode", Mode);
    list.GetIntDefault(L"AbrRate", AbrRate);
    list.GetIntDefault(L"CbrRate", CbrRate);
    list.GetIntDefault(L"Quality", Quality);
}

void Mp3Options::Load(OptionsStore &store) {
    LoadEnum(store, L"Mode", Mode);
    LoadInt(store, L"AbrRate", AbrRate);
    LoadInt(store, L"CbrRate", CbrRate);
    LoadInt(store, L"Quality", Quality);
}

void Mp3Options::Save(OptionsStore &store, bool) {
    SaveEnum(store, L"Mode", Mode);
    SaveInt(store, L"AbrRate", AbrRate);
    SaveInt(store, L"CbrRate", CbrRate);
    SaveInt(store, L"Quality", Quality);
}

bool Mp3Options::operator==(const Mp3Options &other) const {
    return Mode == other.Mode && Quality == other.Quality && AbrRate == other.AbrRate &&
           CbrRate == other.CbrRate;
}
