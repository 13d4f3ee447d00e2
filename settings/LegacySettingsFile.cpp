/*
 * Brings the settings of an old settings file into an options store. Read takes two counted lists
 * from the archive, first texts and then 32-bit numbers, and keeps them in the object; Apply then
 * writes each entry under the name at the same position in the matching name table. The file's
 * entries are thus identified by position alone, and Apply has nothing to write until a Read has
 * succeeded.
 */
#include "settings/LegacySettingsFile.h"

#include "foundation/Archive.h"
#include "settings/OptionsStore.h"

#include <algorithm>

// The order is part of the file format: the text at index 6 is written as "FilterName". Sorting
// the table, or inserting or removing a name in the middle, would put every later text under the
// wrong name.
const std::vector<const wchar_t *> &LegacySettingsFile::GetStringNames() {
    static const std::vector<const wchar_t *> names = {
        L"Batch DefaultPath",
        L"Batch FilterName",
        L"Batch Gain",
        L"ConfigPath",
        L"Encoder",
        L"Encoder Path",
        L"FilterName",
        L"NamingRule",
        L"NormGain",
        L"Output Path",
        L"Para1",
        L"Para2",
        L"Para3",
        L"Para4",
        L"Para5",
        L"Para6",
        L"Parameters",
        L"PathName",
        L"RecordPath",
        L"Rule1",
        L"Rule2",
        L"Rule3",
        L"Temp Path",
        L"VolControl",
    };
    return names;
}

// The order is fixed here as well, and it is not fully alphabetical, so it must not be tidied: the
// number at index 8 belongs to "EnableHiss".
const std::vector<const wchar_t *> &LegacySettingsFile::GetValueNames() {
    // Some of these no current setting reads ("RecTime", "Search", "Batch Hiss"); they are written
    // back all the same, as the file had them.
    static const std::vector<const wchar_t *> names = {
        L"AGC",
        L"Ape Level",
        L"AutoScale",
        L"Background",
        L"Convert Mode",
        L"Convert Ratio",
        L"Cor Width",
        L"Discriminator",
        L"EnableHiss",
        L"EnableTreble",
        L"External Encoder",
        L"External Index",
        L"Fade Linear",
        L"FadeIn",
        L"FadeOut",
        L"File Type",
        L"FilterReplace",
        L"Filter Save Settings",
        L"FindMagFindTime",
        L"Flac Level",
        L"Gapless",
        L"Graphic",
        L"Graticule",
        L"Hum",
        L"InputDevice",
        L"ListMag",
        L"ListSel",
        L"Min Magnitude",
        L"Mode",
        L"Normalise",
        L"Ogg Quality",
        L"OutputDevice",
        L"PreSilence",
        L"PostSilence",
        L"RecTime",
        L"Resample 2pass",
        L"Resample Bits",
        L"Resample Dither",
        L"Resample PDF",
        L"Resample Rate",
        L"Resample",
        L"RecMode",
        L"RecordRate",
        L"RecordBits",
        L"Rumble",
        L"SaveSettings",
        L"Scale",
        L"Search",
        L"Sensitivity",
        L"Signature",
        L"Source",
        L"Split Tracks",
        L"Subtractor",
        L"Temp Mode",
        L"ThinTrace",
        L"Track Scale",
        L"Trace Sep",
        L"Treble",
        L"Wave Scale",
        L"Batch Save Settings",
        L"Batch File Type",
        L"Batch External Encoder",
        L"Batch Balance",
        L"Batch Normalise",
        L"Batch Scale",
        L"Batch Trim",
        L"Batch Resample",
        L"Batch De-click",
        L"Batch Filter",
        L"Batch Hiss",
        L"Batch Treble",
        L"Batch Rumble",
        L"Batch Hum",
        L"Batch Graphic",
        L"Batch EnableHiss",
        L"Batch EnableTreble",
        L"Batch Sensitivity",
        L"Batch SuperRepeat",
        L"Batch DetectMode",
        L"Batch CorWidth",
        L"Batch AGC",
        L"Batch Distriminator",
        L"Batch MinMagnitude",
        L"Batch FileType",
        L"Batch UseExternal",
        L"Batch ExternalIndex",
        L"Batch OverWrite",
        L"Batch UseIndex",
        L"ShowTrackTimes",
    };
    return names;
}

// The archive is a local object, so it is destroyed on return and also when reading throws.
void LegacySettingsFile::Read(const std::wstring &path) {
    Archive archive(path, Archive::load);
    Read(archive);
}

void LegacySettingsFile::Read(Archive &archive) {
    // Into locals first: a file that fails half-way leaves nothing behind.
    std::vector<std::wstring> strings;
    // Every counted string takes at least its length byte.
    uint64_t count = archive.ReadCount(1);
    strings.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        // When there is no zero character, find returns npos, the largest size, and min keeps the
        // full length. For five characters with a zero at index 2, the text is cut to 2.
        std::wstring text = archive.ReadString();
        // A registry text ends at its first zero character.
        text.resize(std::min(text.size(), text.find(L'\0')));
        strings.push_back(std::move(text));
    }
    std::vector<uint32_t> values;
    // The number list follows the last text directly, so all texts must have been read first. Each
    // number takes four bytes, hence the argument 4.
    count = archive.ReadCount(4);
    values.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        values.push_back(archive.ReadUInt32());
    // Both members are replaced together once everything has been read, so texts and numbers come
    // from the same file and nothing of an earlier Read remains.
    strings_ = std::move(strings);
    values_ = std::move(values);
}

// Each loop stops at the shorter of file list and name table. A file with three texts writes only
// "Batch DefaultPath", "Batch FilterName" and "Batch Gain"; entries beyond a table have no name
// and are ignored.
void LegacySettingsFile::Apply(OptionsStore &store) const {
    const std::vector<const wchar_t *> &stringNames = GetStringNames();
    for (size_t i = 0; i < strings_.size() && i < stringNames.size(); ++i)
        store.WriteCString(stringNames[i], strings_[i]);
    const std::vector<const wchar_t *> &valueNames = GetValueNames();
    // A number equal to NotStored marks a setting the file has no value for, and the store's own
    // entry is then left alone. Texts have no such marker, so an empty text is written too.
    for (size_t i = 0; i < values_.size() && i < valueNames.size(); ++i)
        if (values_[i] != NotStored)
            store.WriteInt(valueNames[i], static_cast<int>(values_[i]));
}
