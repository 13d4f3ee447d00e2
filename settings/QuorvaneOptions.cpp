#include "settings/QuorvaneOptions.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "platform/AtomicFile.h"
#include "settings/LegacySettingsFile.h"
#include "settings/OptionsStoreJson.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

namespace {

const wchar_t *const kGlobal = L"Global";
const wchar_t *const kTrack = L"Track";
const wchar_t *const kRecording = L"Recording";
const wchar_t *const kFilters = L"Filters";
const wchar_t *const kSettings = L"Settings";
const wchar_t *const kBatch = L"Batch";
const wchar_t *const kEncoders = L"Encoders";
const wchar_t *const kMruEncoderParameters = L"MruEncoderParameters";
const wchar_t *const kView = L"View";
const wchar_t *const kWebImport = L"WebImport";

// A file that could not be opened: the reason comes with it so that the user can act on it.
class SettingsFileOpenError {
public:
    explicit SettingsFileOpenError(std::wstring reason) : reason_(std::move(reason)) {}
    const std::wstring &GetReason() const { return reason_; }

private:
    std::wstring reason_;
};

// A file that parses but holds no settings: loading it would only reset every setting to its default.
class SettingsFileEmptyError {};

// True when the document holds at least one settings group with a value. A document of another kind
// (an array, a number) is left to the groups, which name what they found.
bool HasAnyGroup(const nlohmann::json &document) {
    if (document.is_null())
        return false;
    if (!document.is_object())
        return true;
    for (const wchar_t *group : {kGlobal, kTrack, kRecording, kFilters, kSettings, kBatch, kEncoders,
                                 kMruEncoderParameters, kView, kWebImport}) {
        auto it = document.find(codepage::ToUtf8(group));
        if (it != document.end() && !it->is_null())
            return true;
    }
    return false;
}

// The extension as the settings commands see it: everything after the last '.', empty without one.
std::wstring GetSettingsFileExtension(const std::wstring &path) {
    size_t dot = path.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
}

void ShowLoadFailure(const std::wstring &path, const std::wstring &reason) {
    ShowMessageBox(Format(L"Failed to load settings from %s\n%s", path, reason), MB_OK | MB_ICONERROR);
}

} // namespace

const OptionsSettingList &QuorvaneOptions::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"ConfigPath", L"ConfigPath", L"", std::wstring()},
    };
    static const OptionsSettingList list(settings);
    return list;
}

QuorvaneOptions::QuorvaneOptions()
    : Options(&GetSettingsList()), Settings(&Filters), Batch(&Filters), MruEncoderParameters() {
    Settings.SetLinkedOptions(&Batch);
    Batch.SetLinkedOptions(&Settings);
    SetDefaults();
}

QuorvaneOptions::QuorvaneOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), store), Global(store->GetSection(kGlobal)),
      Track(store->GetSection(kTrack)), Recording(store->GetSection(kRecording)),
      Filters(store->GetSection(kFilters)), Settings(&Filters, store->GetSection(kSettings)),
      Batch(&Filters, store->GetSection(kBatch)), Encoders(store->GetSection(kEncoders)),
      MruEncoderParameters(store->GetSection(kMruEncoderParameters)), View(store->GetSection(kView)),
      WebImport(store->GetSection(kWebImport)) {
    Settings.SetLinkedOptions(&Batch);
    Batch.SetLinkedOptions(&Settings);
}

void QuorvaneOptions::SetDefaults() {
    Global.SetDefaults();
    Track.SetDefaults();
    Recording.SetDefaults();
    Filters.SetDefaults();
    Settings.SetDefaults();
    Batch.SetDefaults();
    Encoders.SetDefaults();
    WebImport.SetDefaults();
}

void QuorvaneOptions::Load(OptionsStore &store) {
    Global.Load(*store.GetSection(kGlobal));
    Track.Load(*store.GetSection(kTrack));
    Recording.Load(*store.GetSection(kRecording));
    Filters.Load(*store.GetSection(kFilters));
    Settings.Load(*store.GetSection(kSettings));
    Batch.Load(*store.GetSection(kBatch));
    Encoders.Load(*store.GetSection(kEncoders));
    MruEncoderParameters.Load(*store.GetSection(kMruEncoderParameters));
    View.Load(*store.GetSection(kView));
    WebImport.Load(*store.GetSection(kWebImport));
}

void QuorvaneOptions::Save(OptionsStore &store, bool force) {
    Global.Save(*store.GetSection(kGlobal), force);
    Track.Save(*store.GetSection(kTrack), force);
    Recording.Save(*store.GetSection(kRecording), force);
    Filters.Save(*store.GetSection(kFilters), force);
    Settings.Save(*store.GetSection(kSettings), force);
    Batch.Save(*store.GetSection(kBatch), force);
    Encoders.Save(*store.GetSection(kEncoders), force);
    MruEncoderParameters.Save(*store.GetSection(kMruEncoderParameters), force);
    View.Save(*store.GetSection(kView), force);
    WebImport.Save(*store.GetSection(kWebImport), force);
}

std::wstring QuorvaneOptions::GetConfigPath() const {
    return ConfigPath.empty() ? GetSystemFolder(2) : ConfigPath;
}

std::wstring QuorvaneOptions::GetConfigFolder() const {
    const auto isFolder = [](const std::wstring &path) {
        std::error_code ec;
        return !path.empty() && std::filesystem::is_directory(ToFileSystemPath(path), ec);
    };
    if (isFolder(ConfigPath))
        return ConfigPath;
    const std::wstring folder = GetPathFolder(ConfigPath);
    return isFolder(folder) ? folder : GetSystemFolder(2);
}

bool QuorvaneOptions::SaveSettingsFile(const std::wstring &path) {
    ConfigPath = path;
    OptionsStoreJson document;
    Save(document, true);
    std::wstring error;
    if (platform::WriteFileAtomically(ToFileSystemPath(path), document.GetText(), 0666, &error))
        return true;
    ShowMessageBox(Format(L"Failed to save settings to %s\n%s", path, error), MB_OK | MB_ICONERROR);
    return false;
}

bool QuorvaneOptions::LoadSettingsFile(const std::wstring &path, OptionsStore &store) {
    // Every failure is told here: the exceptions of the JSON library and of archives must not reach
    // the command handlers, which know nothing of them.
    try {
        if (GetSettingsFileExtension(path) == L"config")
            LoadLegacySettingsFile(path, store);
        else
            LoadJsonSettingsFile(path, store);
    } catch (const SettingsFileOpenError &e) {
        ShowMessageBox(Format(L"can't open file %s\n%s", path, e.GetReason()), MB_OK | MB_ICONERROR);
        return false;
    } catch (const SettingsFileEmptyError &) {
        ShowLoadFailure(path, L"The file holds no settings.");
        return false;
    } catch (const Exception &e) {
        ShowLoadFailure(path, GetExceptionText(e));
        return false;
    } catch (const nlohmann::json::exception &e) {
        ShowLoadFailure(path, codepage::FromUtf8(e.what()));
        return false;
    }
    ConfigPath = path;
    return true;
}

void QuorvaneOptions::LoadJsonSettingsFile(const std::wstring &path, OptionsStore &store) {
    std::string text;
    std::wstring error;
    if (!platform::ReadWholeFile(ToFileSystemPath(path), text, &error))
        throw SettingsFileOpenError(error);
    OptionsStoreJson document;
    document.Parse(text);
    if (!HasAnyGroup(document.GetNode()))
        throw SettingsFileEmptyError();

    // Loaded into a scratch root first: a value of the wrong type half-way through must leave the
    // groups and the store as they were.
    QuorvaneOptions loaded;
    loaded.Load(document);
    {
        OptionsStore::UpdateScope scope(store);
        loaded.SaveLoadedFile(store);
        if (!scope.Close())
            ShowMessageBox(
                Format(L"The settings of %s are in use but could not be stored for the next run.", path),
                MB_OK | MB_ICONWARNING);
    }
    // Through the store, so that the groups hold exactly what the next run will read.
    Load(store);
}

void QuorvaneOptions::SaveLoadedFile(OptionsStore &store) {
    // In the registry "Settings" and "Batch" share every value that has no batch key. The interactive
    // group goes last, so that those keys hold what the file's "Settings" section says even when its
    // "Batch" section is missing (and gives the defaults). Otherwise the order is the members'.
    Global.Save(*store.GetSection(kGlobal), true);
    Track.Save(*store.GetSection(kTrack), true);
    Recording.Save(*store.GetSection(kRecording), true);
    Filters.Save(*store.GetSection(kFilters), true);
    Batch.Save(*store.GetSection(kBatch), true);
    Settings.Save(*store.GetSection(kSettings), true);
    Encoders.Save(*store.GetSection(kEncoders), true);
    MruEncoderParameters.Save(*store.GetSection(kMruEncoderParameters), true);
    View.Save(*store.GetSection(kView), true);
    WebImport.Save(*store.GetSection(kWebImport), true);
}

void QuorvaneOptions::LoadLegacySettingsFile(const std::wstring &path, OptionsStore &store) {
    LegacySettingsFile file;
    try {
        file.Read(path);
    } catch (const FileException &e) {
        // As the older program did, the file is still remembered as the place to look next time.
        ConfigPath = path;
        throw SettingsFileOpenError(GetExceptionText(e));
    }
    {
        OptionsStore::UpdateScope scope(store);
        file.Apply(*store.GetSection(kSettings));
        if (!scope.Close())
            ShowMessageBox(
                Format(L"The settings of %s are in use but could not be stored for the next run.", path),
                MB_OK | MB_ICONWARNING);
    }
    Load(store);
}

SettingsStores::SettingsStores(std::shared_ptr<OptionsStore> root)
    : Root(root), Settings(root->GetSection(L"Settings")), Batch(root->GetSection(L"Batch")),
      Filters(root->GetSection(L"Filters")) {}
