/*
 * Holds the output settings: file type, path, compression levels, processing switches and four
 * nested groups. The static settings list ties each setting's name to its keys and default, and
 * SetDefaults, Load and Save look settings up there by that name. Nested groups do the same work
 * in their own section of the store. The copy, comparison, default, load and save methods each
 * spell out the fields, so a new setting has to be added to all of them as well as to the list.
 */
#include "settings/OutputOptions.h"

template <> const EnumNameTable<OutputFileType> &EnumNameTable<OutputFileType>::Get() {
    // Built once, on first use, from the output type rows, so a new row brings its name with it.
    // The row for Flac, for example, pairs 1243 with "Flac".
    static const EnumNameTable table([] {
        std::vector<EnumNameTable<OutputFileType>::Entry> entries;
        for (const OutputFileTypeRow &row : GetOutputFileTypes())
            entries.emplace_back(row.Code(), row.name);
        return entries;
    }());
    return table;
}

namespace {

// The store constructor, Load and Save must use the same section names. In a JSON document they
// are member names, so changing one makes the group saved under the old name unreachable; a
// registry section store ignores them.
const wchar_t *const kExternalSection = L"External";
const wchar_t *const kRulesSection = L"Rules";
const wchar_t *const kMp3Section = L"Mp3Settings";
const wchar_t *const kResampleSection = L"Resample";

} // namespace

// The first text of a row is the lookup name used by the methods below, and the next two are the
// primary and the batch key. Changing a key cuts the setting off from values already stored.
const OptionsSettingList &OutputOptions::GetSettingsList() {
    // Normalise, Scale, Gain, Balance and Trim are numbers in existing profiles; the switches among
    // them are read and written as switches all the same.
    static const OptionsSetting settings[] = {
        {L"FileType", L"File Type", L"Batch File Type", OutputFileType::Wave},
        {L"OutputPath", L"Output Path", L"Batch DefaultPath", L""},
        {L"Overwrite", L"Overwrite", L"Batch OverWrite", false},
        {L"AddIndex", L"UseIndex", L"Batch UseIndex", false},
        {L"NamingRule", L"NamingRule", L"", L""},
        {L"ApeLevel", L"Ape Level", L"", 2},
        {L"OggQuality", L"Ogg Quality", L"", 5},
        {L"FlacLevel", L"Flac Level", L"", 1},
        {L"Normalise", L"Normalise", L"Batch Normalise", 0},
        {L"Scale", L"Scale", L"Batch Scale", 0},
        {L"Gain", L"NormGain", L"Batch Gain", -1},
        {L"Balance", L"Balance", L"Batch Balance", 0},
        {L"Trim", L"Trim", L"Batch Trim", 0},
    };
    // Both objects are static because the constructors hand the list's address to the Options
    // base, which needs it beyond this call.
    static const OptionsSettingList list(settings);
    return list;
}

OutputOptions::OutputOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

// The store must not be null: it is used here to fetch the sections. It is copied rather than
// moved into the base, since the group initialisers that run afterwards still need it.
OutputOptions::OutputOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), store), External(store->GetSection(kExternalSection)),
      Rules(store->GetSection(kRulesSection)), Mp3Settings(store->GetSection(kMp3Section)),
      Resample(store->GetSection(kResampleSection)) {}

// Starts from the settings list alone and leaves the values to the assignment, so a field left out
// there would be missing from copies too.
OutputOptions::OutputOptions(const OutputOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

OutputOptions &OutputOptions::operator=(const OutputOptions &other) {
    Options::operator=(other);
    FileType = other.FileType;
    External.CopyFrom(other.External);
    OutputPath = other.OutputPath;
    Overwrite = other.Overwrite;
    AddIndex = other.AddIndex;
    Rules = other.Rules;
    NamingRule = other.NamingRule;
    ApeLevel = other.ApeLevel;
    OggQuality = other.OggQuality;
    FlacLevel = other.FlacLevel;
    Mp3Settings = other.Mp3Settings;
    Resample = other.Resample;
    Normalise = other.Normalise;
    Scale = other.Scale;
    Trim = other.Trim;
    Balance = other.Balance;
    Gain = other.Gain;
    return *this;
}

void OutputOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    // Fetched as an int although the list declares an enumeration value, because the field is a
    // plain int; Wave stands for 1239.
    list.GetIntDefault(L"FileType", FileType);
    External.SetDefaults();
    list.GetStringDefault(L"OutputPath", OutputPath);
    list.GetBoolDefault(L"Overwrite", Overwrite);
    list.GetBoolDefault(L"AddIndex", AddIndex);
    Rules.SetDefaults();
    list.GetStringDefault(L"NamingRule", NamingRule);
    list.GetIntDefault(L"ApeLevel", ApeLevel);
    list.GetIntDefault(L"OggQuality", OggQuality);
    list.GetIntDefault(L"FlacLevel", FlacLevel);
    Mp3Settings.SetDefaults();
    // Declared as the number 0 in the list but fetched as a switch, as are Scale, Balance and
    // Trim. Gain is a real number and stays an int.
    list.GetBoolDefault(L"Normalise", Normalise);
    list.GetBoolDefault(L"Scale", Scale);
    list.GetBoolDefault(L"Balance", Balance);
    list.GetBoolDefault(L"Trim", Trim);
    list.GetIntDefault(L"Gain", Gain);
    Resample.SetDefaults();
}

void OutputOptions::Load(OptionsStore &store) {
    // LoadEnum needs the enumeration type to find the name table, so the int field passes through
    // a typed local and back.
    OutputFileType fileType = static_cast<OutputFileType>(FileType);
    LoadEnum(store, L"FileType", fileType);
    FileType = static_cast<int>(fileType);
    LoadString(store, L"OutputPath", OutputPath);
    LoadBool(store, L"Overwrite", Overwrite);
    LoadBool(store, L"AddIndex", AddIndex);
    // A store with alternative keys, such as the registry's batch section, has no part in file
    // naming: Rules and NamingRule keep the values they had before the load.
    if (store.GetUsePrimaryKeys()) {
        Rules.Load(*store.GetSection(kRulesSection));
        LoadString(store, L"NamingRule", NamingRule);
    }
    LoadInt(store, L"ApeLevel", ApeLevel);
    LoadInt(store, L"OggQuality", OggQuality);
    LoadInt(store, L"FlacLevel", FlacLevel);
    // The section is dereferenced without a test, so GetSection has to return a store for each
    // group name. In JSON this is a nested object; a registry section store returns itself.
    External.Load(*store.GetSection(kExternalSection));
    Mp3Settings.Load(*store.GetSection(kMp3Section));
    LoadBool(store, L"Balance", Balance);
    LoadBool(store, L"Normalise", Normalise);
    LoadBool(store, L"Scale", Scale);
    LoadInt(store, L"Gain", Gain);
    LoadBool(store, L"Trim", Trim);
    Resample.Load(*store.GetSection(kResampleSection));
}

// Here force only travels on to the nested groups; the calls for this class's own values do not
// receive it.
void OutputOptions::Save(OptionsStore &store, bool force) {
    SaveEnum(store, L"FileType", static_cast<OutputFileType>(FileType));
    SaveString(store, L"OutputPath", OutputPath);
    SaveBool(store, L"Overwrite", Overwrite);
    SaveBool(store, L"AddIndex", AddIndex);
    // Must be the same condition as in Load. A batch save thus leaves the stored naming rules
    // alone instead of replacing them with values that were never loaded from there.
    if (store.GetUsePrimaryKeys()) {
        Rules.Save(*store.GetSection(kRulesSection), force);
        SaveString(store, L"NamingRule", NamingRule);
    }
    SaveInt(store, L"ApeLevel", ApeLevel);
    SaveInt(store, L"OggQuality", OggQuality);
    SaveInt(store, L"FlacLevel", FlacLevel);
    External.Save(*store.GetSection(kExternalSection), force);
    Mp3Settings.Save(*store.GetSection(kMp3Section), force);
    SaveBool(store, L"Balance", Balance);
    SaveBool(store, L"Normalise", Normalise);
    SaveBool(store, L"Scale", Scale);
    SaveInt(store, L"Gain", Gain);
    SaveBool(store, L"Trim", Trim);
    Resample.Save(*store.GetSection(kResampleSection), force);
}

// Compares settings only: the store held by the base plays no part, so copies tied to different
// stores can be equal.
bool OutputOptions::operator==(const OutputOptions &other) const {
    // The MP3 settings count too: a dialog that compares copies must see a change made only there.
    return FileType == other.FileType && External == other.External && OutputPath == other.OutputPath &&
           Overwrite == other.Overwrite && AddIndex == other.AddIndex && Rules == other.Rules &&
           NamingRule == other.NamingRule && ApeLevel == other.ApeLevel && OggQuality == other.OggQuality &&
           FlacLevel == other.FlacLevel && Mp3Settings == other.Mp3Settings && Resample == other.Resample &&
           Normalise == other.Normalise && Scale == other.Scale && Balance == other.Balance &&
           Trim == other.Trim && Gain == other.Gain;
}

std::wstring OutputOptions::GetDotExtension() const {
    std::wstring extension;
    // An enabled external encoder wins over FileType. With FileType 1243 the result is ".flac"
    // while External is off, but the encoder's own extension once it is on.
    if (External.Enabled)
        extension = External.Encoder.Extension;
    else if (const OutputFileTypeRow *row = FindOutputFileType(FileType))
        extension = row->extension;
    // Avoids returning a lone dot when the type is unknown or has no extension.
    return extension.empty() ? std::wstring() : L"." + extension;
}

std::wstring OutputOptions::GetFileTypeName() const {
    // Goes by FileType alone, whether or not External is enabled: 1243 gives "Flac Files " with
    // its trailing blank, and a code without a row gives an empty text.
    const OutputFileTypeRow *row = FindOutputFileType(FileType);
    return row ? row->fileTypeName : std::wstring();
}
