#pragma once
// What the web search dialog talks to, the records it exchanges with a service, and the small text
// helpers both album services share.
#include "lookup/WebRequest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DiscogsRelease;

// What the search dialog collects.
struct WebSearchCriteria {
    // A release id or a release-page address.
    std::wstring idText;
    std::wstring barcode;
    std::wstring catalogueNumber;
    std::wstring artist;
    std::wstring releaseTitle;
    std::wstring country;
    std::wstring year;
    // ReleaseFormat; 0 is any.
    int format = 0;
};

// One entry of a result list. Copies share the release.
struct WebSearchResult {
    int id = 0;
    std::wstring title;
    std::wstring labels;
    std::wstring country;
    int year = 0;
    int discs = 0;
    std::wstring catalogueNumber;
    int format = 0;
    int kind = 0;
    int channels = 0;
    // Only for a lookup by id: the release already loaded.
    std::shared_ptr<DiscogsRelease> release;
};

class WebSearchProvider {
public:
    virtual ~WebSearchProvider() = default;
    virtual bool Search(std::vector<WebSearchResult> &results, const WebSearchCriteria &criteria) = 0;

    // The text lower-cased; when it contains the (lower-cased) prefix, only what follows the prefix's
    // first occurrence.
    static std::wstring TextAfterPrefix(const std::wstring &text, const std::wstring &prefix);
};

// A copy with the letters A to Z lowered; every other character, accented ones included, unchanged.
std::wstring ToLowerCase(const std::wstring &text);

// name = the text lower-cased, in UTF-8.
void AddQueryParam(QueryParams &params, const std::string &name, const std::wstring &value);
void AddQueryParam(QueryParams &params, const std::string &name, int value);

// Opening a web page in the user's browser belongs to the user interface, which installs the opener at
// start-up. Without one nothing opens and OpenWebPage returns false.
using WebPageOpener = std::function<bool(const std::wstring &url)>;
void SetWebPageOpener(WebPageOpener opener);
bool OpenWebPage(const std::wstring &url);
