#pragma once
// The application-wide commands: tip of the day, the auto-save switch, sound devices, the splash
// switch, restoring a session and the about box (the command table names them).
#include <filesystem>
#include <memory>
#include <string>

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

    // The check marks of "AutoSave" and "Splash Screen".
    static bool IsAutoSaveOn();
    static bool IsSplashScreenOn();

    void OnTipOfTheDay();
    void OnAutoSave();
    // Runs the devices dialog; true on OK (the choices are stored and saved).
    bool OnDevices();
    void OnSplashScreen();
    void OnRestoreSession();
    void OnAbout();

private:
    CMainFrame *frame_;
};
