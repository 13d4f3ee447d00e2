/*
 * Keeps named sections of integer, text and binary values in memory and mirrors them in one JSON
 * file. The constructor loads the file; lookups are then answered from sections_, and a write or
 * delete that alters something sets dirty_ and rewrites the whole file through Flush, unless
 * updateDepth_ shows an open update, whose EndUpdate saves the batch. dirty_ is cleared only by a
 * successful save, so a failed one can be tried again later. A file that cannot be read, or is
 * damaged and cannot be moved aside, sets readOnly_, after which changes live only in memory.
 */
#include "platform/Registry.h"

#include "foundation/Base64.h"
#include "foundation/CodePage.h"
#include "foundation/Format.h"
#include "platform/AtomicFile.h"
#include "platform/SystemFolders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only A to Z are folded, so the order of names does not depend on the locale; "Ä" and "ä" stay
// two names.
wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

std::wstring Wide(const std::string &utf8) {
    return codepage::FromUtf8(utf8);
}
std::string Utf8(std::wstring_view wide) {
    return codepage::ToUtf8(wide);
}

// Base64 that encodes back to the same text: the lenient decoder alone would take damage silently.
bool DecodeStrictBase64(const std::string &text, std::vector<unsigned char> &bytes) {
    std::vector<std::uint8_t> decoded = Base64Decode(text);
    if (Base64Encode(decoded) != text)
        return false;
    bytes.assign(decoded.begin(), decoded.end());
    return true;
}

} // namespace

// "Width" and "WIDTH" are equal here, as neither sorts before the other, and a name sorts before a
// longer one that it begins: "Win" before "window".
bool Registry::NameLess::operator()(std::wstring_view a, std::wstring_view b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        wchar_t ca = LowerAscii(a[i]), cb = LowerAscii(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

Registry::Registry(std::filesystem::path file) : path_(std::move(file)) {
    Read();
}

// Last try for changes whose save failed or whose update was not ended; the result is dropped.
Registry::~Registry() {
    if (dirty_)
        Flush();
}

std::filesystem::path Registry::GetDefaultPath() {
    return GetConfigFolder() / "registry.json";
}

// The instance is shared until the default path changes, then a new one replaces it. Holders of
// the old pointer keep the old instance, which still writes to its old path.
std::shared_ptr<Registry> Registry::GetDefault() {
    static std::shared_ptr<Registry> instance;
    std::filesystem::path path = GetDefaultPath();
    if (!instance || instance->GetPath() != path)
        instance = std::make_shared<Registry>(path);
    return instance;
}

void Registry::Read() {
    std::string text;
    std::wstring error;
    bool missing = false;
    if (!ReadWholeFile(path_, text, &error, &missing)) {
        if (missing)
            return;
        // Something is there that we cannot read: leave it alone rather than replace it.
        readOnly_ = true;
        warning_ =
            Format(L"The settings could not be read (%s). Changes to the settings will not be saved.", error);
        return;
    }

    std::string problem;
    bool anyValue = false;
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        problem = "it is not JSON";
    else if (!document.is_object())
        problem = "it holds no sections";
    else {
        // A bad entry is noted and skipped while the loop goes on, so one damaged value costs only
        // itself. problem keeps the last trouble found.
        for (auto &[sectionName, values] : document.items()) {
            if (!values.is_object()) {
                problem = "section \"" + sectionName + "\" is no section";
                continue;
            }
            Section &section = sections_[Wide(sectionName)];
            for (auto &[name, value] : values.items()) {
                // 4294967295 passes the range check, becomes the int -1 and is written back as -1;
                // 4294967296 is out of range and ends up below as a value of no known kind.
                if (value.is_number_integer() && value.get<long long>() >= INT_MIN &&
                    value.get<long long>() <= static_cast<long long>(UINT_MAX)) {
                    // Numbers are 32-bit registry values; those written as unsigned read back the same.
                    section[Wide(name)] = static_cast<int>(static_cast<unsigned>(value.get<long long>()));
                    anyValue = true;
                } else if (value.is_string()) {
                    section[Wide(name)] = Wide(value.get<std::string>());
                    anyValue = true;
                } else if (value.is_object() && value.size() == 1 && value.contains("binary") &&
                           value["binary"].is_string()) {
                    std::vector<unsigned char> bytes;
                    if (DecodeStrictBase64(value["binary"].get<std::string>(), bytes)) {
                        section[Wide(name)] = std::move(bytes);
                        anyValue = true;
                    } else
                        problem = "value \"" + name + "\" holds damaged binary data";
                } else
                    problem = "value \"" + name + "\" has no known kind";
            }
        }
    }
    if (problem.empty())
        return;

    // The damaged file must be out of the way before any save, since Flush writes to the same path
    // and would replace the only copy.
    if (!MoveDamagedFileAside()) {
        readOnly_ = true;
        warning_ =
            Format(L"The settings file %s is damaged (%S) and could not be moved aside. Changes to the "
                   L"settings will not be saved.",
                   Wide(path_.string()), problem);
        return;
    }
    // What could be read stays in use and goes back into a sound file at once.
    if (anyValue) {
        dirty_ = true;
        Flush();
    }
}

bool Registry::MoveDamagedFileAside() {
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path aside = path_;
        // For registry.json the names tried are registry.json.damaged, then
        // registry.json.damaged.1 up to registry.json.damaged.999; after that the move fails.
        aside += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec)))
            continue;
        // link() never replaces a file that appeared meanwhile; the damaged file keeps its bytes and mode.
        if (::link(path_.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // If the old name cannot be removed, the new one is taken back so that the file does not
        // stay under two names, and Read then turns the registry read-only.
        if (::unlink(path_.c_str()) != 0) {
            ::unlink(aside.c_str());
            return false;
        }
        warning_ = Format(L"The settings file %s was damaged and has been kept as %s. Settings that could "
                          L"not be read are back at their defaults.",
                          Wide(path_.string()), Wide(aside.string()));
        return true;
    }
    return false;
}

const Registry::Value *Registry::Find(std::wstring_view section, std::wstring_view name) const {
    auto s = sections_.find(section);
    if (s == sections_.end())
        return nullptr;
    auto v = s->second.find(name);
    return v == s->second.end() ? nullptr : &v->second;
}

Registry::Kind Registry::GetKind(std::wstring_view section, std::wstring_view name) const {
    const Value *value = Find(section, name);
    if (!value)
        return Kind::None;
    // index() follows the order of the alternatives in Value, so reordering them would change the
    // kinds reported here without a compile error.
    switch (value->index()) {
    case 0:
        return Kind::Number;
    case 1:
        return Kind::String;
    default:
        return Kind::Binary;
    }
}

// There is no conversion between kinds: a value stored as the text "5" yields defaultValue here.
int Registry::GetInt(std::wstring_view section, std::wstring_view name, int defaultValue) const {
    const Value *value = Find(section, name);
    return value && std::holds_alternative<int>(*value) ? std::get<int>(*value) : defaultValue;
}

std::wstring Registry::GetString(std::wstring_view section, std::wstring_view name,
                                 const std::wstring &defaultValue) const {
    const Value *value = Find(section, name);
    return value && std::holds_alternative<std::wstring>(*value) ? std::get<std::wstring>(*value)
                                                                 : defaultValue;
}

bool Registry::GetBinary(std::wstring_view section, std::wstring_view name,
                         std::vector<unsigned char> &data) const {
    const Value *value = Find(section, name);
    // An empty binary value returns true with empty data; only the return value tells it from a
    // missing one or one of another kind.
    if (!value || !std::holds_alternative<std::vector<unsigned char>>(*value)) {
        data.clear();
        return false;
    }
    data = std::get<std::vector<unsigned char>>(*value);
    return true;
}

std::vector<std::wstring> Registry::GetSectionNames() const {
    std::vector<std::wstring> names;
    for (const auto &entry : sections_)
        names.push_back(entry.first);
    return names;
}

std::vector<std::wstring> Registry::GetValueNames(std::wstring_view section) const {
    std::vector<std::wstring> names;
    auto s = sections_.find(section);
    if (s != sections_.end())
        for (const auto &entry : s->second)
            names.push_back(entry.first);
    return names;
}

bool Registry::Set(std::wstring_view section, std::wstring_view name, Value value) {
    auto s = sections_.find(section);
    if (s == sections_.end())
        s = sections_.emplace(std::wstring(section), Section()).first;
    auto v = s->second.find(name);
    if (v != s->second.end()) {
        // An equal value needs no write of its own, but after a failed save dirty_ is still set,
        // and this call then tries the save again unless an update is open.
        if (v->second == value)
            return !dirty_ || updateDepth_ > 0 || Flush();
        v->second = std::move(value);
    } else
        s->second.emplace(std::wstring(name), std::move(value));
    return Changed();
}

bool Registry::WriteInt(std::wstring_view section, std::wstring_view name, int value) {
    return Set(section, name, value);
}

bool Registry::WriteString(std::wstring_view section, std::wstring_view name, std::wstring_view value) {
    return Set(section, name, std::wstring(value));
}

bool Registry::WriteBinary(std::wstring_view section, std::wstring_view name, const unsigned char *data,
                           size_t size) {
    // A null data pointer stores an empty value whatever size says.
    return Set(section, name, std::vector<unsigned char>(data, data + (data ? size : 0)));
}

bool Registry::DeleteValue(std::wstring_view section, std::wstring_view name) {
    auto s = sections_.find(section);
    if (s == sections_.end())
        return true;
    auto v = s->second.find(name);
    if (v == s->second.end())
        return true;
    // A section that loses its last value stays, is still listed and is saved as an empty object;
    // DeleteSection is what removes it.
    s->second.erase(v);
    return Changed();
}

bool Registry::DeleteSection(std::wstring_view section) {
    auto s = sections_.find(section);
    if (s == sections_.end())
        return true;
    sections_.erase(s);
    return Changed();
}

// Within an update, true means only that the change was taken in memory; whether it reached the
// disk is told by the outermost EndUpdate.
bool Registry::Changed() {
    dirty_ = true;
    return updateDepth_ > 0 || Flush();
}

// Updates nest: going from 2 to 1 only counts down, going from 1 to 0 saves. An extra call at 0
// stays at 0 and simply saves what is pending.
bool Registry::EndUpdate() {
    if (updateDepth_ > 0)
        --updateDepth_;
    return updateDepth_ > 0 || Flush();
}

bool Registry::Flush() {
    if (!dirty_)
        return true;
    if (readOnly_) {
        error_ = L"The settings file is not written because it could not be read.";
        return false;
    }
    std::wstring error;
    if (!CreatePrivateFolder(path_.parent_path())) {
        error_ = Format(L"Cannot create the settings folder %s.", Wide(path_.parent_path().string()));
        return false;
    }
    if (!WriteFileAtomically(path_, Serialise(), 0600, &error)) {
        error_ = error;
        return false;
    }
    error_.clear();
    dirty_ = false;
    return true;
}

std::string Registry::Serialise() const {
    // Starting from an object matters when there are no sections: a default json value would be
    // written as null, which Read treats as damage. The same holds for an empty section below.
    nlohmann::json document = nlohmann::json::object();
    for (const auto &[sectionName, section] : sections_) {
        nlohmann::json &values = document[Utf8(sectionName)] = nlohmann::json::object();
        for (const auto &[name, value] : section) {
            nlohmann::json &out = values[Utf8(name)];
            if (std::holds_alternative<int>(value))
                out = std::get<int>(value);
            else if (std::holds_alternative<std::wstring>(value))
                out = Utf8(std::get<std::wstring>(value));
            else {
                const auto &bytes = std::get<std::vector<unsigned char>>(value);
                out = nlohmann::json{{"binary", Base64Encode(bytes.data(), bytes.size())}};
            }
        }
    }
    return document.dump(4) + "\n";
}

} // namespace platform
