/*
 * Holds the program-wide paths, devices and switches, and works out the folders derived from them.
 * The settings list supplies names and declared defaults to SetDefaults, Load and Save; the
 * encoder folder is the exception, as its real default is computed from the program's path.
 * GetTempFilePath builds on GetTempFolder, which looks at TempMode and TempPath at each call, so a
 * changed setting applies to the next path asked for.
 */
#include "settings/GlobalOptions.h"

#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "platform/SystemFolders.h"

// The rows repeat the enumerators' numbers by hand, and these are not consecutive: User is 1142,
// between 1135 and 1136 in the table.
template <> const EnumNameTable<TempFolderMode> &EnumNameTable<TempFolderMode>::Get() {
    static const EnumNameTable table{{1135, "SystemTemp"}, {1142, "User"}, {1136, "Working"}};
    return table;
}

namespace {

// The path's narrow text is taken as UTF-8, so names outside ASCII depend on that encoding.
std::wstring ToWide(const std::filesystem::path &path) {
    return codepage::FromUtf8(path.string());
}

// Working files never go straight into the shared temporary folder, where others could have placed
// a file or link under the name we are about to use.
std::wstring GetPrivateTempFolder() {
    std::filesystem::path folder = platform::GetPrivateTempFolder();
    return folder.empty() ? GetSystemFolder(0) : ToWide(folder);
}

// The folder of a file: "." for a bare name and "/" for a file at the root, where cutting at the last
// "/" would give the name itself or nothing.
std::wstring GetFolderOf(const std::wstring &path) {
    // Only the position matters: "side.flac" has no separator and gives a negative index,
    // "/side.flac" gives 0, and "/music/side.flac" gives 6 and goes on to the ordinary cut.
    int slash = FindLastBackslash(path);
    if (slash < 0)
        return L".";
    if (slash == 0)
        return L"/";
    return GetPathFolder(path);
}

} // namespace

std::wstring GetSystemFolder(int type) {
    switch (type) {
    case 0:
        return ToWide(platform::GetSystemTempFolder());
    case 1:
        return ToWide(platform::GetProgramPath());
    case 2:
        return ToWide(platform::GetDocumentsFolder());
    default:
        return std::wstring();
    }
}

// System folder type 1 is the program's file, not a folder, so its root is taken before "Encoders"
// is joined on.
std::wstring GetDefaultEncoderFolder() {
    return JoinPath(GetPathRoot(GetSystemFolder(1)), L"Encoders");
}

// EncoderPath is declared empty because its default is known only at run time; SetDefaults and
// Load fill it in.
const OptionsSettingList &GlobalOptions::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"PathName", L"PathName", L"", L""},
        {L"EncoderPath", L"Encoder Path", L"", L""},
        {L"TempPath", L"Temp Path", L"", L""},
        {L"TempMode", L"Temp Mode", L"", TempFolderMode::SystemTemp},
        {L"RecordPath", L"RecordPath", L"", L""},
        {L"AutoSave", L"AutoSave", L"", false},
        {L"InputDevice", L"InputDevice", L"", -1},
        {L"OutputDevice", L"OutputDevice", L"", -1},
        {L"Mixer", L"VolControl", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

GlobalOptions::GlobalOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

GlobalOptions::GlobalOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {
    SetDefaults();
}

// The base is built with the settings list alone, and the assignment then copies the nine
// settings.
GlobalOptions::GlobalOptions(const GlobalOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

GlobalOptions &GlobalOptions::operator=(const GlobalOptions &other) {
    Options::operator=(other);
    PathName = other.PathName;
    EncoderPath = other.EncoderPath;
    TempPath = other.TempPath;
    TempMode = other.TempMode;
    RecordPath = other.RecordPath;
    AutoSave = other.AutoSave;
    InputDevice = other.InputDevice;
    OutputDevice = other.OutputDevice;
    Mixer = other.Mixer;
    return *this;
}

void GlobalOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetStringDefault(L"PathName", PathName);
    list.GetStringDefault(L"EncoderPath", EncoderPath);
    list.GetStringDefault(L"TempPath", TempPath);
    list.GetEnumDefault(L"TempMode", TempMode);
    list.GetStringDefault(L"RecordPath", RecordPath);
    list.GetBoolDefault(L"AutoSave", AutoSave);
    list.GetIntDefault(L"InputDevice", InputDevice);
    list.GetIntDefault(L"OutputDevice", OutputDevice);
    list.GetStringDefault(L"Mixer", Mixer);
    // This has to follow the list's defaults, since the declared empty text would otherwise
    // overwrite the computed folder.
    EncoderPath = GetDefaultEncoderFolder();
}

void GlobalOptions::Load(OptionsStore &store) {
    LoadString(store, L"PathName", PathName);
    LoadString(store, L"TempPath", TempPath);
    LoadEnum(store, L"TempMode", TempMode);
    LoadString(store, L"RecordPath", RecordPath);
    LoadString(store, L"EncoderPath", EncoderPath);
    LoadBool(store, L"AutoSave", AutoSave);
    LoadInt(store, L"InputDevice", InputDevice);
    LoadInt(store, L"OutputDevice", OutputDevice);
    LoadString(store, L"Mixer", Mixer);
    // The check comes after the read, so it also replaces an empty text that was stored
    // explicitly.
    if (EncoderPath.empty())
        EncoderPath = GetDefaultEncoderFolder();
}

// The force argument is ignored: this group has no switch like FilterOptions::SaveSettings, so the
// current values are written at every call.
void GlobalOptions::Save(OptionsStore &store, bool) {
    SaveString(store, L"PathName", PathName);
    SaveString(store, L"TempPath", TempPath);
    SaveEnum(store, L"TempMode", TempMode);
    SaveString(store, L"RecordPath", RecordPath);
    SaveString(store, L"EncoderPath", EncoderPath);
    SaveBool(store, L"AutoSave", AutoSave);
    SaveInt(store, L"InputDevice", InputDevice);
    SaveInt(store, L"OutputDevice", OutputDevice);
    SaveString(store, L"Mixer", Mixer);
}

bool GlobalOptions::operator==(const GlobalOptions &other) const {
    return PathName == other.PathName && EncoderPath == other.EncoderPath && TempPath == other.TempPath &&
           TempMode == other.TempMode && RecordPath == other.RecordPath && AutoSave == other.AutoSave &&
           InputDevice == other.InputDevice && OutputDevice == other.OutputDevice && Mixer == other.Mixer;
}

std::wstring GlobalOptions::GetTempFolder(const std::wstring &sourcePath) const {
    switch (TempMode) {
    case TempFolderMode::SystemTemp:
        return GetPrivateTempFolder();
    case TempFolderMode::User:
        // The folder is tested at each call, so a TempPath that has disappeared since it was
        // chosen leads to the fallback without changing the setting.
        return IsDirectory(TempPath) ? TempPath : GetPrivateTempFolder();
    // Working ends up here, and so does any number that matches no enumerator.
    default:
        return GetFolderOf(sourcePath);
    }
}

std::wstring GlobalOptions::GetTempFilePath(const std::wstring &sourcePath) const {
    // The extension is cut from the file name alone: a "." in a folder name must not cut the path.
    std::wstring name = GetPathFileName(sourcePath);
    // Only the last extension goes: "side.a.flac" becomes "side.a.~.wav". A dot at position 0 is
    // part of the name, so ".side" gives ".side.~.wav". The test for npos is needed because npos
    // is also greater than 0, and resizing to it would throw.
    auto dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    return JoinPath(GetTempFolder(sourcePath), name + L".~.wav");
}
