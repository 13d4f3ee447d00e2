#pragma once
// The client of the MusicBrainz web service: fetches one release with its media and tracks, for the
// track durations a Discogs release lacks. It does no searching of its own. Nothing is sent but the
// agent text: no credentials ever go to this service.
#include "foundation/ErrorObject.h"
#include "lookup/WebSearchProvider.h"
#include "lookup/models/MusicBrainzRelease.h"

#include <string>

class MusicBrainz : public WebSearchProvider, public ErrorObject {
public:
    static constexpr const char *DefaultServiceBase = "https://musicbrainz.org/ws/2/release/";
    static constexpr const wchar_t *DefaultReleasePagePrefix = L"https://musicbrainz.org/release/";
    static constexpr const wchar_t *DefaultSearchPage = L"https://musicbrainz.org/search";

    // The addresses are the real service's; tests give their own.
    explicit MusicBrainz(std::string serviceBase = DefaultServiceBase,
                         std::wstring releasePagePrefix = DefaultReleasePagePrefix,
                         std::wstring searchPage = DefaultSearchPage);

    // Always false: this service is not searched.
    bool Search(std::vector<WebSearchResult> &results, const WebSearchCriteria &criteria) override;

    // The release id in a pasted release-page address or a bare id, lower-cased; only a UUID
    // (8-4-4-4-12 hex digits) is an id, anything else gives an empty text.
    std::wstring GetReleaseId(const std::wstring &text) const;

    // Loads the client's release from an answer; the JSON library's errors propagate. True.
    bool AcceptRelease(const std::string &body);
    // Fetches the release of the id in the text (HttpGet, on the calling thread) and loads it. Web
    // failures, and a text that holds no release id, are WebError exceptions.
    bool LoadRelease(const std::wstring &text);

    // The release page of the id in the text, or the search page when there is none.
    std::wstring GetBrowserAddress(const std::wstring &text) const;
    bool ShowInBrowser(const std::wstring &text) const;

    const MusicBrainzRelease &GetRelease() const { return release_; }

private:
    std::string serviceBase_;
    std::wstring releasePagePrefix_;
    std::wstring searchPage_;
    MusicBrainzRelease release_;
};
