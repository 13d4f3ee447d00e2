#include "app/frame/HelpBook.h"

#include "app/ApplicationCommands.h"
#include "app/base/FirstShow.h"
#include "app/frame/HelpContext.h"
#include "foundation/CodePage.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/log.h>
#include <wx/stream.h>
#include <wx/weakref.h>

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

class HelpController;

// Shown over a modal dialog, the toolkit's help frame takes the input grab and runs an event loop of its
// own inside the call that showed it; that loop lets go of the grab after the frame has closed. Deleted
// before then, the frame would be gone under it: while such a call runs, closing only hides the frame,
// which goes once the call has returned.
class HelpFrame : public wxHtmlHelpFrame {
public:
    HelpFrame(wxHtmlHelpData *data, HelpController &controller)
        : wxHtmlHelpFrame(data), controller_(&controller) {}
    bool Destroy() override;
    // The controller is going: the frame goes when asked.
    void Forget() { controller_ = nullptr; }

private:
    HelpController *controller_;
};

// The toolkit's controller, with its frame laid out before it first shows.
class HelpController : public wxHtmlHelpController {
public:
    using wxHtmlHelpController::wxHtmlHelpController;
    ~HelpController() override {
        if (auto *frame = dynamic_cast<HelpFrame *>(m_helpFrame))
            frame->Forget();
        for (wxTopLevelWindow *closed : closed_)
            if (auto *frame = dynamic_cast<HelpFrame *>(closed)) {
                frame->Forget();
                frame->Destroy();
            }
    }

    // Runs show (a call that shows the frame), then deletes the frames closed while it ran.
    void Showing(const std::function<void()> &show) {
        ++showing_;
        show();
        if (--showing_ > 0)
            return;
        std::vector<wxWeakRef<wxTopLevelWindow>> closed;
        closed.swap(closed_);
        for (wxTopLevelWindow *frame : closed)
            if (frame)
                frame->Destroy();
    }
    // False when the frame has to wait for the showing call to return.
    bool MayDestroy(wxTopLevelWindow *frame) {
        if (showing_ == 0)
            return true;
        closed_.emplace_back(frame);
        return false;
    }

protected:
    wxHtmlHelpFrame *CreateHelpFrame(wxHtmlHelpData *data) override {
        // As the toolkit's own, with our frame class.
        auto *frame = new HelpFrame(data, *this);
        frame->SetController(this);
        frame->SetTitleFormat(m_titleFormat);
        frame->Create(GetParentWindow(), wxID_ANY, wxEmptyString, m_FrameStyle, m_Config, m_ConfigRoot);
        frame->SetShouldPreventAppExit(m_shouldPreventAppExit);
        m_helpFrame = frame;
        SizeBeforeFirstShow(*frame);
        return frame;
    }

private:
    int showing_ = 0;
    std::vector<wxWeakRef<wxTopLevelWindow>> closed_;
};

bool HelpFrame::Destroy() {
    if (!controller_ || controller_->MayDestroy(this))
        return wxHtmlHelpFrame::Destroy();
    Hide();
    return true;
}

} // namespace

HelpBook::HelpBook() = default;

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
        wxHF_TOOLBAR | wxHF_FLAT_TOOLBAR | wxHF_CONTENTS | wxHF_SEARCH | wxHF_PRINT | wxHF_FRAME, nullptr);
    controller_->SetShouldPreventAppExit(false);
    controller_->SetFrameParameters(L"Quorvane Help: %s", wxSize(900, 650));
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

void HelpBook::ShowContents() {
    if (controller_)
        static_cast<HelpController &>(*controller_).Showing([this] { controller_->DisplayContents(); });
}

void HelpBook::ShowContext(uint32_t context) {
    if (!controller_)
        return;
    const std::wstring page = PageFor(context);
    // The toolkit offers a search for a name it cannot find: only pages the book holds are asked for.
    static_cast<HelpController &>(*controller_).Showing([&] {
        if (HasPage(page))
            controller_->Display(page);
        else
            controller_->DisplayContents();
    });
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
