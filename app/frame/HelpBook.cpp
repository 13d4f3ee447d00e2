#include "app/frame/HelpBook.h"

#include "app/ApplicationCommands.h"
#include "app/base/FirstShow.h"
#include "app/frame/HelpContext.h"
#include "app/frame/HelpPlacement.h"
#include "foundation/CodePage.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/log.h>
#include <wx/splitter.h>
#include <wx/stream.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

const char *const kMapFile = "topics.map";

void EnsureArchiveHandler() {
    static bool added = false;
    if (!added) {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        added = true;
    }
}

std::string ReadAll(wxInputStream &in) {
    std::string text;
    char buffer[4096];
    while (in.CanRead()) {
        in.Read(buffer, sizeof buffer);
        if (in.LastRead() == 0)
            break;
        text.append(buffer, in.LastRead());
    }
    return text;
}

// The URL of a file inside the book.
wxString InBook(const std::filesystem::path &book, const wxString &name) {
    return wxFileSystem::FileNameToURL(wxFileName(book.wstring())) + "#zip:" + name;
}

// The toolkit's help frame. Shown while a modal dialog runs, the toolkit would take the input grab for
// it and run a loop of its own until it closed, so that the dialog took no click or key meanwhile. Help
// is read beside the dialog that asked for it, as on every desktop: the frame takes no grab, and it
// lives in a window group of its own (below), which the dialog's modal grab does not reach.
class HelpFrame : public wxHtmlHelpFrame {
public:
    using wxHtmlHelpFrame::wxHtmlHelpFrame;
#ifdef __WXGTK__
    void AddGrab() override {}
#endif
};

// The toolkit's controller, with its frame laid out before it first shows, beside the window that asked
// for it and above the main window.
class HelpController : public wxHtmlHelpController {
public:
    HelpController(int style, wxTopLevelWindow *owner)
        : wxHtmlHelpController(style, nullptr), owner_(owner) {}

    // The window the next frame opens beside; the main window when none.
    void SetAsker(wxWindow *asker) { asker_ = asker; }

protected:
    wxHtmlHelpFrame *CreateHelpFrame(wxHtmlHelpData *data) override {
        // As the toolkit's own, with our frame class.
        auto *frame = new HelpFrame(data);
        frame->SetController(this);
        frame->SetTitleFormat(m_titleFormat);
        frame->Create(GetParentWindow(), wxID_ANY, wxEmptyString, m_FrameStyle, m_Config, m_ConfigRoot);
        frame->SetShouldPreventAppExit(m_shouldPreventAppExit);
        m_helpFrame = frame;
        Place(*frame);
        SizeBeforeFirstShow(*frame);
        return frame;
    }

private:
    void Place(wxHtmlHelpFrame &frame) {
#ifdef __WXGTK__
        auto *window = GTK_WINDOW(frame.GetHandle());
        // Grabs reach only the windows of their group: a modal dialog's, shown before the help or after
        // it, leaves this window alone.
        GtkWindowGroup *group = gtk_window_group_new();
        gtk_window_group_add_window(group, window);
        g_object_unref(group);
        // A window of the main window's, which the window manager keeps above it. Told to the window
        // manager alone: a window the toolkit knows as another's is put back into that one's group,
        // under the grab, when a scroll bar of it appears while a modal dialog runs. Nor is it the main
        // window's child: the controller, not the main window, decides when it goes.
        if (owner_ && owner_->GetHandle()) {
            if (gtk_widget_get_realized(GTK_WIDGET(window)))
                KeepAbove(GTK_WIDGET(window), owner_->GetHandle());
            else
                g_signal_connect_after(window, "realize", G_CALLBACK(KeepAbove), owner_->GetHandle());
        }
#endif
        wxWindow *asker = asker_ ? wxGetTopLevelParent(asker_) : nullptr;
        if (!asker || !asker->IsShownOnScreen())
            asker = owner_;
        const wxSize wanted = frame.FromDIP(wxSize(900, 650));
        if (!asker || !asker->IsShownOnScreen()) {
            frame.SetSize(wanted);
            frame.Centre();
            return;
        }
        const wxRect area = wxDisplay(asker).GetClientArea();
        const wxRect place = HelpPlacement::Beside(asker->GetScreenRect(), area, wanted,
                                                   frame.FromDIP(wxSize(400, 300)), frame.FromDIP(8));
        frame.SetSize(place);
        // A narrow window keeps most of its width for the page.
        wxSplitterWindow *split =
            frame.GetHelpWindow() ? frame.GetHelpWindow()->GetSplitterWindow() : nullptr;
        if (split && split->GetSashPosition() > place.width * 2 / 5)
            split->SetSashPosition(place.width * 2 / 5);
    }

#ifdef __WXGTK__
    static void KeepAbove(GtkWidget *window, gpointer owner) {
        GdkWindow *own = gtk_widget_get_window(window);
        GdkWindow *above = gtk_widget_get_window(static_cast<GtkWidget *>(owner));
        if (own && above)
            gdk_window_set_transient_for(own, above);
    }
#endif

    wxTopLevelWindow *owner_;
    wxWindow *asker_ = nullptr;
};

} // namespace

HelpBook::HelpBook(wxTopLevelWindow *owner) : owner_(owner) {}

HelpBook::~HelpBook() {
    Close();
}

std::filesystem::path HelpBook::DefaultFile() {
    return ApplicationCommands::GetProgramFolder() / "quorvane.htb";
}

std::map<uint32_t, std::wstring> HelpBook::ParseMap(const std::string &text) {
    std::map<uint32_t, std::wstring> map;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind, page;
        if (!(words >> kind))
            continue;
        uint32_t base = 0;
        unsigned long first = 0, last = 0;
        try {
            if (kind == "command" || kind == "window" || kind == "area") {
                base = kind == "command"  ? helpctx::kCommand
                       : kind == "window" ? helpctx::kWindow
                                          : helpctx::kNonClient;
                std::string value;
                if (!(words >> value))
                    continue;
                // "N" or "N-M".
                size_t used = 0;
                first = last = std::stoul(value, &used);
                if (used < value.size()) {
                    if (value[used] != '-')
                        continue;
                    const std::string rest = value.substr(used + 1);
                    last = std::stoul(rest, &used);
                    if (used != rest.size())
                        continue;
                }
                if (last < first || last >= 0x10000)
                    continue;
            } else {
                size_t used = 0;
                first = last = std::stoul(kind, &used, 0);
                if (used != kind.size() || first > 0xFFFFFFFFul)
                    continue;
            }
        } catch (const std::exception &) {
            continue;
        }
        if (!(words >> page))
            continue;
        for (unsigned long n = first; n <= last; ++n)
            map[uint32_t(base + n)] = std::wstring(page.begin(), page.end());
    }
    return map;
}

bool HelpBook::Load(const std::filesystem::path &book) {
    Close();
    controller_.reset();
    map_.clear();
    loaded_ = false;
    book_ = book;
    error_ = CheckFile(book);
    if (!error_.empty())
        return false;
    EnsureArchiveHandler();
    // A frame of its own with contents, search and printing. The index tab is left out: its list,
    // laid out while hidden, makes GTK complain of a negative size. No bookmarks: they would need a
    // settings store of their own.
    controller_ = std::make_unique<HelpController>(
        wxHF_TOOLBAR | wxHF_FLAT_TOOLBAR | wxHF_CONTENTS | wxHF_SEARCH | wxHF_PRINT | wxHF_FRAME, owner_);
    controller_->SetShouldPreventAppExit(false);
    controller_->SetTitleFormat(L"Quorvane Help: %s");
    bool added = false;
    {
        // A damaged archive is reported below in our words, not in the toolkit's.
        wxLogNull quiet;
        added = controller_->AddBook(wxFileName(book.wstring()));
    }
    if (!added) {
        controller_.reset();
        error_ = L"The file holds no help project (.hhp), or its project or contents are damaged.";
        return false;
    }
    wxFileSystem files;
    if (std::unique_ptr<wxFSFile> file{files.OpenFile(InBook(book, kMapFile))}; file && file->GetStream())
        map_ = ParseMap(ReadAll(*file->GetStream()));
    loaded_ = true;
    return true;
}

std::wstring HelpBook::CheckFile(const std::filesystem::path &book) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(book, error);
    // Only a name that is not there is "no such file"; a folder on the way that cannot be searched, a
    // loop of links and the like are told in the system's words.
    if (error && error != std::errc::no_such_file_or_directory)
        return L"It cannot be reached: " + codepage::FromUtf8(error.message()) + L".";
    if (!std::filesystem::exists(status))
        return L"There is no such file.";
    if (std::filesystem::is_directory(status))
        return L"It is a folder, not a file.";
    if (!std::filesystem::is_regular_file(status))
        return L"It is not a regular file.";
    std::ifstream in(book, std::ios::binary);
    if (!in)
        return L"It cannot be opened: " + codepage::FromUtf8(std::strerror(errno)) + L".";
    // The book is a zip archive: it begins with a local file header.
    char magic[4] = {};
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, "PK\x03\x04", sizeof magic) != 0)
        return L"It is not a help book: a help book is a zip archive.";
    return {};
}

std::wstring HelpBook::PageFor(uint32_t context) const {
    const auto found = map_.find(context);
    return found == map_.end() ? std::wstring() : found->second;
}

bool HelpBook::HasPage(const std::wstring &page) const {
    if (!loaded_ || page.empty())
        return false;
    wxFileSystem files;
    std::unique_ptr<wxFSFile> file{files.OpenFile(InBook(book_, page))};
    return file != nullptr;
}

void HelpBook::ShowContents(wxWindow *asker) {
    ShowPage({}, asker);
}

void HelpBook::ShowContext(uint32_t context, wxWindow *asker) {
    ShowPage(PageFor(context), asker);
}

void HelpBook::ShowPage(const std::wstring &page, wxWindow *asker) {
    if (!controller_)
        return;
    auto &controller = static_cast<HelpController &>(*controller_);
    controller.SetAsker(asker);
    // The toolkit offers a search for a name it cannot find: only pages the book holds are asked for.
    if (HasPage(page))
        controller.Display(page);
    else
        controller.DisplayContents();
    controller.SetAsker(nullptr);
}

wxHtmlWindow *HelpBook::GetPageWindow() const {
    if (!controller_ || !controller_->GetFrame() || !controller_->GetHelpWindow())
        return nullptr;
    return controller_->GetHelpWindow()->GetHtmlWindow();
}

void HelpBook::Close() {
    if (controller_ && controller_->GetFrame())
        controller_->Quit();
}
