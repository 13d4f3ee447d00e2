/*
 * Carries one artist between an OptionsStore and plain fields, and turns artist names into display
 * text. A settings table gives each field its name, its name in the JSON and a default;
 * SetDefaults, Load and Save look fields up by the first of these.
 */
#include "lookup/models/DiscogsArtist.h"

// Both statics are built on the first call and last until the program ends, so the pointer that
// each object hands to Options stays valid.
const OptionsSettingList &DiscogsArtist::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Name", L"name", L"", L""},
        {L"Anv", L"anv", L"", L""},
        {L"Join", L"join", L"", L""},
        {L"Role", L"role", L"", L""},
        {L"Tracks", L"tracks", L"", L""},
        {L"Id", L"id", L"", 0},
        {L"ResourceUrl", L"resource_url", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsArtist::DiscogsArtist() : Options(&GetSettingsList()) {
    SetDefaults();
}

// Skips SetDefaults because the assignment sets each field anyway.
DiscogsArtist::DiscogsArtist(const DiscogsArtist &other) : Options(&GetSettingsList()) {
    *this = other;
}

DiscogsArtist &DiscogsArtist::operator=(const DiscogsArtist &other) {
    Options::operator=(other);
    Name = other.Name;
    Anv = other.Anv;
    Join = other.Join;
    Role = other.Role;
    Tracks = other.Tracks;
    Id = other.Id;
    ResourceUrl = other.ResourceUrl;
    return *this;
}

void DiscogsArtist::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetStringDefault(L"Name", Name);
    list.GetStringDefault(L"Anv", Anv);
    list.GetStringDefault(L"Join", Join);
    list.GetStringDefault(L"Role", Role);
    list.GetStringDefault(L"Tracks", Tracks);
    list.GetIntDefault(L"Id", Id);
    list.GetStringDefault(L"ResourceUrl", ResourceUrl);
}

void DiscogsArtist::Load(OptionsStore &store) {
    LoadString(store, L"Name", Name);
    LoadString(store, L"Anv", Anv);
    LoadString(store, L"Join", Join);
    LoadString(store, L"Role", Role);
    LoadString(store, L"Tracks", Tracks);
    LoadInt(store, L"Id", Id);
    LoadString(store, L"ResourceUrl", ResourceUrl);
}

void DiscogsArtist::Save(OptionsStore &store, bool) {
    SaveString(store, L"Name", Name);
    SaveString(store, L"Anv", Anv);
    SaveString(store, L"Join", Join);
    SaveString(store, L"Role", Role);
    SaveString(store, L"Tracks", Tracks);
    SaveInt(store, L"Id", Id);
    SaveString(store, L"ResourceUrl", ResourceUrl);
}

std::wstring DiscogsArtist::GetDisplayName() const {
    // The empty test has to come first: back() on an empty string is undefined.
    if (Name.empty() || Name.back() != L')')
        return Name;
    size_t i = Name.size() - 1;
    // For "Name (2)" i starts at 7, the closing bracket, and stops at 6, just past the opening
    // one. The test i > 0 keeps the index from wrapping below zero on a name such as "123)".
    while (i > 0 && Name[i - 1] >= L'0' && Name[i - 1] <= L'9')
        --i;
    // i is now just past the character where the scan over the digits stopped.
    if (i < 2 || Name[i - 1] != L'(')
        return Name;
    // i is at least 2 here, so paren - 1 is still a valid index.
    size_t paren = i - 1;
    // Only the " (n)" form is a suffix; a bracket straight after a letter belongs to the name.
    if (Name[paren - 1] != L' ')
        return Name;
    // Drops the space too: with paren at 5, "Name (2)" keeps its first 4 characters.
    return Name.substr(0, paren - 1);
}

std::wstring DiscogsArtistList::GetNames() const {
    std::wstring names;
    for (const DiscogsArtist &artist : *this) {
        // Tests the text built so far, not the position, so no separator is put before the first
        // visible name.
        if (!names.empty())
            names += L", ";
        names += artist.GetDisplayName();
    }
    return names;
}
