#pragma once
// The program's help book (quorvane.htb beside the program) shown in the toolkit's HTML help window,
// and the book's map from help contexts to its pages (topics.map inside the book). A context with no
// page of its own opens the contents, so help never shows nothing. The help window opens beside the
// window that asked for it and stays above the main window; a dialog that asked keeps taking input.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

class wxHtmlHelpController;
class wxHtmlWindow;
class wxTopLevelWindow;
class wxWindow;

class HelpBook {
public:
    // owner: the main window, which the help window stays above (may be null).
    explicit HelpBook(wxTopLevelWindow *owner = nullptr);
    ~HelpBook();
    HelpBook(const HelpBook &) = delete;
    HelpBook &operator=(const HelpBook &) = delete;

    // Where the book lies: beside the program.
    static std::filesystem::path DefaultFile();
    // Reads the book and its map; false when the file is missing or is not a book, with the reason
    // in GetError().
    bool Load(const std::filesystem::path &book);
    bool IsLoaded() const { return loaded_; }
    const std::wstring &GetError() const { return error_; }

    // The page of a context (as the main frame passes it, after its redirection); empty when the map
    // gives it none.
    std::wstring PageFor(uint32_t context) const;
    // Whether the book holds this page.
    bool HasPage(const std::wstring &page) const;

    // Opens the help window on the contents, or on the page of a context; a window that opens is placed
    // beside asker (a window inside the one that asked, or null for the main window).
    void ShowContents(wxWindow *asker = nullptr);
    void ShowContext(uint32_t context, wxWindow *asker = nullptr);

    // The help window's page view while the window is open, else null.
    wxHtmlWindow *GetPageWindow() const;
    // Closes the help window (it is a window of its own, not a child of the main window).
    void Close();

    // The map's text: one context a line, "command N", "window N", "area N" or a hexadecimal context
    // such as 0x3F113, then the page; "command N-M" and the like give a range; '#' starts a comment.
    // Lines that are not of this form are left out.
    static std::map<uint32_t, std::wstring> ParseMap(const std::string &text);

private:
    // Opens the help window on a page of the book, or on the contents when it has no such page.
    void ShowPage(const std::wstring &page, wxWindow *asker);
    // Why the file cannot be a book (missing, a folder, unreadable, not a zip archive); empty when it
    // may be one.
    static std::wstring CheckFile(const std::filesystem::path &book);

    wxTopLevelWindow *owner_;
    std::unique_ptr<wxHtmlHelpController> controller_;
    std::map<uint32_t, std::wstring> map_;
    std::filesystem::path book_;
    std::wstring error_;
    bool loaded_ = false;
};
