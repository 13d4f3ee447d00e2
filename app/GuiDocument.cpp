/*
 * Connects the document core to the windows: the core calls this class to refresh views, ask the
 * user and reach the settings, and this class looks the windows up again at each call. The windows
 * are found through CMainFrame::Get, which may give null, so most methods do nothing or fall back
 * on the settings without a main window. Construction registers the document as the current one,
 * and destruction first cuts the core off from the windows and then detaches the windows from the
 * core. Dialog methods return false on cancel and fill in the caller's request only after the user
 * accepts.
 */
#include "app/GuiDocument.h"

#include "app/GuiView.h"

#include "app/BatchOpenCommand.h"
#include "app/CMainFrame.h"
#include "app/FilterCommands.h"
#include "app/base/CommandTables.h"
#include "app/base/DisplayClock.h"
#include "app/controls/CScaleButton.h"
#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/CBlockDlg.h"
#include "app/dialogs/CConfirmSaveDlg.h"
#include "app/dialogs/CCutDlg.h"
#include "app/dialogs/CEditDlg.h"
#include "app/dialogs/CFileDialogEx.h"
#include "app/dialogs/CFindDlg.h"
#include "app/dialogs/CListDlg.h"
#include "app/dialogs/CMergeDlg.h"
#include "app/dialogs/COptionsDlg.h"
#include "app/dialogs/CProfileDlg.h"
#include "app/dialogs/CResampleDlg.h"
#include "app/dialogs/CSaveTracksDlg.h"
#include "app/frame/CChildFrame.h"
#include "app/frame/DocumentCommandState.h"
#include "app/frame/ViewFocus.h"
#include "app/progress/DialogProgress.h"
#include "app/progress/ProgressBusy.h"
#include "app/record/CRecordDlg.h"
#include "app/views/CClickList.h"
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "app/views/ClickViewToolHost.h"
#include "audio/metadata/AlbumInfo.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "settings/OptionsStoreRegistry.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

namespace {
// The document constructed last, or null. It is not owned here; the constructor sets it and the
// destructor clears it.
GuiDocument *g_document = nullptr;
} // namespace

// The core receives this object while it is still being built. A call back from the core's
// constructor would find the members declared after core_ not yet initialised.
GuiDocument::GuiDocument(ApplicationSettings &settings) : settings_(settings), core_(*this, this, this) {
    g_document = this;
    // Re-Scan All works on the interactive scan settings.
    core_.SetScanOptions(&settings_.options.Settings.Scan);
}

GuiDocument::~GuiDocument() {
    // Nothing may reach back into the windows once the document goes.
    core_.SetViews(nullptr);
    core_.SetPrompts(nullptr);
    // The noise-profile window works on this document: it goes with it.
    if (profileWindow_) {
        // Only profileWindow_ is tested, so the other two must exist whenever it does.
        for (wxWindow *window : std::initializer_list<wxWindow *>{profileWindow_, editWindow_, cutWindow_})
            window->Destroy();
        if (CMainFrame *frame = CMainFrame::Get(); frame && frame->GetClickView()) {
            CClickView *view = frame->GetClickView();
            // The view stays with the main window, so it must not keep callbacks that were set up
            // for the windows just destroyed.
            view->onProfileBlockChanged = nullptr;
            view->onAdjustStarted = nullptr;
            view->onShowCutWindow = nullptr;
            view->onCutWindowCancel = nullptr;
        }
    }
    // The list and the lower view outlive the document: a paint after this must find nothing to draw.
    if (CMainFrame *frame = CMainFrame::Get()) {
        // The list is taken straight from the frame: ClickList() would attach this core to a list
        // that has no document. A list that already shows another document's core is left alone.
        if (CClickList *list = frame->GetClickList(); list && list->GetDocument() == &core_)
            list->Attach(nullptr);
        if (CPellar3View *lower = GetOverviewView()) {
            lower->Attach(nullptr);
            lower->Refresh();
        }
        if (CScaleButton *scale = frame->GetScaleStrip())
            scale->SetSources(nullptr, nullptr);
    }
    // A document made later may have registered itself meanwhile, and its entry must survive this
    // one's end.
    if (g_document == this)
        g_document = nullptr;
}

GuiDocument *GuiDocument::Get() {
    return g_document;
}

// The lookup is created at first use and then kept, but it is told the recording at every call, so
// a kept lookup follows the document from one recording to the next.
AlbumLookup &GuiDocument::GetAlbumLookup() {
    if (!albumLookup_)
        albumLookup_ = std::make_unique<AlbumLookup>(settings_.options.WebImport);
    albumLookup_->SetRecording(core_.GetRecording().sourcePath, core_.GetRecording().opening);
    return *albumLookup_;
}

// Takes ownership and replaces any present lookup. Passing null makes the next GetAlbumLookup
// create a new one.
void GuiDocument::SetAlbumLookup(std::unique_ptr<AlbumLookup> lookup) {
    albumLookup_ = std::move(lookup);
}

// The user is asked about unsaved changes only if a recording is open, and a refusal returns
// before anything is discarded.
bool GuiDocument::OpenPath(const std::wstring &path) {
    if (!core_.GetRecording().sourcePath.empty() && !core_.QuerySaveModified())
        return false;
    // From here the previous recording is gone: if the opening fails, the document does not go
    // back to it. Only a path that opened reaches the recent files.
    core_.DeleteContents();
    if (!core_.OnOpenDocument(path))
        return false;
    AddToRecentFileList(path);
    return true;
}

// Reports success every time and does not ask about unsaved changes; OpenPath does that before it
// clears the core.
bool GuiDocument::DeleteContents() {
    core_.DeleteContents();
    return true;
}

void GuiDocument::RefreshStatusPanes() {
    CMainFrame *frame = CMainFrame::Get();
    wxStatusBar *bar = frame ? frame->GetStatusBar() : nullptr;
    // While a long operation runs the panes show what it posted ("Scanning..."); its display pumps idle
    // events, which would put the state read-out back over it.
    if (!bar || ProgressBusy::IsActive())
        return;
    // A pane is written only when its text differs, since this may run often and an unchanged pane
    // need not be redrawn.
    auto set = [bar](int pane, const std::wstring &text) {
        if (bar->GetStatusText(pane) != text)
            bar->SetStatusText(text, pane);
    };
    // The pointer's value counts while it lies over the waveform view or the band below it.
    int64_t hover = 0;
    // The area is the waveform window's screen rectangle made 120 pixels taller, which takes in
    // the band below it. With the pointer elsewhere hover stays 0, whatever position the core
    // still remembers.
    if (CChildFrame *wave = frame->GetWaveFrame()) {
        wxRect area = wave->GetScreenRect();
        area.height += 120;
        if (area.Contains(wxGetMousePosition()))
            hover = core_.Flags().hoverPosition;
    }
    const StatusPaneTexts texts = GetStatusPaneTexts(core_, hover);
    set(CMainFrame::kStatePane, texts.state);
    set(CMainFrame::kClicksPane, texts.clicks);
    set(CMainFrame::kTracksPane, texts.tracks);
}

// DocumentViews.

bool GuiDocument::HasViews() const {
    // The waveform window decides: a main window without it counts as having no views.
    return CMainFrame::Get() != nullptr && CMainFrame::Get()->GetWaveFrame() != nullptr;
}

// The hint lives on the stack, which is enough because the views are updated before UpdateAllViews
// returns. A view must not keep the pointer. The null sender means that no view is left out.
void GuiDocument::Notify(const DocumentChange &change) {
    DocumentChangeHint hint(change);
    UpdateAllViews(nullptr, &hint);
}

void GuiDocument::ResetWindows() {
    // A pointer time of the recording before means nothing in the next one.
    core_.Flags().hoverPosition = 0;
    if (CClickList *list = ClickList())
        list->ResetContent();
    if (CMainFrame *frame = CMainFrame::Get()) {
        frame->SetTimeOrigin(0);
        frame->ShowCursorPosition(0, false);
        if (CScaleButton *scale = frame->GetScaleStrip())
            scale->SetSources(frame->GetClickView(), &core_);
    }
}

CPellar3View *GuiDocument::GetOverviewView() const {
    CMainFrame *frame = CMainFrame::Get();
    return frame ? frame->GetLowerView() : nullptr;
}

// Attaches the core to a list that has no document yet, after loading its threshold from the
// settings, so callers get a list ready for use or null. The const_cast is needed because this
// const method hands over its own core to be used without const.
CClickList *GuiDocument::ClickList() const {
    CMainFrame *frame = CMainFrame::Get();
    CClickList *list = frame ? frame->GetClickList() : nullptr;
    if (list && !list->GetDocument()) {
        list->LoadMagnitudeThreshold(settings_.options.View);
        list->Attach(const_cast<Core *>(&core_));
    }
    return list;
}

// Asks the list first, since its threshold is the one in use, and falls back on the stored setting
// when there is no list.
int GuiDocument::GetListThreshold() const {
    if (CClickList *list = ClickList())
        return list->GetMagnitudeThreshold();
    return settings_.options.View.GetClickListMinMagnitude();
}

// The settings are changed first because the list reads its threshold from them. Nothing is saved
// here.
void GuiDocument::SetListFilter(int magnitude, int selection) {
    settings_.options.View.ClickListMagnitude = magnitude;
    settings_.options.View.ClickListSelection = static_cast<ListSelectionMode>(selection);
    if (CClickList *list = ClickList())
        list->LoadMagnitudeThreshold(settings_.options.View);
}

void GuiDocument::FollowSelection() {
    if (CClickList *list = ClickList())
        list->FollowDocument();
    RefreshLowerView();
    RefreshClickView();
    ShowCursorReadout();
    EnsureToolWindows();
}

void GuiDocument::ShowCursorReadout() {
    CMainFrame *frame = CMainFrame::Get();
    // With no click selected the read-out keeps what it shows.
    const Click *current = core_.GetSelection().Current().get();
    if (!frame || !current)
        return;
    // The read-out counts on the display timeline from the origin the list uses.
    frame->SetTimeOrigin(display_clock::Origin(core_) / 4);
    frame->ShowCursorPosition(core_.FileToSplicedPosition(current->position), false);
}

void GuiDocument::RefreshLowerView() {
    CMainFrame *frame = CMainFrame::Get();
    CPellar3View *lower = GetOverviewView();
    if (!lower)
        return;
    lower->Attach(&core_);
    // frame needs no test: GetOverviewView returns a view only when there is a main window.
    // Without a waveform window the width is 0 and so is the span. For a width of 1000 pixels and
    // 500 frames per division the span is 1000 * 500 / 50 = 10000 frames, multiplied in 64 bits
    // before the division.
    const int width = frame->GetWaveFrame() ? frame->GetWaveFrame()->GetViewClientSize().x : 0;
    // A division of the waveform view is 50 pixels.
    lower->SetShownSpan(width, int64_t(width) * frame->GetFramesPerDivision() / 50);
    lower->LayoutControlPanel();
}

void GuiDocument::RedrawWindows() {
    CMainFrame *frame = CMainFrame::Get();
    if (frame)
        frame->Refresh();
    // The frame's refresh reaches the waveform view as a paint of the toolkit's, which draws the picture
    // it composed last: the document changed, so the view composes it again (a closed side would
    // otherwise stay drawn).
    if (CClickView *view = frame ? frame->GetClickView() : nullptr)
        view->Refresh();
    RefreshLowerView();
    RefreshStatusPanes();
    ShowCursorReadout();
    if (frame)
        frame->RefreshScale(false);
}

void GuiDocument::AddToRecentFileList(const std::wstring &path) {
    if (wxDocManager *manager = GetDocumentManager())
        manager->AddFileToHistory(path);
    if (CMainFrame *frame = CMainFrame::Get())
        frame->SaveRecentFiles();
}

std::wstring GuiDocument::GetCurrentFolder() const {
    return settings_.options.Global.PathName;
}

// An empty folder is stored, but the process's working directory then stays as it was.
void GuiDocument::SetCurrentFolder(const std::wstring &folder) {
    settings_.options.Global.PathName = folder;
    if (!folder.empty())
        wxSetWorkingDirectory(folder);
}

std::unique_ptr<Progress> GuiDocument::CreateProgressDialog(const std::wstring &title) {
    return std::make_unique<DialogProgress>(title.c_str());
}

// Calls may nest: only the first one shows the busy cursor, and only the matching last
// EndWaitCursor takes it away. After two begins and one end it is still shown.
void GuiDocument::BeginWaitCursor() {
    if (waitCursor_++ == 0)
        wxBeginBusyCursor();
}

void GuiDocument::EndWaitCursor() {
    // An end without a begin is ignored, so the counter never goes below 0 and wxEndBusyCursor is
    // not called once too often.
    if (waitCursor_ > 0 && --waitCursor_ == 0)
        wxEndBusyCursor();
}

// DocumentPrompts.

bool GuiDocument::AskOpenPath(const std::wstring &folder, std::wstring &path, int &errorCode) {
    // Cleared before the dialog opens, so both a choice and a cancel report 0.
    errorCode = 0;
    CFileDialogEx dialog(CMainFrame::Get(), L"Open... Select Wave File to Process", folder, L"",
                         GetInputFileFilter(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath().ToStdWstring();
    return true;
}

bool GuiDocument::AskRecordPath(const std::wstring &folder, std::wstring &path) {
    wxFileDialog dialog(CMainFrame::Get(), L"Record a New File... Enter a File Name", folder, L"",
                        L"Wave Files (*.wav)|*.wav", wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath().ToStdWstring();
    return true;
}

bool GuiDocument::RunMergeDialog(bool asTracks, MergeRequest &request) {
    CMergeDlg dialog(wxTheApp->GetTopWindow());
    dialog.SetAsTracks(asTracks);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    request.inputs = dialog.GetPaths();
    request.output = dialog.GetMergedPath();
    request.asTracks = dialog.asTracks;
    request.deleteInputs = dialog.deleteAfter;
    return true;
}

bool GuiDocument::RunSaveTracksDialog(SaveTracksRequest &request) {
    // The dialog gets a pointer into the core's own track list, not a copy, so the list must
    // outlast the dialog. The callbacks below capture this on the same terms.
    CTrackArray &tracks = core_.GetTrackList().Tracks();
    CSaveTracksDlg::Source source;
    source.tracks = &tracks;
    // The record the album and track dialogs edit and the tags are written from: names agree with tags.
    source.album = &core_.GetReader().GetMetadata();
    source.showProperties = [this](int track, wxWindow *parent) { OnTrackProperties(track, parent); };
    source.sampleRate = static_cast<int>(core_.GetReader().GetFormat().sampleRate);
    source.bits = core_.GetReader().GetFormat().bitsPerSample;
    source.sourcePath = core_.GetRecording().sourcePath;
    source.configureResample = [](wxWindow *parent, ResampleOptions &options, int rate, int bits) {
        CResampleDlg dialog(options, rate, bits, parent);
        return dialog.ShowModal() == wxID_OK;
    };
    source.configureOutput = [this](wxWindow *parent, ExternalEncoders &encoders, OutputOptions &output) {
        return ConfigureOutput(parent, encoders, output);
    };
    // A pointer to the flag itself, so a change made while the dialog is open can be seen through
    // it.
    source.encoderListChanged = &core_.GetEncoderSearch().ListChangedFlag();
    CSaveTracksDlg dialog(settings_.options.Encoders, settings_.options.Settings, std::move(source),
                          CMainFrame::Get());
    if (dialog.ShowModal() != wxID_OK)
        return false;
    request.tracks = dialog.GetTracks();
    request.numbers = dialog.GetNumbers();
    request.paths = dialog.GetPaths();
    request.folder = dialog.GetFolder();
    request.output = dialog.GetSettings().Output;
    // The settings are replaced as a whole and saved only after OK; a cancelled dialog leaves them
    // as they were.
    settings_.options.Settings = dialog.GetSettings();
    settings_.options.Settings.Save(false);
    return true;
}

// Splits the list at line feeds for the dialog and drops empty lines: "a\n\nb" gives the two lines
// a and b. The last line needs no line feed, since the end of the text closes it.
bool GuiDocument::ConfirmOverwrite(const std::wstring &list) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(L'\n', start);
        if (end == std::wstring::npos)
            end = list.size();
        if (end > start)
            lines.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    CConfirmSaveDlg dialog(lines, CMainFrame::Get());
    return dialog.ShowModal() == wxID_OK;
}

RecordResult GuiDocument::RunRecordDialog(RecordOptions &options, File &file) {
    const GlobalOptions &global = settings_.options.Global;
    // The leading :: is needed: inside the class the plain name finds this method, which hides the
    // free function.
    return ::RunRecordDialog(options, file, global.InputDevice, global.OutputDevice, CMainFrame::Get());
}

bool GuiDocument::RunScanOptionsDialog() {
    ScanOptions &scan = settings_.options.Settings.Scan;
    COptionsDlg dialog(scan, CMainFrame::Get());
    if (dialog.ShowModal() != wxID_OK)
        return false;
    scan = dialog.GetOptions();
    scan.Save(false);
    return true;
}

// The request goes both ways: it gives the dialog its starting values and takes the result, but
// only after OK.
bool GuiDocument::RunBlockScanDialog(BlockScanRequest &request) {
    CBlockDlg dialog(request, CMainFrame::Get());
    if (dialog.ShowModal() != wxID_OK)
        return false;
    request = dialog.GetRequest();
    return true;
}

// DocumentSettings.

void GuiDocument::Load() {
    settings_.options.Load(*settings_.root);
}

bool GuiDocument::GetMergeAsTracks() {
    return settings_.options.Settings.Scan.MergeAsTracks;
}

// Saved at once, unlike the list filter, which SetListFilter only keeps in memory.
void GuiDocument::SetMergeAsTracks(bool asTracks) {
    settings_.options.Settings.Scan.MergeAsTracks = asTracks;
    settings_.options.Settings.Scan.Save(false);
}

int GuiDocument::GetExternalEncoderProfileValue() {
    // Starts at 0, so that is also the result if ReadInt leaves the value alone.
    int value = 0;
    settings_.stores.Settings->ReadInt(L"External Encoder", value, 0);
    return value;
}
