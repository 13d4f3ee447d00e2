/*
 * Declares a settings group whose values are public members, reset from a static list and
 * exchanged with an OptionsStore through overridden methods of Options.
 */
#pragma once
// The timings new track boundaries get: silences and fades, kept as the texts typed (seconds).
#include "settings/Options.h"

#include <string>

class TrackOptions : public Options {
public:
    TrackOptions();
    explicit TrackOptions(std::shared_ptr<OptionsStore> store);
    TrackOptions(const TrackOptions &other);
    TrackOptions &operator=(const TrackOptions &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const TrackOptions &other) const;
    bool operator!=(const TrackOptions &other) const { return !(*this == other); }

    bool FadeLinear = false;
    // The four texts have no initialiser: they are empty until SetDefaults gives them L"0" or an
    // assignment fills them.
    std::wstring PreSilence;
    std::wstring FadeIn;
    std::wstring FadeOut;
    std::wstring PostSilence;
};
