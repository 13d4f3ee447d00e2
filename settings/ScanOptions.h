#pragma once
// What steers a whole-file scan and what follows it (group "Scan" of each processing group): the kind
// of source, track splitting, web import, gapless boundaries, the tape hiss level and a few switches,
// with the click detector's parameters nested as "ZoDidok".
#include "settings/EnumNameTable.h"
#include "settings/Options.h"
#include "settings/ZoDidokOptions.h"

// The ids of the source radio buttons: a record has its clicks corrected, a tape its hiss filtered.
enum class SourceType : int { Vinyl = 1095, Tape = 1096 };
template <> const EnumNameTable<SourceType> &EnumNameTable<SourceType>::Get();

class ScanOptions : public Options {
public:
    ScanOptions();
    // Bound to the store, and so is the nested detector group (the same store, not a section of it);
    // at the defaults.
    explicit ScanOptions(std::shared_ptr<OptionsStore> store);
    ScanOptions(const ScanOptions &other);
    ScanOptions &operator=(const ScanOptions &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // The nested group from the section "ZoDidok".
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const ScanOptions &other) const;
    bool operator!=(const ScanOptions &other) const { return !(*this == other); }

    // Whether the advanced values that matter for the source are at their defaults: for a record the
    // correction width and the detector's advanced values, for a tape the width alone; false for any
    // other source.
    bool AreAdvancedDefault() const;

    // Hiss level of a tape source (the dialog shows level x 6 + 2 dB); 0 = off.
    int Subtractor = 2;
    SourceType Source = SourceType::Vinyl;
    bool Scan = true;
    // Show the "Auto-Scan Options" dialog before the first scan of a file.
    bool ScanDialog = false;
    bool SplitTracks = true;
    bool WebImport = true;
    bool Gapless = true;
    // Warn when a high-resolution file holds only 16 bits of information.
    bool DetectUpsampled16 = true;
    bool MergeAsTracks = false;
    ZoDidokOptions ZoDidok;
};
