/*
 * Builds the wildcard text a wxWidgets file dialog expects from a filter's alternating
 * descriptions and patterns, giving each pattern with lower-case letters an upper-case twin. The
 * constructor passes that text to the base dialog and afterwards selects the starting filter,
 * because the index refers to the list already installed.
 */
#include "app/dialogs/CFileDialogEx.h"

namespace {

std::wstring UpperAscii(std::wstring text) {
    for (wchar_t &c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// "*.ape;*.wav" becomes "*.ape;*.APE;*.wav;*.WAV".
std::wstring WithUpperCase(const std::wstring &patterns) {
    std::wstring out;
    size_t from = 0;
    // The last piece ends at size(), so from becomes size() + 1 and ends the loop.
    while (from <= patterns.size()) {
        size_t end = patterns.find(L';', from);
        if (end == std::wstring::npos)
            end = patterns.size();
        const std::wstring pattern = patterns.substr(from, end - from);
        if (!pattern.empty()) {
            if (!out.empty())
                out += L';';
            out += pattern;
            if (const std::wstring upper = UpperAscii(pattern); upper != pattern)
                out += L';' + upper;
        }
        from = end + 1;
    }
    return out;
}

} // namespace

CFileDialogEx::CFileDialogEx(wxWindow *parent, const wxString &caption, const std::wstring &folder,
                             const std::wstring &name, const FileFilter &filter, long style)
    : wxFileDialog(parent, caption, folder, name, MakeWildcard(filter), style) {
    SetFilterIndex(filter.GetDialogFilterIndex());
}

std::wstring CFileDialogEx::MakeWildcard(const FileFilter &filter) {
    // The text alternates descriptions and patterns: "description|patterns|description|patterns".
    std::wstring out;
    size_t from = 0;
    // Even fields are descriptions and pass unchanged, odd ones are patterns: "Wave|*.wav" becomes
    // "Wave|*.wav;*.WAV". An empty field keeps its separator, so the pairs stay aligned.
    for (int field = 0; from <= filter.filterText.size(); ++field) {
        size_t end = filter.filterText.find(L'|', from);
        if (end == std::wstring::npos)
            end = filter.filterText.size();
        const std::wstring part = filter.filterText.substr(from, end - from);
        if (field > 0)
            out += L'|';
        out += field % 2 == 1 ? WithUpperCase(part) : part;
        from = end + 1;
    }
    return out;
}
