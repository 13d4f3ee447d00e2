/*
 * Declares a copyable record that describes an image by its type, size and addresses.
 */
#pragma once
// An image of a Discogs release.
#include "settings/Options.h"

#include <string>

class DiscogsImage : public Options {
public:
    DiscogsImage();
    DiscogsImage(const DiscogsImage &other);
    DiscogsImage &operator=(const DiscogsImage &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    std::wstring Type;
    // The constructor calls SetDefaults after these initialisers, so the settings table has the
    // last word on the starting values.
    int Width = 0;
    int Height = 0;
    std::wstring ResourceUrl;
    std::wstring Uri;
    std::wstring Uri150;
};
