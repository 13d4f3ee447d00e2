/*
 * Keeps four timings and a fade switch in step with an OptionsStore. The timings stay text from
 * defaults through loading to saving: nothing here parses them, so what a member holds goes to the
 * store helper as it is. Binding to a store loads nothing; the members hold the list's defaults
 * until Load is called.
 */
#include "settings/TrackOptions.h"

const OptionsSettingList &TrackOptions::GetSettingsList() {
    // The timings' defaults are the text L"0", not a number, to match the wstring members that
    // GetCStringDefault fills.
    static const OptionsSetting settings[] = {
        {L"FadeLinear", L"Fade Linear", L"", false}, {L"PreSilence", L"PreSilence", L"", L"0"},
        {L"FadeIn", L"FadeIn", L"", L"0"},           {L"FadeOut", L"FadeOut", L"", L"0"},
        {L"PostSilence", L"PostSilence", L"", L"0"},
    };
    static const OptionsSettingList list(settings);
    return list;
}

TrackOptions::TrackOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

TrackOptions::TrackOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {
    SetDefaults();
}

// The base is constructed with the settings list alone; the texts start empty and are filled by
// the assignment.
TrackOptions::TrackOptions(const TrackOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

TrackOptions &TrackOptions::operator=(const TrackOptions &other) {
    Options::operator=(other);
    FadeLinear = other.FadeLinear;
    PreSilence = other.PreSilence;
    FadeIn = other.FadeIn;
    FadeOut = other.FadeOut;
    PostSilence = other.PostSilence;
    return *this;
}

void TrackOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetBoolDefault(L"FadeLinear", FadeLinear);
    list.GetCStringDefault(L"PreSilence", PreSilence);
    list.GetCStringDefault(L"FadeIn", FadeIn);
    list.GetCStringDefault(L"FadeOut", FadeOut);
    list.GetCStringDefault(L"PostSilence", PostSilence);
}

void TrackOptions::Load(OptionsStore &store) {
    LoadBool(store, L"FadeLinear", FadeLinear);
    LoadCString(store, L"PreSilence", PreSilence);
    LoadCString(store, L"FadeIn", FadeIn);
    LoadCString(store, L"FadeOut", FadeOut);
    LoadCString(store, L"PostSilence", PostSilence);
}

void TrackOptions::Save(OptionsStore &store, bool) {
    SaveBool(store, L"FadeLinear", FadeLinear);
    SaveCString(store, L"PreSilence", PreSilence);
    SaveCString(store, L"FadeIn", FadeIn);
    SaveCString(store, L"FadeOut", FadeOut);
    SaveCString(store, L"PostSilence", PostSilence);
}

// Timings compare as text, so L"0" and L"0.0" count as different although both mean zero seconds.
bool TrackOptions::operator==(const TrackOptions &other) const {
    return FadeLinear == other.FadeLinear && PreSilence == other.PreSilence && FadeIn == other.FadeIn &&
           FadeOut == other.FadeOut && PostSilence == other.PostSilence;
}
