// The GUI side of the session, path and encoder commands: their file dialogs, the unsaved-corrections
// question, the status dialog, the set-up dialogs over the application's settings, and the album
// import that ends a scan.
#include "app/GuiDocument.h"

#include "app/CMainFrame.h"
#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/AskSavePath.h"
#include "app/dialogs/CCompressDlg.h"
#include "app/dialogs/CEncodersDlg.h"
#include "app/dialogs/CSaveModifiedDlg.h"
#include "app/dialogs/CStatusDlg.h"
#include "app/dialogs/CTempDirDlg.h"
#include "app/progress/StatusBarProgress.h"
#include "app/views/IdleMessage.h"
#include "foundation/PathHelpers.h"

#include <filesystem>

#include <wx/filedlg.h>

namespace {
// Puts the questions of the session, path and encoder commands to the user and carries the answers
// back to the document or the application's settings. The path questions return false on cancel,
// and the file dialogs run here write their out-parameter only after OK. Most set-up dialogs
// follow the same pattern, with settings taken over after OK, while the encoders dialog is run
// without a look at its result. The dialogs mostly sit over the main frame, and work that shows
// progress in the status bar ends by restoring the idle message.
const wchar_t *const kSessionFilter = L"Session Files (*.ses)|*.ses";
}

int GuiDocument::AskSaveModified() {
    CSaveModifiedDlg dialog(CMainFrame::Get());
    return dialog.Ask();
}

bool GuiDocument::AskLocateWaveFile(const std::wstring &stored, std::wstring &chosen) {
    // The stored name is offered as the default file name, in the current folder. The filter lists
    // both letter cases because pattern matching is case-sensitive on some platforms, where *.wav
    // alone would hide a file ending in .WAV.
    wxFileDialog dialog(
        CMainFrame::Get(), L"Wave File not Found in Original Location... Locate File to Proceed",
        GetCurrentFolder(), stored,
        L"Audio Files (*.wav;*.flac;*.ape;*.mp3)|*.wav;*.WAV;*.flac;*.FLAC;*.ape;*.APE;*.mp3;*.MP3|"
        L"All Files (*.*)|*",
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    chosen = dialog.GetPath().ToStdWstring();
    return true;
}

bool GuiDocument::AskSessionPath(const std::wstring &proposed, std::wstring &path) {
    // The proposal is split into the dialog's folder and name: /music/side1.ses opens in /music
    // with side1.ses filled in. A bare file name gives an empty folder.
    const std::filesystem::path offer = ToFileSystemPath(proposed);
    return AskSavePath(CMainFrame::Get(), L"Save Session As", FromFileSystemPath(offer.parent_path()),
                       FromFileSystemPath(offer.filename()), kSessionFilter, L".ses", path);
}

bool GuiDocument::AskSessionPropertiesPath(std::wstring &path) {
    wxFileDialog dialog(CMainFrame::Get(), L"Read Session File Properties", GetCurrentFolder(), L"",
                        kSessionFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath().ToStdWstring();
    return true;
}

void GuiDocument::ShowStatus(const std::wstring &text, const std::wstring &caption) {
    CStatusDlg dialog(text, caption, CMainFrame::Get());
    dialog.ShowModal();
}

bool GuiDocument::ImportAlbumAfterScan(AlbumInfo &album, CTrackArray &tracks, bool allowSearch,
                                       const std::wstring &recordingPath) {
    // The check comes before GetAlbumLookup, so an unattended run does not even create the lookup.
    // False reports that nothing was imported.
    if (unattended_)
        return false;
    return GetAlbumLookup().ImportAfterScan(album, tracks, allowSearch, CMainFrame::Get(), recordingPath);
}

int GuiDocument::GetVerticalScale() const {
    CMainFrame *frame = CMainFrame::Get();
    return frame ? frame->GetVerticalScaleIndex() : 0;
}

void GuiDocument::SetVerticalScale(int step) {
    if (CMainFrame *frame = CMainFrame::Get())
        frame->SetVerticalScaleIndex(step);
}

void GuiDocument::OnPaths() {
    QuorvaneOptions &options = settings_.options;
    CTempDirDlg dialog(static_cast<int>(options.Global.TempMode), options.Global.TempPath,
                       options.Settings.Output.OutputPath, CMainFrame::Get());
    if (dialog.ShowModal() != wxID_OK)
        return;
    const TempDirChoice &choice = dialog.GetChoice();
    options.Global.TempMode = static_cast<TempFolderMode>(choice.GetTempMode());
    // The path is taken over only when the user's own folder was chosen. Choosing another mode
    // keeps the earlier TempPath, so it is still there when the user switches back.
    if (choice.GetTempMode() == TempDirChoice::UserTemp)
        options.Global.TempPath = choice.GetShownTempPath();
    options.Settings.Output.OutputPath = choice.GetOutputPath();
    // Two option groups were changed, the global and the output ones, so both are saved.
    options.Global.Save(false);
    options.Settings.Output.Save(false);
}

void GuiDocument::OnExternalEncoders() {
    QuorvaneOptions &options = settings_.options;
    CEncodersDlg dialog(options.Global, options.Encoders, options.MruEncoderParameters, CMainFrame::Get());
    // Both pointers are set before the dialog runs. They point into this document and its
    // settings, which outlive the modal dialog.
    dialog.document = &core_;
    dialog.inUse = &options.Settings.Output.External;
    dialog.ShowModal();
}

// The caller's output is replaced only after OK, so a cancel leaves it as it was. The parent is
// passed in because this dialog opens over another one, not over the main window.
bool GuiDocument::ConfigureOutput(wxWindow *parent, ExternalEncoders &encoders, OutputOptions &output) {
    CCompressDlg dialog(encoders, settings_.options.MruEncoderParameters, output, parent);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    output = dialog.GetOutput();
    return true;
}

void GuiDocument::FindCommandLineEncoders() {
    auto progress = std::make_unique<StatusBarProgress>(L"Searching for command-line encoders");
    core_.FindCommandLineEncoders(settings_.options.Encoders, settings_.options.Global.EncoderPath,
                                  progress.get());
    // The progress must be gone before the notice, so that the idle message is the last text
    // written to the status bar. The notice travels as a view hint to GuiView, which puts it in
    // the message pane.
    progress.reset();
    Notify(change::StatusText{change::StatusKind::Message, kIdleMessage});
}

void GuiDocument::OnLoadSettings() {
    QuorvaneOptions &options = settings_.options;
    wxFileDialog dialog(CMainFrame::Get(), L"Load Settings", options.GetConfigFolder(), L"",
                        L"Config files (*.config)|*.config|Json files (*.json)|*.json",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        options.LoadSettingsFile(dialog.GetPath().ToStdWstring(), *settings_.root);
    // Whatever happened, the document takes its copies again and the views show them.
    core_.ReloadSettings();
}

void GuiDocument::OnSaveSettings() {
    QuorvaneOptions &options = settings_.options;
    std::wstring path;
    // The path is filled in by the question and used only when it returns true, so a cancel writes
    // no file.
    if (AskSavePath(CMainFrame::Get(), L"Save Settings", options.GetConfigFolder(), L"",
                    L"Json files (*.json)|*.json", L".json", path))
        options.SaveSettingsFile(path);
}
