#pragma once
// An artist of a Discogs release or track, and the list of them.
#include "settings/Options.h"
#include "settings/OptionsList.h"

#include <string>

class DiscogsArtist : public Options {
public:
    DiscogsArtist();
    DiscogsArtist(const DiscogsArtist &other);
    DiscogsArtist &operator=(const DiscogsArtist &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // The name without the disambiguation suffix Discogs gives namesakes: "Name (2)" is "Name".
    std::wstring GetDisplayName() const;

    std::wstring Name;
    std::wstring Anv;
    std::wstring Join;
    std::wstring Role;
    std::wstring Tracks;
    int Id = 0;
    std::wstring ResourceUrl;
};

class DiscogsArtistList : public OptionsList<DiscogsArtist> {
public:
    // The display names joined with ", "; empty for no artists.
    std::wstring GetNames() const;
};
