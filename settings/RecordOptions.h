#pragma once
// The choices of the record dialog (group "Recording"): how a recording starts and stops, how long a
// timed one runs (minutes), the speed conversion while capturing and the capture format.
#include "settings/Options.h"

// The ids of the record dialog's start-mode radio buttons.
enum class RecordStartMode : int { Manual = 1102, Timed = 1101, Auto = 1103 };
template <> const EnumNameTable<RecordStartMode> &EnumNameTable<RecordStartMode>::Get();

// Speed conversion while capturing: none, 78 rpm played at 45 (rate x 45 / 78), or a custom ratio.
enum class RecordConversion : int { None = 1269, Convert7845 = 1270, Custom = 1271 };
template <> const EnumNameTable<RecordConversion> &EnumNameTable<RecordConversion>::Get();

class RecordOptions : public Options {
public:
    RecordOptions();
    explicit RecordOptions(std::shared_ptr<OptionsStore> store);
    RecordOptions(const RecordOptions &other);
    RecordOptions &operator=(const RecordOptions &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // The ratio compares as a float: two NaN ratios differ.
    bool operator==(const RecordOptions &other) const;
    bool operator!=(const RecordOptions &other) const { return !(*this == other); }

    RecordStartMode RecordMode = RecordStartMode::Manual;
    int RecordTime = 1;
    RecordConversion RecordConvertMode = RecordConversion::None;
    float RecordConvertRatio = 1.0f;
    int RecordRate = 44100;
    int RecordBits = 16;
};
