#pragma once
// How corrected tracks are written (group "Output" of each processing group): file type, folder,
// naming, the compression levels of the APE, Ogg and FLAC writers, the level operations applied before
// writing, and the nested groups for the external encoder ("External"), the recent naming rules
// ("Rules"), MP3 ("Mp3Settings") and resampling ("Resample").
#include "settings/EnumNameTable.h"
#include "settings/ExternalEncoder.h"
#include "settings/MostRecentlyUsedOptions.h"
#include "settings/Mp3Options.h"
#include "settings/Options.h"
#include "settings/OutputFileTypes.h"
#include "settings/ResampleOptions.h"

#include <string>

template <> const EnumNameTable<OutputFileType> &EnumNameTable<OutputFileType>::Get();

class OutputOptions : public Options {
public:
    OutputOptions();
    // Bound to the store, the nested groups to its sections; the owning group applies the defaults.
    explicit OutputOptions(std::shared_ptr<OptionsStore> store);
    OutputOptions(const OutputOptions &other);
    OutputOptions &operator=(const OutputOptions &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // The naming rule and its recent list only in a store that uses the primary keys: the batch
    // section of the registry neither reads nor writes them.
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Every member and nested group.
    bool operator==(const OutputOptions &other) const;
    bool operator!=(const OutputOptions &other) const { return !(*this == other); }

    // "." and the extension of the output: the chosen external encoder's when External is enabled,
    // else by FileType ("wav", "ape", "ogg", "flac", "mp3"); empty when there is none.
    std::wstring GetDotExtension() const;
    // The file-dialog name of FileType ("Wave Files", "Ape Files " ...); empty for any other type.
    std::wstring GetFileTypeName() const;

    // An AudioFileType code (OutputFileType).
    int FileType = static_cast<int>(OutputFileType::Wave);
    ExternalEncoder External;
    std::wstring OutputPath;
    // Name outputs exactly after their input files.
    bool Overwrite = false;
    // Put the track index into output names.
    bool AddIndex = false;
    MruRules Rules;
    std::wstring NamingRule;
    // Indexes into the compression dialog's lists.
    int ApeLevel = 2;
    int OggQuality = 5;
    int FlacLevel = 1;
    Mp3Options Mp3Settings;
    ResampleOptions Resample;
    bool Normalise = false;
    bool Scale = false;
    bool Trim = false;
    bool Balance = false;
    // dB, for Normalise or Scale.
    int Gain = -1;
};
