#pragma once
// One page of results of the Discogs database search ("/database/search"). The client reads the
// answer into a fresh DiscogsSearchResponse with LoadFromJsonText and lists every result.
#include "lookup/models/DiscogsFormat.h"
#include "settings/Options.h"
#include "settings/OptionsList.h"

#include <string>
#include <vector>

class DiscogsPagination : public Options {
public:
    DiscogsPagination();
    DiscogsPagination(const DiscogsPagination &other);
    DiscogsPagination &operator=(const DiscogsPagination &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    int Page = 1;
};

class DiscogsSearchResult : public Options {
public:
    DiscogsSearchResult();
    DiscogsSearchResult(const DiscogsSearchResult &other);
    DiscogsSearchResult &operator=(const DiscogsSearchResult &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // A number in "year" or a text in "id" raises the JSON library's type error.
    void Load(OptionsStore &store) override;
    // "formats" is always written.
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    int Id = 0;
    std::wstring Title;
    std::wstring Country;
    // A text here, unlike the release's number.
    std::wstring Year;
    int FormatQuantity = 1;
    std::wstring CatNo;
    std::vector<std::wstring> Label;
    std::vector<std::wstring> Format;
    DiscogsFormatList Formats;
};

class DiscogsSearchResponse : public Options {
public:
    DiscogsSearchResponse();
    DiscogsSearchResponse(const DiscogsSearchResponse &) = delete;
    DiscogsSearchResponse &operator=(const DiscogsSearchResponse &) = delete;

    void SetDefaults() override;
    // A document without "results" reads as no results.
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    DiscogsPagination Pagination;
    OptionsList<DiscogsSearchResult> Results;
};
