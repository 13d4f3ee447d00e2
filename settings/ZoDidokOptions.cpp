/*
 * Holds the detector's parameters as plain members and ties them to an options store through one
 * table. Each table row gives a code name, two store keys and a default; defaults, loading and
 * saving all refer to a setting by its code name. Copying, comparing and the text summary work on
 * the members alone, so a new setting needs a row in the table and a line in each of those
 * methods.
 */
#include "settings/ZoDidokOptions.h"

#include "foundation/Format.h"

template <> const EnumNameTable<ClickDetectMode> &EnumNameTable<ClickDetectMode>::Get() {
    static const EnumNameTable table{{1005, "PerChannel"}, {1422, "Differential"}, {-10, "Undefined"}};
    return table;
}

template <> const EnumNameTable<CorrectionWidth> &EnumNameTable<CorrectionWidth>::Get() {
    static const EnumNameTable table{{1303, "Normal"}, {1295, "Narrow"}};
    return table;
}

const OptionsSettingList &ZoDidokOptions::GetSettingsList() {
    // The first column must match the names used in SetDefaults, SetAdvancedDefaults, Load and
    // Save. The keys may differ from it: Enabled stands under "ZoDidok" or "Batch De-click".
    static const OptionsSetting settings[] = {
        {L"Enabled", L"ZoDidok", L"Batch De-click", false},
        {L"Sensitivity", L"Sensitivity", L"Batch Sensitivity", 3},
        {L"SuperRepeat", L"SuperRepeat", L"Batch SuperRepeat", 0},
        {L"DetectMode", L"Mode", L"Batch DetectMode", ClickDetectMode::PerChannel},
        {L"CorWidth", L"Cor Width", L"Batch CorWidth", CorrectionWidth::Normal},
        {L"AGC", L"AGC", L"Batch AGC", 0},
        // The batch key's spelling is what existing profiles hold.
        {L"Discriminator", L"Discriminator", L"Batch Distriminator", 0},
        {L"MinMagnitude", L"Min Magnitude", L"Batch MinMagnitude", 0},
    };
    static const OptionsSettingList list(settings);
    return list;
}

ZoDidokOptions::ZoDidokOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

// SetDefaults is not called here, so until the owner does so the members hold their in-class
// initialisers. Those repeat the table's defaults and should change with them.
ZoDidokOptions::ZoDidokOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {}

// The base gets only the settings list; the assignment then fills the members, so one left out of
// operator= would keep its initialiser in every copy.
ZoDidokOptions::ZoDidokOptions(const ZoDidokOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

ZoDidokOptions &ZoDidokOptions::operator=(const ZoDidokOptions &other) {
    Options::operator=(other);
    Enabled = other.Enabled;
    Sensitivity = other.Sensitivity;
    SuperRepeat = other.SuperRepeat;
    DetectMode = other.DetectMode;
    CorWidth = other.CorWidth;
    AGC = other.AGC;
    Discriminator = other.Discriminator;
    MinMagnitude = other.MinMagnitude;
    return *this;
}

void ZoDidokOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetBoolDefault(L"Enabled", Enabled);
    list.GetIntDefault(L"Sensitivity", Sensitivity);
    list.GetIntDefault(L"SuperRepeat", SuperRepeat);
    SetAdvancedDefaults();
}

void ZoDidokOptions::SetAdvancedDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetEnumDefault(L"DetectMode", DetectMode);
    list.GetEnumDefault(L"CorWidth", CorWidth);
    list.GetIntDefault(L"AGC", AGC);
    list.GetIntDefault(L"Discriminator", Discriminator);
    list.GetIntDefault(L"MinMagnitude", MinMagnitude);
}

// Repeats the table's defaults as literals: a default changed there must change here too, or
// freshly reset options would count as altered.
bool ZoDidokOptions::AreAdvancedDefault() const {
    return DetectMode == ClickDetectMode::PerChannel && CorWidth == CorrectionWidth::Normal && AGC == 0 &&
           Discriminator == 0 && MinMagnitude == 0;
}

void ZoDidokOptions::Load(OptionsStore &store) {
    LoadBool(store, L"Enabled", Enabled);
    LoadEnum(store, L"DetectMode", DetectMode);
    LoadEnum(store, L"CorWidth", CorWidth);
    LoadInt(store, L"AGC", AGC);
    LoadInt(store, L"Discriminator", Discriminator);
    LoadInt(store, L"MinMagnitude", MinMagnitude);
    LoadInt(store, L"Sensitivity", Sensitivity);
    LoadInt(store, L"SuperRepeat", SuperRepeat);
}

void ZoDidokOptions::Save(OptionsStore &store, bool) {
    SaveBool(store, L"Enabled", Enabled);
    SaveEnum(store, L"DetectMode", DetectMode);
    SaveEnum(store, L"CorWidth", CorWidth);
    SaveInt(store, L"AGC", AGC);
    SaveInt(store, L"Discriminator", Discriminator);
    SaveInt(store, L"MinMagnitude", MinMagnitude);
    SaveInt(store, L"Sensitivity", Sensitivity);
    SaveInt(store, L"SuperRepeat", SuperRepeat);
}

bool ZoDidokOptions::operator==(const ZoDidokOptions &other) const {
    return Enabled == other.Enabled && Sensitivity == other.Sensitivity && SuperRepeat == other.SuperRepeat &&
           DetectMode == other.DetectMode && CorWidth == other.CorWidth && AGC == other.AGC &&
           Discriminator == other.Discriminator && MinMagnitude == other.MinMagnitude;
}

std::wstring ZoDidokOptions::Describe() const {
    std::wstring text = Format(L"Threshold: %d", Sensitivity);
    // Any value but 0 is printed as a number, so 2 gives "Super Passes: 2" and 0 gives "None".
    if (SuperRepeat != 0)
        text += Format(L"\r\nSuper Passes: %d", SuperRepeat);
    else
        text += L"\r\nSuper Passes: None";
    // Undefined falls to the second text and reads as per channel, though AreAdvancedDefault still
    // counts it as a change.
    text += DetectMode == ClickDetectMode::Differential ? L"\r\nDifferential Mode" : L"\r\nPer Channel Mode";
    text += CorWidth == CorrectionWidth::Narrow ? L"\r\nNarrow Corrections" : L"\r\nNormal Corrections";
    // Mode and width count as advanced, so Narrow alone adds this fifth line; with the defaults
    // the text ends after "Normal Corrections".
    if (!AreAdvancedDefault())
        text += L"\r\nAdv. Options set";
    return text;
}
