/*
 * Runs one set of processing choices: two integers of its own plus the nested scan, filter and
 * output groups, to which each operation is passed on. Defaults come from a static table, looked
 * up by setting name. Loading and saving work on the store passed in and take the nested sections
 * from it. The SaveSettings switch decides whether an unforced save reaches the nested groups.
 */
#include "settings/ProcessingOptions.h"

namespace {

const wchar_t *const kScanSection = L"Scan";
const wchar_t *const kFilterSection = L"Filter";
const wchar_t *const kOutputSection = L"Output";

} // namespace

const OptionsSettingList &ProcessingOptions::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"SaveSettings", L"Save Settings", L"Batch Save Settings", 0},
        {L"AmplifyPercent", L"AmplifyPercent", L"", 100},
    };
    static const OptionsSettingList list(settings);
    return list;
}

ProcessingOptions::ProcessingOptions(SavedFilters *filters)
    : Options(&GetSettingsList()), Filters(filters), Filter(filters) {
    SetDefaults();
}

// The store must not be null, and it is copied into the base rather than moved because the later
// initialisers still take sections from it.
ProcessingOptions::ProcessingOptions(SavedFilters *filters, std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), store), Filters(filters), Scan(store->GetSection(kScanSection)),
      Filter(filters, store->GetSection(kFilterSection)), Output(store->GetSection(kOutputSection)) {
    // Nothing is read from the store here; the values stay at their defaults until Load is called.
    SetDefaults();
}

ProcessingOptions::ProcessingOptions(const ProcessingOptions &other)
    : Options(&GetSettingsList()), Filters(other.Filters), Filter(other.Filters) {
    *this = other;
}

ProcessingOptions &ProcessingOptions::operator=(const ProcessingOptions &other) {
    Options::operator=(other);
    SaveSettings = other.SaveSettings;
    AmplifyPercent = other.AmplifyPercent;
    Scan = other.Scan;
    Filter = other.Filter;
    Output = other.Output;
    return *this;
}

void ProcessingOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetIntDefault(L"SaveSettings", SaveSettings);
    list.GetIntDefault(L"AmplifyPercent", AmplifyPercent);
    Scan.SetDefaults();
    Filter.SetDefaults();
    Output.SetDefaults();
}

void ProcessingOptions::Load(OptionsStore &store) {
    LoadInt(store, L"SaveSettings", SaveSettings);
    LoadInt(store, L"AmplifyPercent", AmplifyPercent);
    Scan.Load(*store.GetSection(kScanSection));
    Filter.Load(*store.GetSection(kFilterSection));
    Output.Load(*store.GetSection(kOutputSection));
}

void ProcessingOptions::Save(OptionsStore &store, bool force) {
    SaveInt(store, L"SaveSettings", SaveSettings);
    SaveInt(store, L"AmplifyPercent", AmplifyPercent);
    // The switch itself is already written, so turning it off is remembered. With SaveSettings 0
    // and force false, the save ends here after two values; with force true, the nested groups
    // follow.
    if (!force && SaveSettings == 0)
        return;
    Scan.Save(*store.GetSection(kScanSection), force);
    Filter.Save(*store.GetSection(kFilterSection), force);
    Output.Save(*store.GetSection(kOutputSection), force);
}

void ProcessingOptions::SetLinkedOptions(Options *linked) {
    Options::SetLinkedOptions(linked);
    // The cast gives null for a null argument or another kind of group, and the nested groups then
    // receive null too. This links one direction only, so a mutual link needs a call on each side.
    auto *other = dynamic_cast<ProcessingOptions *>(linked);
    Scan.SetLinkedOptions(other ? &other->Scan : nullptr);
    Filter.SetLinkedOptions(other ? &other->Filter : nullptr);
    Output.SetLinkedOptions(other ? &other->Output : nullptr);
}

// The saved filters pointer is left out, so sets built over different filter lists can still be
// equal.
bool ProcessingOptions::operator==(const ProcessingOptions &other) const {
    return SaveSettings == other.SaveSettings && AmplifyPercent == other.AmplifyPercent &&
           Scan == other.Scan && Filter == other.Filter && Output == other.Output;
}
