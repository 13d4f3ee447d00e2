/*
 * Holds the digital filters' settings and moves them between memory, an options store and a
 * session archive. One settings list gives every setting its name and declared default;
 * SetDefaults, Load and Save reach the fields through those names, while Serialize carries a
 * smaller set of fields in a fixed order and without names. Assignment is the single place that
 * copies the settings: the copy constructor uses it, and Save uses such a copy to store defaults
 * without touching the live object. A setting added to the class therefore has to be added to the
 * list, to each of these methods and to the comparison. The rate in use is kept twice, here and in
 * the graphic profile.
 */
#include "settings/FilterOptions.h"

#include "foundation/ArchiveHelper.h"
#include "settings/SavedFilters.h"

namespace {

// The session header flag under which every record writes its version first.
constexpr int kRecordVersionsFlag = 0x800;
// The record layout that Serialize writes under record versions. Version 2 adds the three record
// EQ fields after the graphic profile; a further field needs a higher number here and its own
// version test on reading, so that older records still end where they should.
constexpr int kVersion = 2;
constexpr int kDefaultRate = 44100;
// A cut-off of 0 comes from sessions of the first versions, whose rumble filter stood at 20 Hz.
constexpr int kOldRumbleCutoff = 20;

} // namespace

// Every enumerator from -1 to 17 has its row. The rows repeat the numbers of EqualizerCurveId by
// hand, so a new curve has to be entered in both places. The table is built on the first call and
// lives until the program ends, so the returned reference stays valid.
template <> const EnumNameTable<EqualizerCurveId> &EnumNameTable<EqualizerCurveId>::Get() {
    static const EnumNameTable table{
        {-1, "Custom"},  {0, "Flat"},      {1, "RIAA"},       {2, "RIAA4578"}, {3, "RIAA3345"},
        {4, "RIAA3378"}, {5, "RIAA_IEC"},  {6, "WESTREX"},    {7, "BLUMLEIN"}, {8, "FFRR_78"},
        {9, "DECCA_78"}, {10, "COLUMBIA"}, {11, "RCA_38_47"}, {12, "BSI"},     {13, "US_MID30"},
        {14, "FFRR_LP"}, {15, "EMI_LP"},   {16, "NAB"},       {17, "CCIR"},
    };
    return table;
}

// The two numbers must stay equal to the enumerators of PreviewLength; nothing here checks that
// they agree.
template <> const EnumNameTable<PreviewLength> &EnumNameTable<PreviewLength>::Get() {
    static const EnumNameTable table{{1133, "Short"}, {1134, "Long"}};
    return table;
}

// As with the preview lengths, the rows repeat the enumerators' numbers, so changing one side
// means changing the other.
template <> const EnumNameTable<FilterApplyMode> &EnumNameTable<FilterApplyMode>::Get() {
    static const EnumNameTable table{{1124, "Replace"}, {1125, "Super"}};
    return table;
}

// The first text of a row is the name that SetDefaults, Load and Save pass, so renaming a row
// means changing it there as well. The next two texts are the kind of names LegacySettingsFile
// writes: "EnableHiss" and "Batch EnableHiss" both belong to HissEnabled. An empty third text
// means that the row gives no batch name. The last entry is the declared default.
const OptionsSettingList &FilterOptions::GetSettingsList() {
    // The switches are declared as numbers and read and written as switches.
    static const OptionsSetting settings[] = {
        {L"HissEnabled", L"EnableHiss", L"Batch EnableHiss", 0},
        {L"HissSubtractValue", L"Subtractor", L"", 2},
        {L"TrebleEnabled", L"EnableTreble", L"Batch EnableTreble", 0},
        {L"Treble", L"Treble", L"Batch Treble", 0},
        {L"RumbleEnabled", L"Rumble", L"Batch Rumble", 0},
        {L"RumbleCutoffFrequency", L"RumbleFrequency", L"", 20},
        {L"RumbleRollOff", L"RumbleRollOff", L"", 1000},
        {L"RumbleToMono", L"RumbleToMono", L"", 0},
        {L"GraphicEnabled", L"Graphic", L"Batch Graphic", 0},
        {L"GraphicFilter", L"FilterName", L"Batch FilterName", L""},
        {L"HumEnabled", L"Hum", L"Batch Hum", 0},
        {L"HumSubtractValue", L"HumSubtractor", L"", 2},
        {L"HumCutoffFrequency", L"HumFrequency", L"", 260},
        {L"Replace", L"FilterReplace", L"", FilterApplyMode::Replace},
        {L"EqEnabled", L"EqEnabled", L"", 0},
        {L"DeviceEq", L"DeviceEq", L"", EqualizerCurveId::RIAA},
        {L"RecordingEq", L"RecordingEq", L"", EqualizerCurveId::RIAA},
        {L"PreviewPeriod", L"FilterPreviewPeriod", L"", PreviewLength::Short},
        {L"PreviewLoop", L"FilterPreviewLoop", L"", 0},
        {L"SaveSettings", L"Filter Save Settings", L"", 0},
    };
    // The array is static like the list, so its rows exist for as long as the list can refer to
    // them.
    static const OptionsSettingList list(settings);
    return list;
}

FilterOptions::FilterOptions(SavedFilters *savedFilters)
    : Options(&GetSettingsList()), savedFilters_(savedFilters) {
    // SetDefaults leaves the hiss strength alone, so it gets its starting value here.
    HissSubtractValue = 2;
    // The profile has its own copy of the rate, which has to start equal to rateInUse_.
    Profile.SetRateInUse(rateInUse_);
    SetDefaults();
}

// SetDefaults is not called here. Until the owner calls it or loads the group, the fields hold the
// initial values of the class declaration, which are the same as the declared defaults in the
// settings list.
FilterOptions::FilterOptions(SavedFilters *savedFilters, std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)), savedFilters_(savedFilters) {
    Profile.SetRateInUse(rateInUse_);
}

// Assignment does not touch savedFilters_, so the new object can get its collection pointer only
// in the initialiser list. Both objects then refer to the same collection. The settings themselves
// are filled in by the assignment in the body.
FilterOptions::FilterOptions(const FilterOptions &other)
    : Options(other), Profile(other.Profile), rateInUse_(other.rateInUse_),
      savedFilters_(other.savedFilters_) {
    *this = other;
}

// Change the rate through this method only: it keeps rateInUse_ and the profile's rate equal.
void FilterOptions::SetRateInUse(int rate) {
    rateInUse_ = rate;
    Profile.SetRateInUse(rate);
}

// savedFilters_ is left out on purpose of the contract in the header: the target goes on using its
// own collection for later loads. A setting forgotten here would also be lost by the copy
// constructor and by the defaults copy in Save.
FilterOptions &FilterOptions::operator=(const FilterOptions &other) {
    if (this == &other)
        return *this;
    Options::operator=(other);
    rateInUse_ = other.rateInUse_;
    HissEnabled = other.HissEnabled;
    HissSubtractValue = other.HissSubtractValue;
    TrebleEnabled = other.TrebleEnabled;
    Treble = other.Treble;
    RumbleEnabled = other.RumbleEnabled;
    RumbleCutoffFrequency = other.RumbleCutoffFrequency;
    RumbleRollOff = other.RumbleRollOff;
    RumbleToMono = other.RumbleToMono;
    GraphicEnabled = other.GraphicEnabled;
    GraphicFilter = other.GraphicFilter;
    Profile = other.Profile;
    HumEnabled = other.HumEnabled;
    HumSubtractValue = other.HumSubtractValue;
    HumCutoffFrequency = other.HumCutoffFrequency;
    EqEnabled = other.EqEnabled;
    DeviceEq = other.DeviceEq;
    RecordingEq = other.RecordingEq;
    Replace = other.Replace;
    PreviewPeriod = other.PreviewPeriod;
    PreviewLoop = other.PreviewLoop;
    SaveSettings = other.SaveSettings;
    return *this;
}

FilterOptions::~FilterOptions() = default;

// Clearing GraphicFilter does not clear Profile, so after this call the name is empty while the
// curve is still the earlier one. SaveSettings goes back to false with the rest, which Save relies
// on.
void FilterOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetBoolDefault(L"HissEnabled", HissEnabled);
    list.GetBoolDefault(L"TrebleEnabled", TrebleEnabled);
    list.GetIntDefault(L"Treble", Treble);
    list.GetBoolDefault(L"RumbleEnabled", RumbleEnabled);
    list.GetIntDefault(L"RumbleCutoffFrequency", RumbleCutoffFrequency);
    list.GetIntDefault(L"RumbleRollOff", RumbleRollOff);
    list.GetBoolDefault(L"RumbleToMono", RumbleToMono);
    list.GetBoolDefault(L"GraphicEnabled", GraphicEnabled);
    list.GetStringDefault(L"GraphicFilter", GraphicFilter);
    list.GetBoolDefault(L"HumEnabled", HumEnabled);
    list.GetIntDefault(L"HumSubtractValue", HumSubtractValue);
    list.GetIntDefault(L"HumCutoffFrequency", HumCutoffFrequency);
    list.GetEnumDefault(L"Replace", Replace);
    list.GetBoolDefault(L"EqEnabled", EqEnabled);
    list.GetEnumDefault(L"DeviceEq", DeviceEq);
    list.GetEnumDefault(L"RecordingEq", RecordingEq);
    list.GetEnumDefault(L"PreviewPeriod", PreviewPeriod);
    list.GetBoolDefault(L"PreviewLoop", PreviewLoop);
    list.GetBoolDefault(L"SaveSettings", SaveSettings);
}

void FilterOptions::Load(OptionsStore &store) {
    LoadBool(store, L"HissEnabled", HissEnabled);
    LoadInt(store, L"HissSubtractValue", HissSubtractValue);
    LoadBool(store, L"TrebleEnabled", TrebleEnabled);
    LoadInt(store, L"Treble", Treble);
    LoadBool(store, L"RumbleEnabled", RumbleEnabled);
    LoadInt(store, L"RumbleCutoffFrequency", RumbleCutoffFrequency);
    LoadInt(store, L"RumbleRollOff", RumbleRollOff);
    LoadBool(store, L"RumbleToMono", RumbleToMono);
    LoadBool(store, L"GraphicEnabled", GraphicEnabled);
    LoadString(store, L"GraphicFilter", GraphicFilter);
    // The name just read is the key of this lookup, so the two steps cannot change places. Without
    // a collection Profile keeps its content, whatever name was read.
    if (savedFilters_)
        savedFilters_->GetProfile(GraphicFilter, Profile);
    LoadBool(store, L"HumEnabled", HumEnabled);
    LoadInt(store, L"HumSubtractValue", HumSubtractValue);
    LoadInt(store, L"HumCutoffFrequency", HumCutoffFrequency);
    LoadEnum(store, L"Replace", Replace);
    LoadBool(store, L"EqEnabled", EqEnabled);
    LoadEnum(store, L"DeviceEq", DeviceEq);
    LoadEnum(store, L"RecordingEq", RecordingEq);
    LoadEnum(store, L"PreviewPeriod", PreviewPeriod);
    LoadBool(store, L"PreviewLoop", PreviewLoop);
    LoadBool(store, L"SaveSettings", SaveSettings);
}

// The SaveSettings switch is written before the test below, so switching it off is itself
// remembered.
void FilterOptions::Save(OptionsStore &store, bool force) {
    SaveBool(store, L"SaveSettings", SaveSettings);
    if (!force && !SaveSettings) {
        // The defaults are set in a copy, so the user's current settings stay in force for this
        // run. HissSubtractValue is not reset by SetDefaults: with a strength of 5 and
        // SaveSettings off, the store gets 5 for it and the declared defaults for the other
        // settings.
        FilterOptions defaults(*this);
        defaults.SetDefaults();
        // Forcing the save skips this branch in the inner call, which ends the recursion after one
        // level. The inner call writes SaveSettings again, as false, the value already stored.
        defaults.Save(store, true);
        return;
    }
    SaveBool(store, L"HissEnabled", HissEnabled);
    SaveInt(store, L"HissSubtractValue", HissSubtractValue);
    SaveBool(store, L"TrebleEnabled", TrebleEnabled);
    SaveInt(store, L"Treble", Treble);
    SaveBool(store, L"RumbleEnabled", RumbleEnabled);
    SaveInt(store, L"RumbleCutoffFrequency", RumbleCutoffFrequency);
    SaveInt(store, L"RumbleRollOff", RumbleRollOff);
    SaveBool(store, L"RumbleToMono", RumbleToMono);
    SaveBool(store, L"GraphicEnabled", GraphicEnabled);
    SaveString(store, L"GraphicFilter", GraphicFilter);
    SaveBool(store, L"HumEnabled", HumEnabled);
    SaveInt(store, L"HumSubtractValue", HumSubtractValue);
    SaveInt(store, L"HumCutoffFrequency", HumCutoffFrequency);
    SaveEnum(store, L"Replace", Replace);
    SaveBool(store, L"EqEnabled", EqEnabled);
    SaveEnum(store, L"DeviceEq", DeviceEq);
    SaveEnum(store, L"RecordingEq", RecordingEq);
    SaveEnum(store, L"PreviewPeriod", PreviewPeriod);
    SaveBool(store, L"PreviewLoop", PreviewLoop);
}

// Neither the rate in use nor the collection pointer takes part, so two groups can be equal while
// serving recordings of different rates.
bool FilterOptions::operator==(const FilterOptions &other) const {
    return HissEnabled == other.HissEnabled && HissSubtractValue == other.HissSubtractValue &&
           TrebleEnabled == other.TrebleEnabled && Treble == other.Treble &&
           RumbleEnabled == other.RumbleEnabled && RumbleCutoffFrequency == other.RumbleCutoffFrequency &&
           RumbleRollOff == other.RumbleRollOff && RumbleToMono == other.RumbleToMono &&
           GraphicEnabled == other.GraphicEnabled && GraphicFilter == other.GraphicFilter &&
           Profile == other.Profile && HumEnabled == other.HumEnabled &&
           HumSubtractValue == other.HumSubtractValue && HumCutoffFrequency == other.HumCutoffFrequency &&
           EqEnabled == other.EqEnabled && DeviceEq == other.DeviceEq && RecordingEq == other.RecordingEq &&
           Replace == other.Replace && PreviewPeriod == other.PreviewPeriod &&
           PreviewLoop == other.PreviewLoop;
}

// Each bit is set independently. Hiss with strength 2, graphic and rumble switched on give 1 + 4 +
// 16 = 21.
int FilterOptions::GetActiveFilters() const {
    int bits = 0;
    // A hiss strength of 0 counts as switched off. Hum has no such test: its switch alone decides,
    // whatever HumSubtractValue is.
    if (HissEnabled && HissSubtractValue != 0)
        bits |= FilterHiss;
    if (HumEnabled)
        bits |= FilterHum;
    if (GraphicEnabled)
        bits |= FilterGraphic;
    if (EqEnabled)
        bits |= FilterRecordEq;
    if (RumbleEnabled)
        bits |= FilterRumble;
    return bits;
}

// The names come in the fixed order of these tests, not in the order of the bit values: rumble has
// the highest bit but follows hiss directly.
std::wstring FilterOptions::GetSummary() const {
    const int bits = GetActiveFilters();
    std::wstring text;
    if (bits & FilterHiss)
        text += L"/Hiss";
    if (bits & FilterRumble)
        text += L"/Rumble";
    if (bits & FilterHum)
        text += L"/Hum";
    if (bits & FilterGraphic) {
        text += L"/Graphic";
        if (!GraphicFilter.empty())
            text += L" (" + GraphicFilter + L")";
    }
    if (bits & FilterRecordEq)
        text += L"/EQ";
    // Each name brings its own leading "/", and the first one is cut off here: "/Hiss/Rumble"
    // becomes "Hiss/Rumble". The empty text is returned as it is, because substr(1) on it would
    // throw.
    return text.empty() ? text : text.substr(1);
}

// The fields are written and read by position, so both halves must keep the same order and the
// same types. HumSubtractValue, the apply mode, the preview settings and SaveSettings are not part
// of the record.
void FilterOptions::Serialize(ArchiveHelper &ar) {
    const bool versioned = (ar.GetFlags() & kRecordVersionsFlag) != 0;
    int version = kVersion;
    if (ar.IsStoring()) {
        if (versioned)
            ar.SerializeVersion(version, kVersion);
        ar.WriteBool(HissEnabled);
        ar.WriteInt(HissSubtractValue);
        ar.WriteBool(RumbleEnabled);
        ar.WriteInt(RumbleCutoffFrequency);
        ar.WriteInt(RumbleRollOff);
        ar.WriteBool(RumbleToMono);
        ar.WriteBool(HumEnabled);
        ar.WriteInt(HumCutoffFrequency);
        ar.WriteBool(TrebleEnabled);
        ar.WriteInt(Treble);
        ar.WriteBool(GraphicEnabled);
        ar.WriteString(GraphicFilter);
        Profile.Serialize(ar);
        // Without record versions a reader takes the record as version 1, which ends here.
        if (versioned) {
            ar.WriteBool(EqEnabled);
            ar.WriteInt(static_cast<int32_t>(DeviceEq));
            ar.WriteInt(static_cast<int32_t>(RecordingEq));
        }
        return;
    }

    // A record without a version is read as version 1, so the value set for storing must be
    // replaced before the version is read.
    version = 1;
    if (versioned)
        ar.SerializeVersion(version, kVersion);
    // Read into locals, so that a damaged record leaves the group as it was.
    bool hissEnabled = false, rumbleEnabled = false, rumbleToMono = false, humEnabled = false;
    bool trebleEnabled = false, graphicEnabled = false;
    int32_t hissSubtract = 0, rumbleCutoff = 0, rumbleRollOff = 0, humCutoff = 0, treble = 0;
    std::wstring graphicFilter;
    ar.ReadBool(hissEnabled);
    ar.ReadInt(hissSubtract);
    ar.ReadBool(rumbleEnabled);
    ar.ReadInt(rumbleCutoff);
    ar.ReadInt(rumbleRollOff);
    ar.ReadBool(rumbleToMono);
    ar.ReadBool(humEnabled);
    ar.ReadInt(humCutoff);
    ar.ReadBool(trebleEnabled);
    ar.ReadInt(treble);
    ar.ReadBool(graphicEnabled);
    ar.ReadString(graphicFilter);
    // The profile is read into a copy of the current one for the same reason as the plain fields:
    // if reading throws, Profile is untouched.
    EqualizerProfile profile(Profile);
    profile.Serialize(ar);
    // The EQ locals start from the current settings, not from defaults, so a version 1 record
    // leaves the three EQ settings unchanged.
    bool eqEnabled = EqEnabled;
    int32_t deviceEq = static_cast<int32_t>(DeviceEq), recordingEq = static_cast<int32_t>(RecordingEq);
    if (version >= 2) {
        ar.ReadBool(eqEnabled);
        ar.ReadInt(deviceEq);
        ar.ReadInt(recordingEq);
    }

    // Everything has been read by this point; from here on the locals are only handed over to the
    // fields.
    HissEnabled = hissEnabled;
    HissSubtractValue = hissSubtract;
    RumbleEnabled = rumbleEnabled;
    // A stored 0 becomes 20, while any other cut-off is taken as it is, so 35 stays 35.
    RumbleCutoffFrequency = rumbleCutoff == 0 ? kOldRumbleCutoff : rumbleCutoff;
    RumbleRollOff = rumbleRollOff;
    RumbleToMono = rumbleToMono;
    HumEnabled = humEnabled;
    HumCutoffFrequency = humCutoff;
    TrebleEnabled = trebleEnabled;
    Treble = treble;
    GraphicEnabled = graphicEnabled;
    GraphicFilter = std::move(graphicFilter);
    Profile.Swap(profile);
    EqEnabled = eqEnabled;
    DeviceEq = static_cast<EqualizerCurveId>(deviceEq);
    RecordingEq = static_cast<EqualizerCurveId>(recordingEq);
    // The apply mode is not in the record, so it is set to a fixed value and does not carry over
    // from the settings in use before.
    Replace = FilterApplyMode::Replace;
}
