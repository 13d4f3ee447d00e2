#pragma once
// One format entry of a Discogs release ("Vinyl", 2, ["LP", "Album", "Mono"]), and the list of them
// with the flags the album import derives from it.
#include "settings/Options.h"
#include "settings/OptionsList.h"
#include "lookup/models/DiscogsEnums.h"

#include <string>
#include <vector>

class DiscogsFormat : public Options {
public:
    DiscogsFormat();
    DiscogsFormat(const DiscogsFormat &other);
    DiscogsFormat &operator=(const DiscogsFormat &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    std::wstring Name;
    // A text in the documents ("qty": "2").
    std::wstring Quantity;
    std::vector<std::wstring> Descriptions;
    std::wstring Text;
};

class DiscogsFormatList : public OptionsList<DiscogsFormat> {
public:
    ReleaseFormat GetFormat() const;
    ReleaseKind GetKind() const;
    // The OR of the ReleaseChannels values of every description of every format; 0 when none.
    int GetChannelFlags() const;
    // Any description of any format is exactly "Compilation".
    bool IsCompilation() const;
};
