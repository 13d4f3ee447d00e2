#pragma once
// One complete set of processing choices: the save switch, the amplify percentage, and the nested
// groups "Scan", "Filter" and "Output". The root settings hold two, "Settings" for interactive work
// and "Batch" for the batch, linked so that when one saves to the registry the other rereads the
// values the two share.
#include "settings/FilterOptions.h"
#include "settings/Options.h"
#include "settings/OutputOptions.h"
#include "settings/ScanOptions.h"

class SavedFilters;

class ProcessingOptions : public Options {
public:
    // The saved filters are shared, not owned, and may be null.
    explicit ProcessingOptions(SavedFilters *filters);
    // Bound to the store, the nested groups to its sections "Scan", "Filter" and "Output".
    ProcessingOptions(SavedFilters *filters, std::shared_ptr<OptionsStore> store);
    // Over the source's saved filters.
    ProcessingOptions(const ProcessingOptions &other);
    // Every setting and nested group; each object keeps the saved filters it was built over.
    ProcessingOptions &operator=(const ProcessingOptions &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    // SaveSettings and AmplifyPercent; the nested groups only when forced or SaveSettings is set,
    // so that otherwise their stored values stay as they are.
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Links this group and its Scan, Filter and Output to the other group's.
    void SetLinkedOptions(Options *linked) override;

    bool operator==(const ProcessingOptions &other) const;
    bool operator!=(const ProcessingOptions &other) const { return !(*this == other); }

    SavedFilters *GetSavedFilters() const { return Filters; }

    SavedFilters *Filters;
    // 0 or 1: keep the nested groups when saving without force (the batch's "Save Settings").
    int SaveSettings = 0;
    ScanOptions Scan;
    FilterOptions Filter;
    // The amplify command's gain in percent.
    int AmplifyPercent = 100;
    OutputOptions Output;
};
