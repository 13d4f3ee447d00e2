#pragma once
// Settings files of the older archive format (extension "config"): an archive holding an array of
// texts and an array of 32-bit values, which map by position onto value names of the registry
// section "Settings". Only the first 24 texts and the first 89 values have names; a value of
// NotStored was not saved and is skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Archive;
class OptionsStore;

class LegacySettingsFile {
public:
    static constexpr uint32_t NotStored = 9999912;

    // The value names of the texts (24) and of the numbers (89), by position.
    static const std::vector<const wchar_t *> &GetStringNames();
    static const std::vector<const wchar_t *> &GetValueNames();

    // Reads both arrays of the file. Raises FileException when the file cannot be opened and
    // ArchiveException when it ends early or is not such an archive; nothing is kept then.
    void Read(const std::wstring &path);
    void Read(Archive &archive);

    // Writes every named text (WriteCString) and every named, stored number (WriteInt) into the store
    // under its name; texts and numbers beyond the named positions are left out.
    void Apply(OptionsStore &store) const;

    // Everything read, named or not.
    const std::vector<std::wstring> &GetStrings() const { return strings_; }
    const std::vector<uint32_t> &GetValues() const { return values_; }

private:
    std::vector<std::wstring> strings_;
    std::vector<uint32_t> values_;
};
