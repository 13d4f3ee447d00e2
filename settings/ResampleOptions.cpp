/*
 * Keeps one group of sample-rate conversion settings in step with an OptionsStore and answers
 * whether a given rate and width need converting. One static settings list describes the group,
 * and every constructor hands it to the Options base. SetDefaults fills the members from that
 * list, while Load and Save pass them one by one to helpers under the same names. A new member
 * therefore needs a row in the list and a line in assignment, SetDefaults, Load, Save and
 * operator==.
 */
#include "settings/ResampleOptions.h"

template <> const EnumNameTable<DitherType> &EnumNameTable<DitherType>::Get() {
    static const EnumNameTable table{{-1, "Auto"},          {0, "None"},
                                     {1, "NoNoiseShaping"}, {2, "TriangularShaping"},
                                     {3, "AthShaping"},     {4, "LessDitherThanAth"}};
    return table;
}

template <> const EnumNameTable<DitherPdf> &EnumNameTable<DitherPdf>::Get() {
    static const EnumNameTable table{{0, "Rectangular"}, {1, "Triangular"}, {2, "Gaussian"}};
    return table;
}

const OptionsSettingList &ResampleOptions::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Enabled", L"Resample", L"Batch Resample", false},
        {L"Rate", L"Resample Rate", L"", 44100},
        {L"Bits", L"Resample Bits", L"", 16},
        {L"Dither", L"Resample Dither", L"", DitherType::None},
        {L"PDF", L"Resample PDF", L"", DitherPdf::Rectangular},
        {L"TwoPass", L"Resample 2pass", L"", false},
    };
    // Static because the constructors give its address to the Options base, so it has to outlive
    // the objects.
    static const OptionsSettingList list(settings);
    return list;
}

ResampleOptions::ResampleOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

ResampleOptions::ResampleOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {
    SetDefaults();
}

ResampleOptions::ResampleOptions(const ResampleOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

ResampleOptions &ResampleOptions::operator=(const ResampleOptions &other) {
    Options::operator=(other);
    Enabled = other.Enabled;
    Dither = other.Dither;
    PDF = other.PDF;
    Rate = other.Rate;
    Bits = other.Bits;
    TwoPass = other.TwoPass;
    return *this;
}

void ResampleOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetBoolDefault(L"Enabled", Enabled);
    list.GetEnumDefault(L"Dither", Dither);
    list.GetEnumDefault(L"PDF", PDF);
    list.GetIntDefault(L"Rate", Rate);
    list.GetIntDefault(L"Bits", Bits);
    list.GetBoolDefault(L"TwoPass", TwoPass);
}

void ResampleOptions::Load(OptionsStore &store) {
    LoadBool(store, L"Enabled", Enabled);
    LoadEnum(store, L"Dither", Dither);
    LoadEnum(store, L"PDF", PDF);
    LoadInt(store, L"Rate", Rate);
    LoadInt(store, L"Bits", Bits);
    LoadBool(store, L"TwoPass", TwoPass);
}

// The unnamed second parameter has no effect here: the six values go to the helpers on each call.
void ResampleOptions::Save(OptionsStore &store, bool) {
    SaveBool(store, L"Enabled", Enabled);
    SaveEnum(store, L"Dither", Dither);
    SaveEnum(store, L"PDF", PDF);
    SaveInt(store, L"Rate", Rate);
    SaveInt(store, L"Bits", Bits);
    SaveBool(store, L"TwoPass", TwoPass);
}

bool ResampleOptions::operator==(const ResampleOptions &other) const {
    return Enabled == other.Enabled && Dither == other.Dither && PDF == other.PDF && Rate == other.Rate &&
           Bits == other.Bits && TwoPass == other.TwoPass;
}

bool ResampleOptions::IsRequired(int rate, int bits) const {
    // With resampling on and a target of 44100/16, material at 44100/16 gives false, while
    // 48000/16 and 44100/24 give true, since one difference is enough.
    return Enabled && (rate != Rate || bits != Bits);
}

bool ResampleOptions::IsCdFormat() const {
    return Rate == 44100 && Bits == 16;
}

std::wstring ResampleOptions::GetRateAndBitsText() const {
    return Format(L"%d/%d", Rate, Bits);
}
