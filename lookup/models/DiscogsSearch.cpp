/*
 * Moves one page of Discogs search results between an OptionsStore and typed fields. The response
 * passes the "pagination" section and the "results" array on to its members, and a result passes
 * its "formats" array on to a nested list. Pagination and result describe their fields in a static
 * table, and the names given to the Get, Load and Save helpers repeat that table's first column.
 * Constructors set the defaults, so Load starts from known values.
 */
#include "lookup/models/DiscogsSearch.h"

const OptionsSettingList &DiscogsPagination::GetSettingsList() {
    // Built on first use and kept until the program ends, so the address the constructors hand to
    // Options does not dangle.
    static const OptionsSetting settings[] = {{L"Page", L"page", L"", 1}};
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsPagination::DiscogsPagination() : Options(&GetSettingsList()) {
    SetDefaults();
}

DiscogsPagination::DiscogsPagination(const DiscogsPagination &other) : Options(&GetSettingsList()) {
    *this = other;
}

DiscogsPagination &DiscogsPagination::operator=(const DiscogsPagination &other) {
    Options::operator=(other);
    Page = other.Page;
    return *this;
}

void DiscogsPagination::SetDefaults() {
    GetSettingsList().GetIntDefault(L"Page", Page);
}

void DiscogsPagination::Load(OptionsStore &store) {
    LoadInt(store, L"Page", Page);
}

// The force flag is unnamed because it changes nothing here: Page takes the same path either way.
void DiscogsPagination::Save(OptionsStore &store, bool) {
    SaveInt(store, L"Page", Page);
}

const OptionsSettingList &DiscogsSearchResult::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Id", L"id", L"", 0},
        {L"Title", L"title", L"", L""},
        {L"Country", L"country", L"", L""},
        {L"Year", L"year", L"", L""},
        {L"FormatQuantity", L"format_quantity", L"", 1},
        {L"CatNo", L"catno", L"", L""},
        {L"Label", L"label", L"", L""},
        {L"Format", L"format", L"", L""},
        {L"Formats", L"formats", L"", OptionsList<DiscogsFormat>::GetPrototypeSetting()},
    };
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsSearchResult::DiscogsSearchResult() : Options(&GetSettingsList()) {
    SetDefaults();
}

DiscogsSearchResult::DiscogsSearchResult(const DiscogsSearchResult &other) : Options(&GetSettingsList()) {
    *this = other;
}

// The copy constructor relies on this operator too, so a field added to the class but not listed
// here would be lost in both kinds of copy.
DiscogsSearchResult &DiscogsSearchResult::operator=(const DiscogsSearchResult &other) {
    Options::operator=(other);
    Id = other.Id;
    Title = other.Title;
    Country = other.Country;
    Year = other.Year;
    FormatQuantity = other.FormatQuantity;
    CatNo = other.CatNo;
    Label = other.Label;
    Format = other.Format;
    Formats = other.Formats;
    return *this;
}

void DiscogsSearchResult::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetIntDefault(L"Id", Id);
    list.GetStringDefault(L"Title", Title);
    list.GetStringDefault(L"Country", Country);
    list.GetStringDefault(L"Year", Year);
    list.GetIntDefault(L"FormatQuantity", FormatQuantity);
    list.GetStringDefault(L"CatNo", CatNo);
    // The two text lists are emptied directly instead of through the table, so a reused result
    // keeps no labels or formats from before.
    Label.clear();
    Format.clear();
    Formats.SetDefaults();
}

void DiscogsSearchResult::Load(OptionsStore &store) {
    LoadString(store, L"Title", Title);
    LoadString(store, L"Year", Year);
    LoadString(store, L"CatNo", CatNo);
    LoadString(store, L"Country", Country);
    LoadStringList(store, L"Label", Label);
    LoadInt(store, L"FormatQuantity", FormatQuantity);
    LoadStringList(store, L"Format", Format);
    // Fetched by the stored name from the table's second column, not by the field name the helpers
    // above take. A rename has to reach the table, this line and Save together.
    Formats.LoadItems(store.GetArray(L"formats"));
    // Read last: if a text here raises the type error, the loads above have already run and the
    // caller is left with a partly loaded result.
    LoadInt(store, L"Id", Id);
}

void DiscogsSearchResult::Save(OptionsStore &store, bool force) {
    SaveString(store, L"Title", Title);
    SaveString(store, L"Year", Year);
    SaveString(store, L"CatNo", CatNo);
    SaveString(store, L"Country", Country);
    SaveStringList(store, L"Label", Label);
    SaveInt(store, L"FormatQuantity", FormatQuantity);
    SaveStringList(store, L"Format", Format);
    Formats.SaveItems(store.GetArray(L"formats"), force);
    SaveInt(store, L"Id", Id);
}

// The response has no plain values of its own, so it registers the empty list and leaves the work
// to its two members.
DiscogsSearchResponse::DiscogsSearchResponse() : Options(&OptionsSettingList::GetEmpty()) {
    SetDefaults();
}

void DiscogsSearchResponse::SetDefaults() {
    Pagination.SetDefaults();
    Results.SetDefaults();
}

void DiscogsSearchResponse::Load(OptionsStore &store) {
    // Without this section Pagination is left untouched: a fresh response stays at page 1, a
    // reused one keeps its earlier page.
    if (std::shared_ptr<OptionsStore> section = store.GetSection(L"pagination"))
        Pagination.Load(*section);
    Results.LoadItems(store.GetArray(L"results"));
}

void DiscogsSearchResponse::Save(OptionsStore &store, bool force) {
    // A null section skips the pagination alone; the results below are still written.
    if (std::shared_ptr<OptionsStore> section = store.GetSection(L"pagination"))
        Pagination.Save(*section, force);
    Results.SaveItems(store.GetArray(L"results"), force);
}
