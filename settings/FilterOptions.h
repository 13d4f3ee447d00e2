#pragma once
// The settings of the digital filters (hiss and hum reduction, rumble cut, treble, graphic equaliser,
// record de-emphasis correction), how a filter run treats earlier ones, the preview, and whether the
// group is remembered at all. Each processing group ("Settings", "Batch") nests one as "Filter"; the
// session file carries its archive form.
#include "settings/EnumNameTable.h"
#include "settings/EqualizerProfile.h"
#include "settings/Options.h"

#include <string>

class ArchiveHelper;
class SavedFilters;

// Indices into the table of record de-emphasis curves; Custom selects none (the flat curve).
enum class EqualizerCurveId : int {
    Custom = -1,
    Flat = 0,
    RIAA = 1,
    RIAA4578 = 2,
    RIAA3345 = 3,
    RIAA3378 = 4,
    RIAA_IEC = 5,
    WESTREX = 6,
    BLUMLEIN = 7,
    FFRR_78 = 8,
    DECCA_78 = 9,
    COLUMBIA = 10,
    RCA_38_47 = 11,
    BSI = 12,
    US_MID30 = 13,
    FFRR_LP = 14,
    EMI_LP = 15,
    NAB = 16,
    CCIR = 17,
};
template <> const EnumNameTable<EqualizerCurveId> &EnumNameTable<EqualizerCurveId>::Get();

// The numbers of the filter dialog's radio buttons.
enum class PreviewLength : int { Short = 1133, Long = 1134 };
template <> const EnumNameTable<PreviewLength> &EnumNameTable<PreviewLength>::Get();

// Replace: a filter run starts again from the unfiltered samples; Super: it filters them as they are.
enum class FilterApplyMode : int { Replace = 1124, Super = 1125 };
template <> const EnumNameTable<FilterApplyMode> &EnumNameTable<FilterApplyMode>::Get();

class FilterOptions : public Options {
public:
    // The bits of GetActiveFilters.
    enum ActiveFilter : int {
        FilterHiss = 1,
        FilterHum = 2,
        FilterGraphic = 4,
        FilterRecordEq = 8,
        FilterRumble = 16
    };

    // The collection is shared, not owned, and may be null.
    explicit FilterOptions(SavedFilters *savedFilters);
    // Bound to the store; the owning processing group sets the defaults.
    FilterOptions(SavedFilters *savedFilters, std::shared_ptr<OptionsStore> store);
    // Copies and assignments take every setting, the profile and the rate in use, so that a working
    // copy, a snapshot to apply and the settings it is written back to serve the same recordings. The
    // collection pointer stays the target's.
    FilterOptions(const FilterOptions &other);
    FilterOptions &operator=(const FilterOptions &other);
    ~FilterOptions() override;

    static const OptionsSettingList &GetSettingsList();

    // The declared defaults; HissSubtractValue and the profile stay as they are.
    void SetDefaults() override;
    // After the graphic filter's name, the profile is fetched from the saved filters.
    void Load(OptionsStore &store) override;
    // SaveSettings first; unless forced, a group that is not to be remembered stores its defaults.
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Every setting from HissEnabled to PreviewLoop (SaveSettings is not compared).
    bool operator==(const FilterOptions &other) const;
    bool operator!=(const FilterOptions &other) const { return !(*this == other); }

    // 1 hiss (with a non-zero strength), 2 hum, 4 graphic, 8 record EQ, 16 rumble; treble has no bit.
    int GetActiveFilters() const;
    // The active filters' short names joined by "/", such as Hiss/Rumble/Graphic (Clicks).
    std::wstring GetSummary() const;

    // The session form: version 2 under record versions, else the version-1 fields only.
    void Serialize(ArchiveHelper &ar);

    SavedFilters *GetSavedFilters() const { return savedFilters_; }
    // The rate of the recordings the settings are for (the treble and rumble responses are drawn for
    // it); the graphic profile is used at it too (EqualizerProfile::SetRateInUse).
    int GetRateInUse() const { return rateInUse_; }
    void SetRateInUse(int rate);

    bool HissEnabled = false;
    int HissSubtractValue = 2;
    bool RumbleEnabled = false;
    int RumbleCutoffFrequency = 20;
    int RumbleRollOff = 1000;
    bool RumbleToMono = false;
    bool HumEnabled = false;
    int HumSubtractValue = 2;
    int HumCutoffFrequency = 260;
    bool TrebleEnabled = false;
    int Treble = 0;
    bool GraphicEnabled = false;
    std::wstring GraphicFilter;
    EqualizerProfile Profile;
    bool EqEnabled = false;
    EqualizerCurveId DeviceEq = EqualizerCurveId::RIAA;
    EqualizerCurveId RecordingEq = EqualizerCurveId::RIAA;
    FilterApplyMode Replace = FilterApplyMode::Replace;
    PreviewLength PreviewPeriod = PreviewLength::Short;
    bool PreviewLoop = false;
    bool SaveSettings = false;

private:
    int rateInUse_ = 44100;
    SavedFilters *savedFilters_;
};
