/*
 * Holds the recording choices as six plain values, with no nested groups. One static table
 * supplies their names, keys and defaults, and loading, saving and resetting find each setting
 * there by its name. Two further tables pair the enum values with texts. Both ordinary
 * constructors finish by applying the defaults, so stored values appear only after a load.
 */
#include "settings/RecordOptions.h"

// The header declares this specialisation so that other files use this definition instead of
// instantiating the general template. Each number must match its enumerator there: 1101 is Timed
// and 1102 is Manual, so the order is not numeric.
template <> const EnumNameTable<RecordStartMode> &EnumNameTable<RecordStartMode>::Get() {
    static const EnumNameTable table{{1102, "Manual"}, {1101, "Timed"}, {1103, "Auto"}};
    return table;
}

template <> const EnumNameTable<RecordConversion> &EnumNameTable<RecordConversion>::Get() {
    static const EnumNameTable table{{1269, "None"}, {1270, "Convert7845"}, {1271, "Custom"}};
    return table;
}

const OptionsSettingList &RecordOptions::GetSettingsList() {
    // The first text is the name the methods below pass in, so it must match theirs exactly. The
    // key beside it may differ, as "Convert Mode" does for RecordConvertMode.
    static const OptionsSetting settings[] = {
        {L"RecordMode", L"RecordMode", L"", RecordStartMode::Manual},
        {L"RecordTime", L"RecordTime", L"", 1},
        {L"RecordConvertMode", L"Convert Mode", L"", RecordConversion::None},
        {L"RecordConvertRatio", L"Convert Ratio", L"", 1.0},
        {L"RecordRate", L"RecordRate", L"", 44100},
        {L"RecordBits", L"RecordBits", L"", 16},
    };
    static const OptionsSettingList list(settings);
    return list;
}

RecordOptions::RecordOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

// The store can be moved into the base because no member needs it afterwards.
RecordOptions::RecordOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {
    SetDefaults();
}

RecordOptions::RecordOptions(const RecordOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

RecordOptions &RecordOptions::operator=(const RecordOptions &other) {
    Options::operator=(other);
    RecordMode = other.RecordMode;
    RecordTime = other.RecordTime;
    RecordConvertMode = other.RecordConvertMode;
    RecordConvertRatio = other.RecordConvertRatio;
    RecordRate = other.RecordRate;
    RecordBits = other.RecordBits;
    return *this;
}

// These table values replace the header's initialisers, so a default changed only in the header
// has no effect on a new object.
void RecordOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetEnumDefault(L"RecordMode", RecordMode);
    list.GetIntDefault(L"RecordTime", RecordTime);
    list.GetEnumDefault(L"RecordConvertMode", RecordConvertMode);
    list.GetFloatDefault(L"RecordConvertRatio", RecordConvertRatio);
    list.GetIntDefault(L"RecordRate", RecordRate);
    list.GetIntDefault(L"RecordBits", RecordBits);
}

void RecordOptions::Load(OptionsStore &store) {
    LoadEnum(store, L"RecordMode", RecordMode);
    LoadInt(store, L"RecordTime", RecordTime);
    LoadEnum(store, L"RecordConvertMode", RecordConvertMode);
    LoadFloat(store, L"RecordConvertRatio", RecordConvertRatio);
    LoadInt(store, L"RecordRate", RecordRate);
    LoadInt(store, L"RecordBits", RecordBits);
}

// The force flag is ignored: all six values are passed on at every save.
void RecordOptions::Save(OptionsStore &store, bool) {
    SaveEnum(store, L"RecordMode", RecordMode);
    SaveInt(store, L"RecordTime", RecordTime);
    SaveEnum(store, L"RecordConvertMode", RecordConvertMode);
    SaveFloat(store, L"RecordConvertRatio", RecordConvertRatio);
    SaveInt(store, L"RecordRate", RecordRate);
    SaveInt(store, L"RecordBits", RecordBits);
}

// The ratio must match exactly: 0.577 and the computed 45 / 78, about 0.57692, count as different
// settings.
bool RecordOptions::operator==(const RecordOptions &other) const {
    return RecordMode == other.RecordMode && RecordTime == other.RecordTime &&
           RecordConvertMode == other.RecordConvertMode && RecordConvertRatio == other.RecordConvertRatio &&
           RecordRate == other.RecordRate && RecordBits == other.RecordBits;
}
