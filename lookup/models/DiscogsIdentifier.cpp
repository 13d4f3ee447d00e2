/*
 * Moves the description, type and value of one release identifier between an OptionsStore and
 * plain fields, with the settings table supplying the defaults and the field names.
 */
#include "lookup/models/DiscogsIdentifier.h"

const OptionsSettingList &DiscogsIdentifier::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Description", L"description", L"", L""},
        {L"Type", L"type", L"", L""},
        {L"Value", L"value", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsIdentifier::DiscogsIdentifier() : Options(&GetSettingsList()) {
    SetDefaults();
}

// Options gets the settings list here and the fields come from the assignment, so defaults would
// only be overwritten.
DiscogsIdentifier::DiscogsIdentifier(const DiscogsIdentifier &other) : Options(&GetSettingsList()) {
    *this = other;
}

DiscogsIdentifier &DiscogsIdentifier::operator=(const DiscogsIdentifier &other) {
    Options::operator=(other);
    Description = other.Description;
    Type = other.Type;
    Value = other.Value;
    return *this;
}

void DiscogsIdentifier::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetStringDefault(L"Description", Description);
    list.GetStringDefault(L"Type", Type);
    list.GetStringDefault(L"Value", Value);
}

// Value is read as text, so leading zeros of a barcode are not lost to a number conversion.
void DiscogsIdentifier::Load(OptionsStore &store) {
    LoadString(store, L"Description", Description);
    LoadString(store, L"Type", Type);
    LoadString(store, L"Value", Value);
}

// Writes the same three fields whatever the force argument says.
void DiscogsIdentifier::Save(OptionsStore &store, bool) {
    SaveString(store, L"Description", Description);
    SaveString(store, L"Type", Type);
    SaveString(store, L"Value", Value);
}
