/*
 * Turns pasted text into a release id, then fetches that release or forms its page address. Both
 * paths go through GetReleaseId, so only text in UUID form is ever appended to an address.
 * LoadRelease passes the fetched body to AcceptRelease, which replaces the held release.
 */
#include "lookup/MusicBrainz.h"

#include "foundation/CodePage.h"

namespace {

// Takes lower case only, which is enough because TextAfterPrefix has already lower-cased the text.
bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

// 8-4-4-4-12 lower-case hex digits.
bool IsUuid(const std::wstring &text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != L'-' : !IsHexDigit(text[i]))
            return false;
    }
    return true;
}

} // namespace

MusicBrainz::MusicBrainz(std::string serviceBase, std::wstring releasePagePrefix, std::wstring searchPage)
    : serviceBase_(std::move(serviceBase)), releasePagePrefix_(std::move(releasePagePrefix)),
      searchPage_(std::move(searchPage)) {}

bool MusicBrainz::Search(std::vector<WebSearchResult> &, const WebSearchCriteria &) {
    return false;
}

std::wstring MusicBrainz::GetReleaseId(const std::wstring &text) const {
    std::wstring id = TextAfterPrefix(text, releasePagePrefix_);
    // A page address may go on after the id ("/discids", "?tab=...").
    const size_t end = id.find_first_of(L"/?#");
    if (end != std::wstring::npos)
        id.erase(end);
    return IsUuid(id) ? id : std::wstring();
}

bool MusicBrainz::AcceptRelease(const std::string &body) {
    // Parsed into a local first, so that a body that fails to load throws with release_ unchanged.
    MusicBrainzRelease loaded;
    loaded.LoadFromJsonText(body);
    release_ = loaded;
    return true;
}

bool MusicBrainz::LoadRelease(const std::wstring &text) {
    const std::wstring id = GetReleaseId(text);
    if (id.empty())
        throw WebError("This is not a MusicBrainz release id.");
    const QueryParams params{{"inc", "media+recordings"}, {"fmt", "json"}};
    // The id is ASCII digits and dashes by now, so the narrowing loses nothing.
    return AcceptRelease(HttpGet(UrlParts(serviceBase_, codepage::ToAnsi(id)), params, {}));
}

std::wstring MusicBrainz::GetBrowserAddress(const std::wstring &text) const {
    const std::wstring id = GetReleaseId(text);
    return id.empty() ? searchPage_ : releasePagePrefix_ + id;
}

bool MusicBrainz::ShowInBrowser(const std::wstring &text) const {
    return OpenWebPage(GetBrowserAddress(text));
}
