/*
 * Holds the display settings and turns the two selection modes into numbers for the click list and
 * for finding. The values travel between members and store under the names in one static list.
 * Placement is a separate object that shares this group's store and comes first in each reset,
 * load and save. The two magnitude members are used here for a result only in User mode; in the
 * others, GetClickListMinMagnitude and GetFindMagnitude derive it from the mode alone.
 */
#include "settings/ViewOptions.h"

template <> const EnumNameTable<ViewBackground> &EnumNameTable<ViewBackground>::Get() {
    static const EnumNameTable table{{0, "Classic"}, {1, "White"}, {2, "Grey"}};
    return table;
}

// The numbers identify a mode within one enum only: 1149 is All here and Cue in the
// FindSelectionMode table, which stays unambiguous because each type has its own table.
template <> const EnumNameTable<ListSelectionMode> &EnumNameTable<ListSelectionMode>::Get() {
    static const EnumNameTable table{{1165, "User"}, {1164, "View15"}, {1163, "View30"}, {1149, "All"}};
    return table;
}

template <> const EnumNameTable<FindSelectionMode> &EnumNameTable<FindSelectionMode>::Get() {
    static const EnumNameTable table{{1146, "User"}, {1145, "Mag15"},  {1144, "Mag30"}, {1168, "Timed"},
                                     {1150, "Cut"},  {1148, "Manual"}, {1149, "Cue"}};
    return table;
}

const OptionsSettingList &ViewOptions::GetSettingsList() {
    // The first text of each row is the name that SetDefaults, Load and Save pass, so a rename has
    // to reach all of them; the second may differ, as with Scale and Graticule.
    static const OptionsSetting settings[] = {
        {L"Background", L"Background", L"", ViewBackground::Classic},
        {L"ThinTrace", L"ThinTrace", L"", false},
        {L"Scale", L"Graticule", L"", true},
        {L"ShowTrackTimes", L"ShowTrackTimes", L"", true},
        {L"TraceSep", L"Trace Sep", L"", 100},
        {L"Signature", L"Signature", L"", true},
        {L"WaveScale", L"Wave Scale", L"", 4},
        {L"TrackScale", L"Track Scale", L"", 4},
        {L"AutoScale", L"AutoScale", L"", false},
        {L"FindMagnitude", L"FindMag", L"", 5},
        {L"FindSelection", L"FindSel", L"", FindSelectionMode::Mag30},
        // Declared as a number; the member is a double and takes the real default, 0.0.
        {L"FindTime", L"FindTime", L"", 0},
        {L"ClickListMagnitude", L"ListMag", L"", 0},
        {L"ClickListSelection", L"ListSel", L"", ListSelectionMode::User},
        {L"AutoSwitchToTrackView", L"AutoTrackView", L"", false},
    };
    static const OptionsSettingList list(settings);
    return list;
}

ViewOptions::ViewOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

// Placement is bound to the same store as the base, so the pointer is copied, not moved.
ViewOptions::ViewOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), store), Placement(store) {
    SetDefaults();
}

ViewOptions::ViewOptions(const ViewOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

ViewOptions &ViewOptions::operator=(const ViewOptions &other) {
    Options::operator=(other);
    Placement = other.Placement;
    Background = other.Background;
    ThinTrace = other.ThinTrace;
    Scale = other.Scale;
    ShowTrackTimes = other.ShowTrackTimes;
    TraceSep = other.TraceSep;
    Signature = other.Signature;
    WaveScale = other.WaveScale;
    TrackScale = other.TrackScale;
    AutoScale = other.AutoScale;
    FindMagnitude = other.FindMagnitude;
    FindSelection = other.FindSelection;
    FindTime = other.FindTime;
    ClickListMagnitude = other.ClickListMagnitude;
    ClickListSelection = other.ClickListSelection;
    AutoSwitchToTrackView = other.AutoSwitchToTrackView;
    return *this;
}

void ViewOptions::SetDefaults() {
    // Placement's values are not in the list below, so it has to be reset by its own call.
    Placement.SetDefaults();
    const OptionsSettingList &list = GetSettingsList();
    list.GetEnumDefault(L"Background", Background);
    list.GetBoolDefault(L"ThinTrace", ThinTrace);
    list.GetBoolDefault(L"Scale", Scale);
    list.GetBoolDefault(L"ShowTrackTimes", ShowTrackTimes);
    list.GetIntDefault(L"TraceSep", TraceSep);
    list.GetBoolDefault(L"Signature", Signature);
    list.GetIntDefault(L"WaveScale", WaveScale);
    list.GetIntDefault(L"TrackScale", TrackScale);
    list.GetBoolDefault(L"AutoScale", AutoScale);
    list.GetIntDefault(L"FindMagnitude", FindMagnitude);
    list.GetEnumDefault(L"FindSelection", FindSelection);
    list.GetDoubleDefault(L"FindTime", FindTime);
    list.GetIntDefault(L"ClickListMagnitude", ClickListMagnitude);
    list.GetEnumDefault(L"ClickListSelection", ClickListSelection);
    list.GetBoolDefault(L"AutoSwitchToTrackView", AutoSwitchToTrackView);
}

void ViewOptions::Load(OptionsStore &store) {
    // Placement receives this group's store itself, not a named section of it, so any value names
    // it uses there must not collide with those in the list.
    Placement.Load(store);
    LoadEnum(store, L"Background", Background);
    LoadBool(store, L"ThinTrace", ThinTrace);
    LoadBool(store, L"Scale", Scale);
    LoadBool(store, L"ShowTrackTimes", ShowTrackTimes);
    LoadInt(store, L"TraceSep", TraceSep);
    LoadBool(store, L"Signature", Signature);
    LoadInt(store, L"WaveScale", WaveScale);
    LoadInt(store, L"TrackScale", TrackScale);
    LoadBool(store, L"AutoScale", AutoScale);
    LoadInt(store, L"FindMagnitude", FindMagnitude);
    LoadEnum(store, L"FindSelection", FindSelection);
    LoadDouble(store, L"FindTime", FindTime);
    LoadInt(store, L"ClickListMagnitude", ClickListMagnitude);
    LoadEnum(store, L"ClickListSelection", ClickListSelection);
    LoadBool(store, L"AutoSwitchToTrackView", AutoSwitchToTrackView);
}

// Placement alone receives force; this group's own values are handed over the same way whatever it
// is.
void ViewOptions::Save(OptionsStore &store, bool force) {
    Placement.Save(store, force);
    SaveEnum(store, L"Background", Background);
    SaveBool(store, L"ThinTrace", ThinTrace);
    SaveBool(store, L"Scale", Scale);
    SaveBool(store, L"ShowTrackTimes", ShowTrackTimes);
    SaveInt(store, L"TraceSep", TraceSep);
    SaveBool(store, L"Signature", Signature);
    SaveInt(store, L"WaveScale", WaveScale);
    SaveInt(store, L"TrackScale", TrackScale);
    SaveBool(store, L"AutoScale", AutoScale);
    SaveInt(store, L"FindMagnitude", FindMagnitude);
    SaveEnum(store, L"FindSelection", FindSelection);
    SaveDouble(store, L"FindTime", FindTime);
    SaveInt(store, L"ClickListMagnitude", ClickListMagnitude);
    SaveEnum(store, L"ClickListSelection", ClickListSelection);
    SaveBool(store, L"AutoSwitchToTrackView", AutoSwitchToTrackView);
}

// FindTime is a double compared exactly: 0.3 and the result of 0.1 + 0.2 count as different, and a
// NaN makes an object unequal even to itself.
bool ViewOptions::operator==(const ViewOptions &other) const {
    return Placement == other.Placement && Background == other.Background && ThinTrace == other.ThinTrace &&
           Scale == other.Scale && ShowTrackTimes == other.ShowTrackTimes && TraceSep == other.TraceSep &&
           Signature == other.Signature && WaveScale == other.WaveScale && TrackScale == other.TrackScale &&
           AutoScale == other.AutoScale && FindMagnitude == other.FindMagnitude &&
           FindSelection == other.FindSelection && FindTime == other.FindTime &&
           ClickListMagnitude == other.ClickListMagnitude && ClickListSelection == other.ClickListSelection &&
           AutoSwitchToTrackView == other.AutoSwitchToTrackView;
}

// Only User mode subtracts one: a ClickListMagnitude of 10 gives 9, while View15 gives 15, not 14.
// The default magnitude 0 gives -1, the same as the default branch that takes the remaining modes.
int ViewOptions::GetClickListMinMagnitude() const {
    switch (ClickListSelection) {
    case ListSelectionMode::View30:
        return 30;
    case ListSelectionMode::View15:
        return 15;
    case ListSelectionMode::User:
        return ClickListMagnitude - 1;
    default:
        return -1;
    }
}

// Manual, Cue, Cut and Timed give four different negative codes that stand for the mode, so a
// caller has to tell them apart before using the result as a magnitude. After SetDefaults the mode
// is Mag30, which has no case of its own and takes the default branch: the result is 30 although
// FindMagnitude is 5, and 5 comes back only once the mode is User.
int ViewOptions::GetFindMagnitude() const {
    switch (FindSelection) {
    case FindSelectionMode::Mag15:
        return 15;
    case FindSelectionMode::User:
        return FindMagnitude;
    case FindSelectionMode::Manual:
        return -2;
    case FindSelectionMode::Cue:
        return -1;
    case FindSelectionMode::Cut:
        return -8;
    case FindSelectionMode::Timed:
        return -7;
    default:
        return 30;
    }
}
