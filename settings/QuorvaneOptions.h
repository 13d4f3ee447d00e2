#pragma once
// The root of all settings: one object holding every settings group, built over the root registry
// store at start-up, and the two settings-file commands ("Save Settings..." writes every group into a
// JSON file, "Load Settings..." reads such a file or an older archive-format ".config" file).
#include "settings/ExternalEncoders.h"
#include "settings/GlobalOptions.h"
#include "settings/MostRecentlyUsedOptions.h"
#include "settings/Options.h"
#include "settings/ProcessingOptions.h"
#include "settings/RecordOptions.h"
#include "settings/SavedFilters.h"
#include "settings/TrackOptions.h"
#include "settings/ViewOptions.h"
#include "settings/WebImportOptions.h"

#include <memory>
#include <string>

class QuorvaneOptions : public Options {
public:
    // Every group at its defaults, without a store.
    QuorvaneOptions();
    // Every group over its section of the store, at its defaults (nothing is loaded yet), and
    // "Settings" and "Batch" linked to each other.
    explicit QuorvaneOptions(std::shared_ptr<OptionsStore> store);
    // The groups point at one another (the shared saved filters, the link): never copied or moved.
    QuorvaneOptions(const QuorvaneOptions &) = delete;
    QuorvaneOptions &operator=(const QuorvaneOptions &) = delete;

    static const OptionsSettingList &GetSettingsList();

    // Every group but View and MruEncoderParameters; ConfigPath stays.
    void SetDefaults() override;
    // Each group from its section, in member order; ConfigPath is neither read nor written.
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // ConfigPath, or the user's documents folder when it is empty.
    std::wstring GetConfigPath() const;
    // The folder the settings-file dialogs start in: the folder of the file ConfigPath names (it
    // holds a file's path after a load or save), ConfigPath itself when it names a folder, else the
    // user's documents folder.
    std::wstring GetConfigFolder() const;

    // "Save Settings...": every group (forced) into a JSON file at path; ConfigPath := path. False,
    // after a message box saying why, when the file could not be written.
    bool SaveSettingsFile(const std::wstring &path);

    // "Load Settings...": reads the file at path into the store (the root registry store) and then
    // every group from the store, so that what was loaded takes effect and survives the reload that
    // follows. A path whose extension (after its last '.') is exactly "config" is read as a legacy
    // archive file, whose texts and numbers go into the store's "Settings" section; anything else as
    // a JSON settings file, every group of which is written to the store (forced). A missing section
    // or member gives the defaults.
    //
    // A file that cannot be opened, does not parse, holds a value of the wrong type or is a damaged
    // archive changes neither the store nor any group: a message box says why and the result is
    // false. ConfigPath := path on success, and also when a legacy file could not be opened.
    bool LoadSettingsFile(const std::wstring &path, OptionsStore &store);

    // Only the path of the last settings file loaded or saved; never stored.
    std::wstring ConfigPath;
    GlobalOptions Global;
    TrackOptions Track;
    RecordOptions Recording;
    SavedFilters Filters;
    ProcessingOptions Settings;
    ProcessingOptions Batch;
    ExternalEncoders Encoders;
    ::MruEncoderParameters MruEncoderParameters;
    ViewOptions View;
    WebImportOptions WebImport;

private:
    // The two branches of LoadSettingsFile; they raise what they meet.
    void LoadJsonSettingsFile(const std::wstring &path, OptionsStore &store);
    void LoadLegacySettingsFile(const std::wstring &path, OptionsStore &store);
    // Every group into the store (forced), "Settings" after "Batch".
    void SaveLoadedFile(OptionsStore &store);
};

// The application's store references: the root registry store and its sections "Settings", "Batch"
// and "Filters".
struct SettingsStores {
    explicit SettingsStores(std::shared_ptr<OptionsStore> root);

    std::shared_ptr<OptionsStore> Root;
    std::shared_ptr<OptionsStore> Settings;
    std::shared_ptr<OptionsStore> Batch;
    std::shared_ptr<OptionsStore> Filters;
};
