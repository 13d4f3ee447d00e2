#pragma once
// The click detector's parameters (group "ZoDidok" inside the scan settings): threshold, super-scan
// passes, detection mode, correction width and three advanced values, and the de-click switch of the
// batch.
#include "settings/EnumNameTable.h"
#include "settings/Options.h"

#include <string>

// The ids of the scan-options dialogs' detection-mode radio buttons; Undefined means not chosen yet.
enum class ClickDetectMode : int { PerChannel = 1005, Differential = 1422, Undefined = -10 };
template <> const EnumNameTable<ClickDetectMode> &EnumNameTable<ClickDetectMode>::Get();

// The ids of the correction-width radio buttons.
enum class CorrectionWidth : int { Normal = 1303, Narrow = 1295 };
template <> const EnumNameTable<CorrectionWidth> &EnumNameTable<CorrectionWidth>::Get();

class ZoDidokOptions : public Options {
public:
    ZoDidokOptions();
    // Bound to the store; the owning group applies the defaults.
    explicit ZoDidokOptions(std::shared_ptr<OptionsStore> store);
    ZoDidokOptions(const ZoDidokOptions &other);
    ZoDidokOptions &operator=(const ZoDidokOptions &other);

    static const OptionsSettingList &GetSettingsList();

    // Enabled, Sensitivity and SuperRepeat, then the advanced values.
    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Every member, Enabled included.
    bool operator==(const ZoDidokOptions &other) const;
    bool operator!=(const ZoDidokOptions &other) const { return !(*this == other); }

    // DetectMode, CorWidth, AGC, Discriminator and MinMagnitude from their declarations (the dialog's
    // "Adv. Defaults" button).
    void SetAdvancedDefaults();
    // PerChannel, Normal width and the three advanced values 0.
    bool AreAdvancedDefault() const;

    // The summary the batch dialog shows beside its de-click switch, one line each: threshold,
    // super passes, mode, width, and whether advanced options are set.
    std::wstring Describe() const override;

    bool Enabled = false;
    // 0: look for tracks only; -1: not chosen (the scan takes 3).
    int Sensitivity = 3;
    int SuperRepeat = 0;
    ClickDetectMode DetectMode = ClickDetectMode::PerChannel;
    CorrectionWidth CorWidth = CorrectionWidth::Normal;
    int AGC = 0;
    int Discriminator = 0;
    int MinMagnitude = 0;
};
