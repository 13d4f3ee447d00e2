#pragma once
// The application-wide commands: tip of the day, the auto-save switch, sound devices, the splash
// switch, restoring a session and the about box. Bound on the main frame, so wx finds them after the
// document and before the frame's catch-all that disables what nothing handles.
#include <filesystem>
#include <memory>
#include <string>

#include <wx/event.h>

class AudioBackend;
class CMainFrame;

namespace platform {
class Registry;
}

class ApplicationCommands {
public:
    explicit ApplicationCommands(CMainFrame *frame);

    // The sound cards the program uses (PortAudio unless a test put another in).
    static AudioBackend &GetAudioBackend();
    static void SetAudioBackend(AudioBackend *backend);
    // The folder of the program file (tips.txt lies there).
    static std::filesystem::path GetProgramFolder();
    // The default of the alternative record volume control.
    static std::wstring GetVolumeControlCommand();
    // The registry the profile values live in.
    static std::shared_ptr<platform::Registry> GetRegistry();

    void OnTipOfTheDay();
    void OnAutoSave();
    // Runs the devices dialog; true on OK (the choices are stored and saved).
    bool OnDevices();
    void OnSplashScreen();
    void OnRestoreSession();
    void OnAbout();

private:
    void OnCommand(wxCommandEvent &event);
    void OnUpdate(wxUpdateUIEvent &event);

    CMainFrame *frame_;
};
