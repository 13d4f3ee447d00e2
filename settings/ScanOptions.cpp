/*
 * Moves the scan settings between members and an OptionsStore, with the click detector's
 * parameters as a nested group. This class's own values are described by one static list and go to
 * the store it is given, while ZoDidok is reset, loaded, saved and compared through its own
 * methods, using a section of that store. An operation on the whole group has to be passed on to
 * ZoDidok as well, or the detector would keep its old values.
 */
#include "settings/ScanOptions.h"

template <> const EnumNameTable<SourceType> &EnumNameTable<SourceType>::Get() {
    static const EnumNameTable table{{1095, "Vinyl"}, {1096, "Tape"}};
    return table;
}

namespace {

// Load and Save both open the nested section by this name; with different names, saved detector
// values would not be read back.
const wchar_t *const kZoDidokSection = L"ZoDidok";

} // namespace

const OptionsSettingList &ScanOptions::GetSettingsList() {
    // No batch keys: the batch group shares these registry values with the interactive one.
    static const OptionsSetting settings[] = {
        {L"Source", L"Source", L"", SourceType::Vinyl},
        {L"SplitTracks", L"Split Tracks", L"", true},
        {L"WebImport", L"WebImport", L"", true},
        {L"Gapless", L"Gapless", L"", true},
        {L"Subtractor", L"Subtractor", L"", 2},
        {L"Scan", L"Scan", L"", true},
        {L"ScanDialog", L"ScanDialog", L"", false},
        {L"DetectUpsampled16", L"DetectUpsampled16", L"", true},
        {L"MergeAsTracks", L"Merge As Tracks", L"", false},
    };
    static const OptionsSettingList list(settings);
    return list;
}

ScanOptions::ScanOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

// The pointer is copied for both uses: the base is initialised first, so moving it there could
// leave ZoDidok with an empty one.
ScanOptions::ScanOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), store), ZoDidok(store) {
    SetDefaults();
}

// ZoDidok starts default-constructed here and gets the other object's values in the assignment.
ScanOptions::ScanOptions(const ScanOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

ScanOptions &ScanOptions::operator=(const ScanOptions &other) {
    Options::operator=(other);
    Subtractor = other.Subtractor;
    Source = other.Source;
    Scan = other.Scan;
    ScanDialog = other.ScanDialog;
    SplitTracks = other.SplitTracks;
    WebImport = other.WebImport;
    Gapless = other.Gapless;
    DetectUpsampled16 = other.DetectUpsampled16;
    MergeAsTracks = other.MergeAsTracks;
    ZoDidok = other.ZoDidok;
    return *this;
}

void ScanOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetEnumDefault(L"Source", Source);
    list.GetBoolDefault(L"SplitTracks", SplitTracks);
    list.GetBoolDefault(L"WebImport", WebImport);
    list.GetBoolDefault(L"Gapless", Gapless);
    list.GetIntDefault(L"Subtractor", Subtractor);
    list.GetBoolDefault(L"Scan", Scan);
    list.GetBoolDefault(L"ScanDialog", ScanDialog);
    list.GetBoolDefault(L"DetectUpsampled16", DetectUpsampled16);
    list.GetBoolDefault(L"MergeAsTracks", MergeAsTracks);
    // The detector's defaults are not in this list, so without this call a reset would leave its
    // earlier values in place.
    ZoDidok.SetDefaults();
}

void ScanOptions::Load(OptionsStore &store) {
    LoadEnum(store, L"Source", Source);
    LoadBool(store, L"SplitTracks", SplitTracks);
    LoadBool(store, L"WebImport", WebImport);
    LoadBool(store, L"Gapless", Gapless);
    LoadInt(store, L"Subtractor", Subtractor);
    LoadBool(store, L"Scan", Scan);
    LoadBool(store, L"ScanDialog", ScanDialog);
    LoadBool(store, L"DetectUpsampled16", DetectUpsampled16);
    LoadBool(store, L"MergeAsTracks", MergeAsTracks);
    ZoDidok.Load(*store.GetSection(kZoDidokSection));
}

void ScanOptions::Save(OptionsStore &store, bool force) {
    SaveEnum(store, L"Source", Source);
    SaveBool(store, L"SplitTracks", SplitTracks);
    SaveBool(store, L"WebImport", WebImport);
    SaveBool(store, L"Gapless", Gapless);
    SaveInt(store, L"Subtractor", Subtractor);
    SaveBool(store, L"Scan", Scan);
    SaveBool(store, L"ScanDialog", ScanDialog);
    SaveBool(store, L"DetectUpsampled16", DetectUpsampled16);
    SaveBool(store, L"MergeAsTracks", MergeAsTracks);
    // Only the nested group receives force; the values above are handed over without looking at
    // it.
    ZoDidok.Save(*store.GetSection(kZoDidokSection), force);
}

bool ScanOptions::operator==(const ScanOptions &other) const {
    return Subtractor == other.Subtractor && Source == other.Source && Scan == other.Scan &&
           ScanDialog == other.ScanDialog && SplitTracks == other.SplitTracks &&
           WebImport == other.WebImport && Gapless == other.Gapless &&
           DetectUpsampled16 == other.DetectUpsampled16 && MergeAsTracks == other.MergeAsTracks &&
           ZoDidok == other.ZoDidok;
}

bool ScanOptions::AreAdvancedDefault() const {
    // A tape with normal width gives true even when the detector's advanced values were changed,
    // because those are consulted for Vinyl alone. SourceType can hold other ints, such as 0, and
    // they take the default branch.
    switch (Source) {
    case SourceType::Vinyl:
        return ZoDidok.CorWidth == CorrectionWidth::Normal && ZoDidok.AreAdvancedDefault();
    case SourceType::Tape:
        return ZoDidok.CorWidth == CorrectionWidth::Normal;
    default:
        return false;
    }
}
