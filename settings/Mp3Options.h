#pragma once
// How MP3 tracks are encoded: the bit-rate mode and each mode's figure (group "Mp3Settings" of the
// output settings). No setting has a batch key, so "Settings" and "Batch" share these registry values.
#include "settings/Options.h"

enum class Mp3BitrateMode : int { Variable = 0, Average = 1, Constant = 2 };
template <> const EnumNameTable<Mp3BitrateMode> &EnumNameTable<Mp3BitrateMode>::Get();

class Mp3Options : public Options {
public:
    Mp3Options();
    explicit Mp3Options(std::shared_ptr<OptionsStore> store);
    Mp3Options(const Mp3Options &other);
    Mp3Options &operator=(const Mp3Options &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const Mp3Options &other) const;
    bool operator!=(const Mp3Options &other) const { return !(*this == other); }

    Mp3BitrateMode Mode = Mp3BitrateMode::Variable;
    // Quality of the variable mode (the encoder passes 10 - Quality on); the rates in kbit/s.
    int Quality = 8;
    int AbrRate = 192;
    int CbrRate = 320;
};
