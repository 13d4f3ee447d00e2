/*
 * Holds one label or company entry as plain fields and moves them to and from an OptionsStore. The
 * table in GetSettingsList is the common reference: defaults are taken from it, and Load and Save
 * name their fields by its first column.
 */
#include "lookup/models/DiscogsEntity.h"

const OptionsSettingList &DiscogsEntity::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Id", L"id", L"", 0},
        {L"Name", L"name", L"", L""},
        {L"CatNo", L"catno", L"", L""},
        {L"EntityType", L"entity_type", L"", L""},
        {L"EntityTypeName", L"entity_type_name", L"", L""},
        {L"ResourceUrl", L"resource_url", L"", L""},
        {L"ThumbnailUrl", L"thumbnail_url", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

// A virtual call in a constructor runs this class's own SetDefaults, not an override in a derived
// class.
DiscogsEntity::DiscogsEntity() : Options(&GetSettingsList()) {
    SetDefaults();
}

DiscogsEntity::DiscogsEntity(const DiscogsEntity &other) : Options(&GetSettingsList()) {
    *this = other;
}

// The copy constructor relies on this operator, so a field left out here would be missing from
// both kinds of copy.
DiscogsEntity &DiscogsEntity::operator=(const DiscogsEntity &other) {
    Options::operator=(other);
    Id = other.Id;
    Name = other.Name;
    CatNo = other.CatNo;
    EntityType = other.EntityType;
    EntityTypeName = other.EntityTypeName;
    ResourceUrl = other.ResourceUrl;
    ThumbnailUrl = other.ThumbnailUrl;
    return *this;
}

void DiscogsEntity::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetIntDefault(L"Id", Id);
    list.GetStringDefault(L"Name", Name);
    list.GetStringDefault(L"CatNo", CatNo);
    list.GetStringDefault(L"EntityType", EntityType);
    list.GetStringDefault(L"EntityTypeName", EntityTypeName);
    list.GetStringDefault(L"ResourceUrl", ResourceUrl);
    list.GetStringDefault(L"ThumbnailUrl", ThumbnailUrl);
}

// The keys are the setting names such as "CatNo", not the JSON names such as "catno"; they have to
// match the table.
void DiscogsEntity::Load(OptionsStore &store) {
    LoadInt(store, L"Id", Id);
    LoadString(store, L"Name", Name);
    LoadString(store, L"CatNo", CatNo);
    LoadString(store, L"EntityType", EntityType);
    LoadString(store, L"EntityTypeName", EntityTypeName);
    LoadString(store, L"ResourceUrl", ResourceUrl);
    LoadString(store, L"ThumbnailUrl", ThumbnailUrl);
}

// The force argument is ignored: the same fields are handed to the store whether it is true or
// false. The keys have to stay the same as in Load for a saved entity to be read back.
void DiscogsEntity::Save(OptionsStore &store, bool) {
    SaveInt(store, L"Id", Id);
    SaveString(store, L"Name", Name);
    SaveString(store, L"CatNo", CatNo);
    SaveString(store, L"EntityType", EntityType);
    SaveString(store, L"EntityTypeName", EntityTypeName);
    SaveString(store, L"ResourceUrl", ResourceUrl);
    SaveString(store, L"ThumbnailUrl", ThumbnailUrl);
}
