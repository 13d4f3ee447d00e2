/*
 * Carries out application-wide commands over three kinds of state: the document's Global options,
 * values in the registry, and the main frame, which serves as dialog parent. Commands that need
 * the Global options do nothing while there is no GuiDocument, whereas the splash switch lives in
 * the registry and works without one. Handlers that change options do so in place and then call
 * Save.
 */
#include "app/ApplicationCommands.h"
#include "foundation/PathHelpers.h"

#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/CDevicesDlg.h"
#include "app/dialogs/CTipDlg.h"
#include "app/playback/ApplicationAudio.h"
#include "platform/Registry.h"

#include <ctime>

#include <wx/filedlg.h>
#include <wx/stdpaths.h>
#include <wx/time.h>

namespace {
GlobalOptions *Global() {
    // Null while no GuiDocument exists, so callers test it before use. The pointer leads into the
    // document's own settings, so a write through it changes the live options.
    GuiDocument *doc = GuiDocument::Get();
    return doc ? &doc->GetAppSettings().options.Global : nullptr;
}
} // namespace

ApplicationCommands::ApplicationCommands(CMainFrame *frame) : frame_(frame) {}

AudioBackend &ApplicationCommands::GetAudioBackend() {
    return GetApplicationAudioBackend();
}

void ApplicationCommands::SetAudioBackend(AudioBackend *backend) {
    SetApplicationAudioBackend(backend);
}

std::filesystem::path ApplicationCommands::GetProgramFolder() {
    return ToFileSystemPath(wxStandardPaths::Get().GetExecutablePath().ToStdWstring()).parent_path();
}

std::wstring ApplicationCommands::GetVolumeControlCommand() {
    return kDefaultVolumeControl;
}

std::shared_ptr<platform::Registry> ApplicationCommands::GetRegistry() {
    return platform::Registry::GetDefault();
}

bool ApplicationCommands::IsAutoSaveOn() {
    return Global() && Global()->AutoSave;
}

bool ApplicationCommands::IsSplashScreenOn() {
    // An unset value counts as 1, so the splash screen is on until it is switched off.
    return GetRegistry()->GetInt(L"Settings", L"Splash", 1) != 0;
}

void ApplicationCommands::OnTipOfTheDay() {
    CTipDlg dialog(frame_, GetRegistry(), GetProgramFolder() / "tips.txt");
    dialog.ShowModal();
}

void ApplicationCommands::OnAutoSave() {
    GlobalOptions *global = Global();
    if (!global)
        return;
    global->AutoSave = !global->AutoSave;
    global->Save(false);
    // The first automatic save may follow three seconds later.
    if (global->AutoSave)
        frame_->SetLastAutoSave(int64_t(std::time(nullptr)) - 298);
}

bool ApplicationCommands::OnDevices() {
    GlobalOptions *global = Global();
    if (!global)
        return false;
    std::shared_ptr<platform::Registry> registry = GetRegistry();
    // The dialog works on its own fields, filled here from the options and the registry.
    CDevicesDlg dialog(frame_, GetAudioBackend(), GetVolumeControlCommand());
    dialog.recordDevice = global->InputDevice;
    dialog.playbackDevice = global->OutputDevice;
    // Devices are remembered by name as well, since their numbers change when cards come and go.
    dialog.recordDeviceName = registry->GetString(L"Settings", L"InputDeviceName", L"");
    dialog.playbackDeviceName = registry->GetString(L"Settings", L"OutputDeviceName", L"");
    dialog.volumeControl = global->Mixer;
    // Nothing has been stored up to this point, so leaving without OK keeps the old devices, names
    // and mixer.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    global->InputDevice = dialog.recordDevice;
    global->OutputDevice = dialog.playbackDevice;
    global->Mixer = dialog.volumeControl;
    global->Save(false);
    // The names are kept apart from the numbers, in the same two values that fill the dialog the
    // next time.
    registry->WriteString(L"Settings", L"InputDeviceName", dialog.recordDeviceName);
    registry->WriteString(L"Settings", L"OutputDeviceName", dialog.playbackDeviceName);
    return true;
}

void ApplicationCommands::OnSplashScreen() {
    std::shared_ptr<platform::Registry> registry = GetRegistry();
    // The default must match the one in IsSplashScreenOn: with 0 here, the first toggle of an
    // unset value would write 1 and the splash screen would stay on.
    const int splash = registry->GetInt(L"Settings", L"Splash", 1);
    registry->WriteInt(L"Settings", L"Splash", splash ? 0 : 1);
}

void ApplicationCommands::OnRestoreSession() {
    GuiDocument *doc = GuiDocument::Get();
    // The question comes before anything is discarded; a false answer ends the command before
    // DeleteContents runs.
    if (!doc || !doc->GetDoc().QuerySaveModified())
        return;
    doc->GetDoc().DeleteContents();
    wxFileDialog dialog(frame_, L"Restore Session", doc->GetCurrentFolder(), L"",
                        L"Session Files (*.ses;*.bak)|*.ses;*.bak|All Files (*.*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        doc->OpenPath(dialog.GetPath().ToStdWstring());
}

void ApplicationCommands::OnAbout() {
    CAboutDlg dialog(frame_);
    dialog.ShowModal();
}
