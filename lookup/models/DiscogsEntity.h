/*
 * Declares a record that knows its own settings table, defaults, loading and saving.
 */
#pragma once
// An entity (a label or a company) of a Discogs release.
#include "settings/Options.h"

#include <string>

class DiscogsEntity : public Options {
public:
    DiscogsEntity();
    DiscogsEntity(const DiscogsEntity &other);
    DiscogsEntity &operator=(const DiscogsEntity &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // A field added here also needs its place in the settings table, the assignment, SetDefaults,
    // Load and Save.
    int Id = 0;
    std::wstring Name;
    std::wstring CatNo;
    std::wstring EntityType;
    std::wstring EntityTypeName;
    std::wstring ResourceUrl;
    std::wstring ThumbnailUrl;
};
