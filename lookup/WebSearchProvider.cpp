/*
 * Holds what the album services share: prefix stripping for pasted addresses, query parameters,
 * and the one replaceable function that opens web pages.
 */
#include "lookup/WebSearchProvider.h"

#include "foundation/CodePage.h"

#include <mutex>

namespace {

std::mutex openerMutex;
WebPageOpener &Opener() {
    static WebPageOpener opener;
    return opener;
}

} // namespace

std::wstring ToLowerCase(const std::wstring &text) {
    std::wstring lower = text;
    // Only ASCII letters change, so the length stays the same and other letters keep their case.
    for (wchar_t &c : lower)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return lower;
}

std::wstring WebSearchProvider::TextAfterPrefix(const std::wstring &text, const std::wstring &prefix) {
    std::wstring lower = ToLowerCase(text);
    const std::wstring lowerPrefix = ToLowerCase(prefix);
    if (lowerPrefix.empty())
        return lower;
    // Anything ahead of the prefix goes too; without a match the whole text comes back
    // lower-cased, so a bare id still works.
    const size_t at = lower.find(lowerPrefix);
    if (at != std::wstring::npos)
        lower.erase(0, at + lowerPrefix.size());
    return lower;
}

void AddQueryParam(QueryParams &params, const std::string &name, const std::wstring &value) {
    params.emplace(name, codepage::ToUtf8(ToLowerCase(value)));
}

void AddQueryParam(QueryParams &params, const std::string &name, int value) {
    params.emplace(name, std::to_string(value));
}

void SetWebPageOpener(WebPageOpener opener) {
    std::lock_guard<std::mutex> lock(openerMutex);
    Opener() = std::move(opener);
}

bool OpenWebPage(const std::wstring &url) {
    WebPageOpener opener;
    {
        std::lock_guard<std::mutex> lock(openerMutex);
        // Copied under the lock but called outside it, so an opener that itself calls
        // SetWebPageOpener does not deadlock.
        opener = Opener();
    }
    // With no opener set this is false.
    return opener && opener(url);
}
