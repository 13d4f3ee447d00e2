#include "app/CMainFrame.h"

#include "app/ApplicationCommands.h"
#include "app/CommandTable.h"
#include "app/GuiDocument.h"
#include "app/base/CommandTables.h"
#include "app/base/DpiApi.h"
#include "app/base/FirstShow.h"
#include "app/controls/CFaderButton.h"
#include "app/controls/CQuorvBar.h"
#include "app/controls/CScaleButton.h"
#include "app/frame/CChildFrame.h"
#include "app/frame/DialogHelpKeys.h"
#include "app/frame/DocumentCommandState.h"
#include "app/frame/HelpBook.h"
#include "app/frame/HelpContext.h"
#include "app/frame/NormalPlacement.h"
#include "app/frame/ToolBarLayout.h"
#include "app/frame/ViewFocus.h"
#include "app/playback/PlaybackEngine.h"
#include "app/progress/ProgressBusy.h"
#include "app/views/CClickList.h"
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "document/PublishedFormat.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "platform/Registry.h"
#include "resources/gui/ToolBarImages.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <wx/cshelp.h>
#include <wx/toolbar.h>

#include <gtk/gtk.h>

#include <wx/accel.h>
#include <wx/bmpbndl.h>
#include <wx/checkbox.h>
#include <wx/filehistory.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

namespace {

// The id of the tool bar button at a point of the tool bar (client coordinates), or wxID_ANY; wx
// cannot say it on this toolkit, so the toolkit's own layout is asked.
int ToolAtPoint(wxToolBar *tools, wxPoint point) {
    // wx wraps the bar in an event box.
    GtkWidget *bar = tools->GetHandle();
    if (bar && GTK_IS_BIN(bar) && !GTK_IS_TOOLBAR(bar))
        bar = gtk_bin_get_child(GTK_BIN(bar));
    if (!bar || !GTK_IS_TOOLBAR(bar))
        return wxID_ANY;
    const int count = gtk_toolbar_get_n_items(GTK_TOOLBAR(bar));
    for (int i = 0; i < count && i < int(tools->GetToolsCount()); ++i) {
        GtkWidget *item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(bar), i));
        // Buttons moved to the overflow menu are not drawn on the bar.
        if (!gtk_widget_get_mapped(item) || !gtk_widget_get_child_visible(item))
            continue;
        int x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(bar, item, point.x, point.y, &x, &y))
            continue;
        if (x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(item) &&
            y < gtk_widget_get_allocated_height(item)) {
            const wxToolBarToolBase *tool = tools->GetToolByPos(i);
            return tool && !tool->IsSeparator() ? tool->GetId() : wxID_ANY;
        }
    }
    return wxID_ANY;
}

CMainFrame *g_mainFrame = nullptr;

// The panes' initial texts; their blanks set the pane widths.
const wchar_t *const kPaneTexts[CMainFrame::kPaneCount] = {
    L"",
    L" Wave Not Loaded                    ",
    L"Clicks: 0          ",
    L"Tracks: 0                            ",
};

ViewOptions *View() {
    GuiDocument *doc = GuiDocument::Get();
    return doc ? &doc->GetAppSettings().options.View : nullptr;
}

// A tool's picture from its SVG, sharp at every screen scale; an empty bundle when it is missing.
wxBitmapBundle ToolPicture(const ToolDef &tool, wxSize size) {
    const char *svg = FindToolBarSvg(tool.picture);
    return svg ? wxBitmapBundle::FromSVG(svg, size) : wxBitmapBundle();
}

void AppendItems(wxMenu *menu, const std::vector<MenuItemDef> &items, wxMenu **tracksMenu) {
    for (const MenuItemDef &item : items) {
        switch (item.kind) {
        case MenuKind::Separator:
            menu->AppendSeparator();
            break;
        case MenuKind::Submenu: {
            auto *sub = new wxMenu;
            AppendItems(sub, item.items, tracksMenu);
            menu->AppendSubMenu(sub, item.text);
            break;
        }
        case MenuKind::Check:
            menu->AppendCheckItem(WxIdOf(item.id), MenuLabel(item));
            break;
        case MenuKind::RecentFiles:
            // wx's file history fills its own entries in; the slot stays empty until then.
            break;
        case MenuKind::TracksList:
            if (tracksMenu)
                *tracksMenu = menu;
            break;
        default:
            menu->Append(WxIdOf(item.id), MenuLabel(item));
            break;
        }
    }
}

} // namespace

CMainFrame::CMainFrame(wxDocManager *manager, const wxString &title)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1024, 720)) {
    g_mainFrame = this;
    ModelessHost::SetHost(this);
    CreateMenus();
    CreateMainToolBar();
    CreateStatusPanes();
    CreateAccelerators();

    auto *row = new wxBoxSizer(wxHORIZONTAL);
    bar_ = new CQuorvBar(this);
    client_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    client_->SetBackgroundColour(wxColour(128, 128, 128));
    row->Add(bar_, 0, wxEXPAND | wxRIGHT, FromDIP(2));
    row->Add(client_, 1, wxEXPAND);
    SetSizer(row);
    SetClientSize(FromDIP(wxSize(1100, 680)));

    placement_ = std::make_unique<NormalPlacement>(*this);
    client_->Bind(wxEVT_SIZE, &CMainFrame::OnClientSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    Bind(wxEVT_MAXIMIZE, &CMainFrame::OnMaximize, this);
    Bind(wxEVT_IDLE, &CMainFrame::OnIdle, this);
    Bind(wxEVT_HELP, &CMainFrame::OnHelpEvent, this);
    dialogHelpKeys_ = std::make_unique<DialogHelpKeys>(
        [this](uint32_t context, wxWindow *asker) { ShowHelpContext(context, asker); });
    // Every command of the menus, keys and tool bar goes through the one command table.
    for (const CommandRow &row : GetCommandTable()) {
        Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, WxIdOf(row.first), WxIdOf(row.last));
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, WxIdOf(row.first), WxIdOf(row.last));
    }
    appCommands_ = std::make_unique<ApplicationCommands>(this);
    viewFocus_ = std::make_unique<ViewFocus>(*this);
    bar_->Bind(wxEVT_SPIN_UP, &CMainFrame::OnSpin, this);
    bar_->Bind(wxEVT_SPIN_DOWN, &CMainFrame::OnSpin, this);
    bar_->autoScale->Bind(wxEVT_CHECKBOX, &CMainFrame::OnAutoScale, this);
    bar_->left->Bind(wxEVT_TOGGLEBUTTON, &CMainFrame::OnChannel, this);
    bar_->right->Bind(wxEVT_TOGGLEBUTTON, &CMainFrame::OnChannel, this);
    bar_->wave->Bind(wxEVT_RADIOBUTTON, &CMainFrame::OnDisplayRadio, this);
    bar_->track->Bind(wxEVT_RADIOBUTTON, &CMainFrame::OnDisplayRadio, this);
    // The document manager would make a new document for a recent file: the one document opens it.
    if (manager)
        manager->Bind(wxEVT_MENU, &CMainFrame::OnRecentFile, this, wxID_FILE1, wxID_FILE9);
    lastAutoSave_ = std::time(nullptr);
    LoadRecentFiles();
}

void CMainFrame::LoadRecentFiles() {
    wxFileHistory *history = m_docManager ? m_docManager->GetFileHistory() : nullptr;
    if (!history)
        return;
    std::shared_ptr<platform::Registry> registry = platform::Registry::GetDefault();
    // The newest is File1: added last.
    for (int i = kRecentFiles; i >= 1; --i) {
        const std::wstring path = registry->GetString(L"Recent File List", Format(L"File%d", i), L"");
        if (!path.empty())
            history->AddFileToHistory(path);
    }
}

void CMainFrame::SaveRecentFiles() {
    wxFileHistory *history = m_docManager ? m_docManager->GetFileHistory() : nullptr;
    if (!history)
        return;
    while (history->GetCount() > size_t(kRecentFiles))
        history->RemoveFileFromHistory(history->GetCount() - 1);
    std::shared_ptr<platform::Registry> registry = platform::Registry::GetDefault();
    for (int i = 1; i <= kRecentFiles; ++i) {
        const std::wstring name = Format(L"File%d", i);
        if (size_t(i) <= history->GetCount())
            registry->WriteString(L"Recent File List", name, history->GetHistoryFile(i - 1).ToStdWstring());
        else
            registry->DeleteValue(L"Recent File List", name);
    }
}

void CMainFrame::OnRecentFile(wxCommandEvent &event) {
    wxFileHistory *history = m_docManager ? m_docManager->GetFileHistory() : nullptr;
    const size_t n = size_t(event.GetId() - wxID_FILE1);
    GuiDocument *gui = GuiDocument::Get();
    if (!history || !gui || n >= history->GetCount())
        return;
    const std::wstring path = history->GetHistoryFile(n).ToStdWstring();
    if (!wxFileExists(path)) {
        ShowMessageBox(Format(L"The file %s no longer exists.", path), MB_OK | MB_ICONWARNING);
        history->RemoveFileFromHistory(n);
        SaveRecentFiles();
        return;
    }
    gui->OpenPath(path);
}

uint32_t CMainFrame::HelpContextOf(wxWindow *window, int tool) const {
    for (; window; window = window->GetParent()) {
        if (lowerFrame_ && window == lowerFrame_)
            return helpctx::kWindow + 129;
        if (waveFrame_ && window == waveFrame_)
            return helpctx::kWindow + 107;
        if (listFrame_ && window == listFrame_)
            return helpctx::kWindow + 102;
        if (window == bar_)
            return helpctx::kWindow + 112;
        if (dynamic_cast<wxToolBar *>(window)) {
            if (tool != wxID_ANY)
                return helpctx::kCommand + uint32_t(CommandOf(tool));
            return helpctx::kWindow + 128;
        }
        if (window == this)
            break;
    }
    return helpctx::kWindow + 128;
}

HelpBook *CMainFrame::OpenHelpBook() {
    if (helpBook_ && helpBook_->IsLoaded())
        return helpBook_.get();
    helpBook_ = std::make_unique<HelpBook>(this);
    const std::filesystem::path file = helpBookFile_.empty() ? HelpBook::DefaultFile() : helpBookFile_;
    if (!helpBook_->Load(file)) {
        ShowMessageBox(Format(L"The help file %s cannot be read.\n%s", file.wstring(), helpBook_->GetError()),
                       MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    return helpBook_.get();
}

void CMainFrame::ShowHelpContext(uint32_t context, wxWindow *asker) {
    GuiDocument *gui = GuiDocument::Get();
    const bool spectral = gui && gui->GetDoc().Flags().lowerViewMode != 0;
    lastHelpContext_ = MapHelpContext(context, spectral, waveMode_);
    if (HelpBook *book = OpenHelpBook())
        book->ShowContext(lastHelpContext_, asker);
}

void CMainFrame::ShowHelp(int command) {
    if (command == cmd::HelpTopics) {
        if (HelpBook *book = OpenHelpBook())
            book->ShowContents();
        return;
    }
    if (command == cmd::ContextHelp) {
        // The next click picks the window; its help event comes back to OnHelpEvent.
        wxContextHelp pick(this, true);
        return;
    }
    ShowHelpContext(HelpContextOf(wxWindow::FindFocus()));
}

void CMainFrame::OnHelpEvent(wxHelpEvent &event) {
    // The toolkit finds the window under a click from positions that do not count the tool bar, which
    // sits above the client area: the window it names there is the pane below. The tool bar is
    // therefore looked for at the click's point first.
    wxToolBar *tools = GetToolBar();
    const wxPoint point = event.GetPosition();
    if (tools && tools->IsShownOnScreen() && point != wxDefaultPosition) {
        const wxPoint local = tools->ScreenToClient(point);
        if (wxRect(tools->GetSize()).Contains(local)) {
            ShowHelpContext(HelpContextOf(tools, ToolAtPoint(tools, local)));
            return;
        }
    }
    ShowHelpContext(HelpContextOf(dynamic_cast<wxWindow *>(event.GetEventObject())));
}

void CMainFrame::IdleAutoSave() {
    GuiDocument *gui = GuiDocument::Get();
    if (!gui || !gui->GetAppSettings().options.Global.AutoSave)
        return;
    const int64_t now = std::time(nullptr);
    // An unmodified document keeps the time, so the first change after the interval saves at once.
    if (IsAutoSaveDue(lastAutoSave_, now) && gui->GetDoc().IsModified()) {
        gui->GetDoc().AutoSave();
        lastAutoSave_ = now;
    }
}

void CMainFrame::SetWaveMode(bool wave) {
    waveMode_ = wave;
    bar_->wave->SetValue(wave);
    bar_->track->SetValue(!wave);
}

void CMainFrame::ShowTraceSeparation(int traceSep) {
    const int n = std::clamp(traceSep / 50, 0, 8);
    bar_->traceSpin->SetValue(n);
    bar_->traceSep->ChangeValue(Format(L"%d", n));
}

void CMainFrame::OnDisplayRadio(wxCommandEvent &) {
    if (GuiDocument *gui = GuiDocument::Get())
        gui->OnDisplayRadio(bar_->wave->GetValue());
}

CMainFrame::~CMainFrame() {
    // Nothing of the window is noted while it is taken apart.
    Unbind(wxEVT_MAXIMIZE, &CMainFrame::OnMaximize, this);
    placement_.reset();
    dialogHelpKeys_.reset();
    helpBook_.reset();
    viewFocus_.reset();
    // The views go after this part of the window: from here on they ask nothing of it.
    if (CClickView *view = GetClickView())
        view->SetHost(nullptr);
    if (lowerView_)
        lowerView_->SetHost(nullptr);
    if (ModelessHost::Get() == this)
        ModelessHost::SetHost(nullptr);
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

CMainFrame *CMainFrame::Get() {
    return g_mainFrame;
}

CClickView *CMainFrame::GetClickView() const {
    return waveFrame_ ? dynamic_cast<CClickView *>(waveFrame_->GetView()) : nullptr;
}

void CMainFrame::SetModelessDialog(wxWindow *dialog) {
    if (!dialog)
        return;
    ForgetModelessDialog(dialog);
    modelessDialogs_.emplace_back(dialog);
}

wxWindow *CMainFrame::GetModelessDialog() const {
    for (auto it = modelessDialogs_.rbegin(); it != modelessDialogs_.rend(); ++it)
        if (wxWindow *dialog = it->get())
            return dialog;
    return nullptr;
}

void CMainFrame::ForgetModelessDialog(const wxWindow *dialog) {
    std::erase_if(modelessDialogs_,
                  [dialog](const wxWeakRef<wxWindow> &kept) { return !kept.get() || kept.get() == dialog; });
}

wxToolBar *CMainFrame::GetMainToolBar() const {
    return GetToolBar();
}

void CMainFrame::CreateMenus() {
    auto *menuBar = new wxMenuBar;
    for (const MenuDef &def : GetDocumentMenus()) {
        auto *menu = new wxMenu;
        wxMenu *tracks = nullptr;
        AppendItems(menu, def.items, &tracks);
        if (tracks) {
            tracksMenu_ = tracks;
            tracksMenuFixedItems_ = static_cast<int>(tracks->GetMenuItemCount());
        }
        menuBar->Append(menu, def.title);
    }
    SetMenuBar(menuBar);
    if (wxFileHistory *history = m_docManager ? m_docManager->GetFileHistory() : nullptr) {
        // Every entry with its folder: a name alone beside full paths reads as if it were elsewhere.
        history->SetMenuPathStyle(wxFH_PATH_SHOW_ALWAYS);
        history->UseMenu(menuBar->GetMenu(0));
    }
}

void CMainFrame::CreateAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    for (const AcceleratorDef &key : EffectiveAccelerators())
        entries.emplace_back(key.flags, key.keyCode, WxIdOf(key.id));
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void CMainFrame::CreateMainToolBar() {
    wxToolBar *tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
    // Sizes in pixels at 96 dpi: the bundle picks the scale of the screen.
    const wxSize size(24, 24);
    for (const ToolDef &tool : GetToolBarButtons()) {
        if (tool.id == 0)
            tools->AddSeparator();
        else
            tools->AddTool(WxIdOf(tool.id), tool.tip, ToolPicture(tool, size), wxBitmapBundle(),
                           wxITEM_NORMAL, tool.tip, tool.tip);
    }
    tools->Realize();
    KeepOverflowArrowInPlace(*tools);
    // A button's tip would stay over the dialog the button opens until the pointer moves: it is taken
    // off while the command runs and given back afterwards.
    tools->Bind(wxEVT_TOOL, [this, tools](wxCommandEvent &event) {
        const int id = event.GetId();
        const wxString tip = tools->GetToolShortHelp(id);
        if (tip.empty()) {
            event.Skip();
            return;
        }
        tools->SetToolShortHelp(id, wxString());
        wxCommandEvent command(event);
        GetEventHandler()->ProcessEvent(command);
        // The bar may have gone with the window.
        if (GetToolBar() == tools)
            tools->SetToolShortHelp(id, tip);
    });
}

void CMainFrame::CreateStatusPanes() {
    wxStatusBar *bar = CreateStatusBar(kPaneCount);
    int widths[kPaneCount];
    widths[kMessagePane] = -1;
    for (int pane = 1; pane < kPaneCount; ++pane)
        widths[pane] = bar->GetTextExtent(kPaneTexts[pane]).GetWidth() + FromDIP(8);
    bar->SetStatusWidths(kPaneCount, widths);
    for (int pane = 0; pane < kPaneCount; ++pane)
        bar->SetStatusText(kPaneTexts[pane], pane);
}

CChildFrame *CMainFrame::MakeViewFrame(int id, const wxString &name) {
    return new CChildFrame(client_, id, name);
}

void CMainFrame::ArrangeViews(CChildFrame *lower, CChildFrame *list, CChildFrame *wave) {
    if (ViewOptions *view = View()) {
        bar_->autoScale->SetValue(view->AutoScale);
        scaleStripShown_ = view->Scale;
    }
    lowerFrame_ = lower;
    listFrame_ = list;
    waveFrame_ = wave;
    lower->SetWindowStyleFlag(lower->GetWindowStyleFlag() | wxBORDER_SIMPLE);
    wave->AddHorizontalScrollBar();
    wave->AddVerticalScrollBar();
    lowerView_ = new CPellar3View(lower);
    lowerView_->SetHost(this);
    lower->SetView(lowerView_);
    listBox_ = new CClickList(list, kListBoxId);
    list->SetView(listBox_);
    listCaption_ = new wxStaticText(list, kListCaptionId, L"Correction List \nTime         Mag.");
    listCaption_->SetFont(listBox_->GetFont());
    // The strips lie over the waveform view, so they are made after it.
    fader_ = new CFaderButton(client_);
    scaleStrip_ = new CScaleButton(client_);
    scaleStrip_->Show(scaleStripShown_);
    if (ViewOptions *view = View())
        scaleStrip_->SetTrackTimes(view->ShowTrackTimes);
    LayoutViews();
    wxCommandEvent autoScale(wxEVT_CHECKBOX, CQuorvBar::AutoScaleBox);
    autoScale.SetInt(bar_->autoScale->GetValue());
    OnAutoScale(autoScale);
}

void CMainFrame::LayoutViews() {
    if (!client_)
        return;
    const double s = GetScaleFactor(this);
    const wxSize area = client_->GetClientSize();
    const int W = area.x, H = area.y;
    int c = 0;
    if (listFrame_) {
        wxWindow *font = listBox_ ? static_cast<wxWindow *>(listBox_) : listFrame_;
        const wxSize text = font->GetTextExtent(L"Time         Mag.");
        // The selection icons have a column of their own here, and the list pads its text: both
        // come on top, or the magnitudes would hide behind an ellipsis.
        c = static_cast<int>(text.x * s + 25) + FromDIP(CClickList::kIconColumn + 8);
        const int d = static_cast<int>(2 * text.y * s);
        listFrame_->SetSize(W - c, 0, c, H);
        if (listBox_) {
            // The list frame's sizer would undo the placement; the header band stays free. The sizer
            // is deleted with it (its windows stay).
            listFrame_->SetSizer(nullptr);
            listBox_->SetSize(static_cast<int>(2 * s), d, c - static_cast<int>(4 * s), std::max(0, H - d));
        }
        if (listCaption_)
            listCaption_->SetSize(static_cast<int>(2 * s), 0, c - static_cast<int>(4 * s), d);
    }
    if (waveFrame_) {
        waveFrame_->SetSize(0, 0, std::max(0, W - c), std::max(0, H - kLowerBand));
        waveFrame_->Layout();
        PlaceStrips();
    }
    if (lowerFrame_)
        lowerFrame_->SetSize(0, std::max(0, H - kLowerBand), std::max(0, W - c), kLowerBand);
}

void CMainFrame::PlaceStrips() {
    if (!waveFrame_)
        return;
    const wxWindow *view = waveFrame_->GetView();
    const wxSize client = view->GetClientSize();
    const wxPoint origin = client_->ScreenToClient(view->ClientToScreen(wxPoint(0, 0)));
    const int strip = static_cast<int>(20 * GetScaleFactor(this));
    // A strip already in place is left alone: the view calls this as it paints, and a strip repainted
    // has the view paint again beneath it.
    if (scaleStrip_) {
        const wxRect place(origin.x, origin.y + client.y - strip, client.x, strip);
        if (scaleStrip_->GetRect() != place)
            scaleStrip_->SetSize(place);
    }
    if (fader_) {
        const wxRect place(origin.x, origin.y, client.x, strip);
        if (fader_->GetRect() != place) {
            fader_->SetSize(place);
            // The handles sit at pixel offsets from the strip's centre.
            fader_->ShowBoundary(0);
        }
    }
}

void CMainFrame::OnClientSize(wxSizeEvent &event) {
    LayoutViews();
    event.Skip();
}

void CMainFrame::EnableControls(bool enable) {
    controlsEnabled_ = enable;
    if (GetToolBar())
        GetToolBar()->Enable(enable);
    if (lowerFrame_)
        lowerFrame_->Enable(enable);
    if (listFrame_)
        listFrame_->Enable(enable);
    wxMenuBar *menus = GetMenuBar();
    for (size_t i = 0; menus && i < 6 && i < menus->GetMenuCount(); ++i)
        menus->EnableTop(i, enable);
}

void CMainFrame::EnableStereoControls(bool enable) {
    bar_->left->Enable(enable);
    bar_->right->Enable(enable);
    bar_->traceSep->Enable(enable);
    wxMenuBar *menus = GetMenuBar();
    if (menus && menus->GetMenuCount() > 3) {
        wxMenu *corrections = menus->GetMenu(3);
        if (wxMenuItem *stereo = corrections->FindItemByPosition(1))
            stereo->Enable(enable);
    }
}

void CMainFrame::OnChannel(wxCommandEvent &event) {
    if (event.GetId() == CQuorvBar::LeftChannel)
        leftChannel_ = event.IsChecked();
    else
        rightChannel_ = event.IsChecked();
    CClickView *view = GetClickView();
    if (view)
        view->SetChannels(leftChannel_, rightChannel_);
    // The spectrogram shows the channels that are on.
    GuiDocument *gui = GuiDocument::Get();
    if (lowerView_ && gui && gui->GetDoc().Flags().lowerViewMode == CPellar3View::kSpectrogram)
        lowerView_->Refresh();
    if (waveFrame_)
        waveFrame_->GetView()->Refresh();
    // What is playing is heard with the new channels from where it is.
    if (view && view->IsPlaying() && gui)
        view->RestartPlaybackAt(
            gui->GetDoc().SplicedToFilePosition(view->GetPlaybackEngine()->GetPlayPosition()));
}

void CMainFrame::ShowCursorPosition(int64_t position, bool centre) {
    cursorFrame_ = position / 4;
    if (centre && waveFrame_ && waveFrame_->GetScrollBar()) {
        wxScrollBar *scroll = waveFrame_->GetScrollBar();
        const int64_t page = scroll->GetPageSize();
        scroll->SetThumbPosition(int(cursorFrame_ - GetVisibleFrames() / 2 + page / 2));
    }
    bar_->cursor->ChangeValue(
        FormatSignedTime(position - 4 * timeOrigin_, published_format::GetSampleRate(), false));
}

void CMainFrame::PlaceScaleStrip(bool show) {
    scaleStripShown_ = show;
    if (scaleStrip_)
        scaleStrip_->Show(show);
    // Not the whole layout: it hands the view a size event even at the same size, and the view's
    // refresh for it would paint again, and lay out again, for as long as the window is open.
    PlaceStrips();
}

bool CMainFrame::RestorePlacement() {
    ViewOptions *view = View();
    if (!view)
        return false;
    if (!view->Placement.IsSet())
        return false;
    const WindowPlacementRecord &record = view->Placement.record;
    const auto &r = record.rcNormalPosition;
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    const bool maximised = record.showCmd == WindowPlacementRecord::ShowMaximized;
    SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
    placement_->Restored(wxRect(wxPoint(r.left, r.top), wxSize(r.right - r.left, r.bottom - r.top)),
                         maximised);
    if (maximised)
        Maximize();
    return true;
}

void CMainFrame::OnMaximize(wxMaximizeEvent &event) {
    event.Skip();
    placement_->Maximised();
}

void CMainFrame::SavePlacement() {
    ViewOptions *view = View();
    if (!view)
        return;
    WindowPlacementRecord record;
    record.flags = 0;
    record.showCmd = IsMaximized() ? WindowPlacementRecord::ShowMaximized : WindowPlacementRecord::ShowNormal;
    // Maximised, the window's own rectangle is the screen's: the normal one is the one it had before.
    const wxRect rect = placement_->ForSaving();
    record.rcNormalPosition = {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    view->Placement.Read(record);
    view->Save(false);
}

void CMainFrame::SetTracksMenu(const std::vector<TracksMenuEntry> &entries) {
    if (!tracksMenu_)
        return;
    while (static_cast<int>(tracksMenu_->GetMenuItemCount()) > tracksMenuFixedItems_)
        tracksMenu_->Destroy(tracksMenu_->FindItemByPosition(tracksMenuFixedItems_));
    for (const TracksMenuEntry &entry : entries)
        if (entry.id >= cmd::TrackItemFirst && entry.id <= cmd::TrackItemLast)
            tracksMenu_->AppendCheckItem(WxIdOf(entry.id), entry.text);
}

void CMainFrame::OnIdle(wxIdleEvent &event) {
    GuiDocument *gui = GuiDocument::Get();
    if (gui) {
        IdleAutoSave();
        gui->RefreshStatusPanes();
        // After scrolling stops, about a thousand idle passes later the cursor follows again.
        CPellar3Doc &doc = gui->GetDoc();
        if (idleCounter_ > 1000 && doc.GetSelection().IsScrolling()) {
            doc.SetScrolling(false);
            idleCounter_ = 0;
        } else
            ++idleCounter_;
        if (idleCounter_ <= 1010)
            event.RequestMore();
    }
    event.Skip();
}
void CMainFrame::SaveViewOptions() {
    if (ViewOptions *view = View())
        view->Save(false);
}

CommandTargets CMainFrame::GetCommandTargets() {
    return {GuiDocument::Get(), GetClickView(), this, appCommands_.get()};
}

void CMainFrame::OnCommand(wxCommandEvent &event) {
    RunCommand(GetCommandTargets(), event);
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent &event) {
    UpdateCommand(GetCommandTargets(), event);
}

void CMainFrame::ToggleGrid() {
    grid_ = !grid_;
    if (waveFrame_)
        waveFrame_->GetView()->Refresh();
}

void CMainFrame::ToggleScale() {
    if (ViewOptions *view = View()) {
        view->Scale = !view->Scale;
        PlaceScaleStrip(view->Scale);
        SaveViewOptions();
        // The view draws the scale's lines over the traces.
        if (waveFrame_)
            waveFrame_->GetView()->Refresh();
    }
}

void CMainFrame::ToggleTrackTimes() {
    if (ViewOptions *view = View()) {
        view->ShowTrackTimes = !view->ShowTrackTimes;
        SaveViewOptions();
        if (scaleStrip_)
            scaleStrip_->SetTrackTimes(view->ShowTrackTimes);
    }
}

void CMainFrame::ToggleFineLineTrace() {
    if (ViewOptions *view = View()) {
        view->ThinTrace = !view->ThinTrace;
        SaveViewOptions();
        if (waveFrame_)
            waveFrame_->GetView()->Refresh();
    }
}

void CMainFrame::ToggleBar(wxWindow *bar) {
    if (bar)
        bar->Show(!bar->IsShown());
    SendSizeEvent();
}

const ViewOptions *CMainFrame::GetViewOptions() const {
    return View();
}

bool CMainFrame::Show(bool show) {
    if (show)
        SizeBeforeFirstShow(*this);
    const bool changed = wxDocParentFrame::Show(show);
    if (show && changed)
        placement_->Shown();
    return changed;
}

void CMainFrame::OnClose(wxCloseEvent &event) {
    // A long operation pumps events, so a close request can arrive in the middle of it.
    if (ProgressBusy::IsActive() && event.CanVeto()) {
        event.Veto();
        return;
    }
    SavePlacement();
    event.Skip();
}

void CMainFrame::OnIconize(wxIconizeEvent &event) {
    if (!event.IsIconized())
        if (wxWindow *dialog = GetModelessDialog())
            dialog->Show();
    event.Skip();
}
