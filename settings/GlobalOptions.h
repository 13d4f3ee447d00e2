#pragma once
// The program-wide paths and switches (group "Global"), and the folder rules every subsystem uses:
// the system folders, the folder and file for a source's temporary working copy, and the default
// folder of the external encoders.
#include "settings/Options.h"

#include <string>

// How the folder for temporary working files is chosen (the ids of its three radio buttons).
enum class TempFolderMode : int { SystemTemp = 1135, User = 1142, Working = 1136 };
template <> const EnumNameTable<TempFolderMode> &EnumNameTable<TempFolderMode>::Get();

class GlobalOptions : public Options {
public:
    GlobalOptions();
    explicit GlobalOptions(std::shared_ptr<OptionsStore> store);
    GlobalOptions(const GlobalOptions &other);
    GlobalOptions &operator=(const GlobalOptions &other);

    static const OptionsSettingList &GetSettingsList();

    // The declared defaults, then the computed encoder folder.
    void SetDefaults() override;
    // An empty encoder folder read becomes the default encoder folder.
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const GlobalOptions &other) const;
    bool operator!=(const GlobalOptions &other) const { return !(*this == other); }

    // The folder for temporary working files of a source file: by TempMode the system's temporary
    // folder (a private folder of ours inside it), TempPath when that is an existing folder (else as
    // the system's), or the source's own folder.
    std::wstring GetTempFolder(const std::wstring &sourcePath) const;
    // The working copy of a source: its file name in GetTempFolder with the extension "~.wav"
    // ("/music/side a.flac" gives ".../side a.~.wav").
    std::wstring GetTempFilePath(const std::wstring &sourcePath) const;

    std::wstring PathName;
    std::wstring EncoderPath;
    std::wstring TempPath;
    TempFolderMode TempMode = TempFolderMode::SystemTemp;
    std::wstring RecordPath;
    bool AutoSave = false;
    int InputDevice = -1;
    int OutputDevice = -1;
    std::wstring Mixer;
};

// 0 the system's temporary folder, 1 the program's own file, 2 the user's documents folder; anything
// else, or a folder that cannot be found, an empty text.
std::wstring GetSystemFolder(int type);
// "Encoders" at the root of the program's file system path.
std::wstring GetDefaultEncoderFolder();
