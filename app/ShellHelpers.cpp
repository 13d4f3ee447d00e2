#include "app/ShellHelpers.h"

#include <wx/utils.h>

namespace {

// "scheme:" as in http://..., mailto:...; a path starts with "/" or a name.
bool IsUrl(const std::wstring &text) {
    size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        wchar_t c = text[i];
        bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!letter && !(i > 0 && other))
            return false;
    }
    return true;
}

} // namespace

bool ShellOpen(const std::wstring &pathOrUrl) {
    if (pathOrUrl.empty())
        return false;
    if (IsUrl(pathOrUrl))
        return wxLaunchDefaultBrowser(pathOrUrl);
    // The opener takes one argument; a name starting with "-" would read as one of its options.
    std::wstring path = pathOrUrl[0] == L'-' ? L"./" + pathOrUrl : pathOrUrl;
    return wxLaunchDefaultApplication(path);
}
