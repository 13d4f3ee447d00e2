#pragma once
// The per-user settings store that stands in for the registry profile: sections (such as "Settings",
// "Encoders", "Filters", "Tip" and the recent-file list) holding named values of three kinds: number
// (32-bit), string and binary. Section and value names compare without regard to ASCII case, as the
// registry's do, and keep the case they were first written with.
//
// The whole store lives in one JSON file (registry.json in the config folder, mode 0600). Every change
// is written at once by replacing the file atomically, unless an UpdateScope is open: then the changes
// are written once when the outermost scope closes. A file that cannot be read as a store is moved
// aside (registry.json.damaged), never overwritten, and GetWarning() says so.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class Registry {
public:
    enum class Kind { None, Number, String, Binary };

    // Opens the store kept in the file; a missing file gives an empty store.
    explicit Registry(std::filesystem::path file);
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;
    // Writes pending changes.
    ~Registry();

    // registry.json in GetConfigFolder().
    static std::filesystem::path GetDefaultPath();
    // The process's store at GetDefaultPath(); a new one when that path has changed since the last call.
    static std::shared_ptr<Registry> GetDefault();

    const std::filesystem::path &GetPath() const { return path_; }

    Kind GetKind(std::wstring_view section, std::wstring_view name) const;
    // The value when there is one of that kind, else the default.
    int GetInt(std::wstring_view section, std::wstring_view name, int defaultValue) const;
    std::wstring GetString(std::wstring_view section, std::wstring_view name,
                           const std::wstring &defaultValue) const;
    // False, with data emptied, when there is no binary value.
    bool GetBinary(std::wstring_view section, std::wstring_view name, std::vector<unsigned char> &data) const;
    std::vector<std::wstring> GetSectionNames() const;
    std::vector<std::wstring> GetValueNames(std::wstring_view section) const;

    // The writes return false when the change could not be saved to the file (it is kept in memory and
    // saved with the next change); GetErrorText() then tells why.
    bool WriteInt(std::wstring_view section, std::wstring_view name, int value);
    bool WriteString(std::wstring_view section, std::wstring_view name, std::wstring_view value);
    bool WriteBinary(std::wstring_view section, std::wstring_view name, const unsigned char *data,
                     size_t size);
    bool DeleteValue(std::wstring_view section, std::wstring_view name);
    bool DeleteSection(std::wstring_view section);

    // Writes pending changes now.
    bool Flush();
    void BeginUpdate() { ++updateDepth_; }
    // Closes one BeginUpdate; the outermost writes the pending changes. False when that failed.
    bool EndUpdate();

    class UpdateScope {
    public:
        explicit UpdateScope(Registry &registry) : registry_(registry) { registry_.BeginUpdate(); }
        UpdateScope(const UpdateScope &) = delete;
        UpdateScope &operator=(const UpdateScope &) = delete;
        ~UpdateScope() { registry_.EndUpdate(); }

    private:
        Registry &registry_;
    };

    // What went wrong when the file was read (damage, and where the damaged file went); empty when all
    // was well.
    const std::wstring &GetWarning() const { return warning_; }
    // Why the last write to the file failed; empty after a good one.
    const std::wstring &GetErrorText() const { return error_; }
    // True when the file is never written (it exists but could neither be read nor moved aside).
    bool IsReadOnly() const { return readOnly_; }

private:
    struct NameLess {
        using is_transparent = void;
        bool operator()(std::wstring_view a, std::wstring_view b) const;
    };
    using Value = std::variant<int, std::wstring, std::vector<unsigned char>>;
    using Section = std::map<std::wstring, Value, NameLess>;

    void Read();
    bool MoveDamagedFileAside();
    const Value *Find(std::wstring_view section, std::wstring_view name) const;
    bool Set(std::wstring_view section, std::wstring_view name, Value value);
    bool Changed();
    std::string Serialise() const;

    std::filesystem::path path_;
    std::map<std::wstring, Section, NameLess> sections_;
    int updateDepth_ = 0;
    bool dirty_ = false;
    bool readOnly_ = false;
    std::wstring warning_;
    std::wstring error_;
};

} // namespace platform
