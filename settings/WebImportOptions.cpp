#include "settings/WebImportOptions.h"

#include "foundation/CodePage.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "platform/DataProtection.h"

template <> const EnumNameTable<ImageDownloadMode> &EnumNameTable<ImageDownloadMode>::Get() {
    static const EnumNameTable table{{0, "None"}, {1, "Primary"}, {2, "All"}};
    return table;
}

namespace {

// Clears a secret's bytes before its memory is given back.
void Wipe(std::wstring &text) {
    platform::WipeSecret(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

void Wipe(std::vector<unsigned char> &bytes) {
    platform::WipeSecret(bytes.data(), bytes.size());
    bytes.clear();
}

// The credential as UTF-16LE, the form the protected bytes hold.
std::vector<unsigned char> ToUtf16Bytes(const std::wstring &text) {
    std::u16string units = codepage::ToUtf16(text);
    std::vector<unsigned char> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    platform::WipeSecret(units.data(), units.size() * sizeof(char16_t));
    return bytes;
}

std::wstring FromUtf16Bytes(const std::vector<unsigned char> &bytes) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    std::wstring text = codepage::FromUtf16(units);
    platform::WipeSecret(units.data(), units.size() * sizeof(char16_t));
    return text;
}

} // namespace

const OptionsSettingList &WebImportOptions::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"DiscogsKey", L"DiscogsKey", L"", L""},
        {L"DiscogsSecret", L"DiscogsSecret", L"", L""},
        {L"DiscogsToken", L"DiscogsToken", L"", L""},
        {L"ImageDownload", L"ImageDownload", L"", ImageDownloadMode::Primary},
    };
    static const OptionsSettingList list(settings);
    return list;
}

WebImportOptions::WebImportOptions() : Options(&GetSettingsList()) {
    SetDefaults();
}

WebImportOptions::WebImportOptions(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {
    SetDefaults();
}

WebImportOptions::WebImportOptions(const WebImportOptions &other) : Options(&GetSettingsList()) {
    *this = other;
}

WebImportOptions &WebImportOptions::operator=(const WebImportOptions &other) {
    Options::operator=(other);
    DiscogsKey = other.DiscogsKey;
    DiscogsSecret = other.DiscogsSecret;
    DiscogsToken = other.DiscogsToken;
    ImageDownload = other.ImageDownload;
    return *this;
}

WebImportOptions::~WebImportOptions() {
    Wipe(DiscogsToken);
    Wipe(DiscogsSecret);
    Wipe(DiscogsKey);
}

void WebImportOptions::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetWideTextDefault(L"DiscogsKey", DiscogsKey);
    list.GetWideTextDefault(L"DiscogsSecret", DiscogsSecret);
    list.GetWideTextDefault(L"DiscogsToken", DiscogsToken);
    list.GetEnumDefault(L"ImageDownload", ImageDownload);
}

void WebImportOptions::LoadProtected(OptionsStore &store, const wchar_t *name, std::wstring &value) const {
    const OptionsSetting *setting = FindSetting(name);
    if (!setting)
        return;
    const wchar_t *key = setting->GetKey(store.GetUsePrimaryKeys());
    BinaryValue stored;
    if (store.ReadBinary(key, stored) &&
        platform::IsProtectedData(stored.GetData(), static_cast<size_t>(stored.GetCount()))) {
        std::vector<unsigned char> plain;
        // Sealed for another user, on another machine or under a replaced key: empty.
        if (platform::UnprotectData(stored.GetData(), static_cast<size_t>(stored.GetCount()), plain))
            value = FromUtf16Bytes(plain);
        else
            value.clear();
        Wipe(plain);
        return;
    }
    // A plain text from settings written before the protected form (or nothing: the default).
    store.ReadWideText(key, value, setting->TextDefault);
}

namespace {

// Whether the store holds a sealed value under the key, and whether it opens for this user now.
bool HoldsSealedValue(OptionsStore &store, const wchar_t *key, bool &opens) {
    BinaryValue stored;
    try {
        if (!store.ReadBinary(key, stored))
            return false;
    } catch (const std::exception &) {
        return false; // a value of another type is no sealed one, and is written over
    }
    if (!platform::IsProtectedData(stored.GetData(), static_cast<size_t>(stored.GetCount())))
        return false;
    std::vector<unsigned char> plain;
    opens = platform::UnprotectData(stored.GetData(), static_cast<size_t>(stored.GetCount()), plain);
    Wipe(plain);
    return true;
}

} // namespace

bool WebImportOptions::SaveProtected(OptionsStore &store, const wchar_t *name, const std::wstring &value,
                                     std::wstring &failure) const {
    const wchar_t *key = FindKey(store, name);
    if (!key)
        return true;
    bool opens = false;
    if (value.empty()) {
        // A sealed value that does not open now (its key file unreadable for the moment) read as empty;
        // the user did not clear it, so it stays for when it opens again.
        if (!HoldsSealedValue(store, key, opens) || opens)
            store.WriteBinary(key, BinaryValue());
        return true;
    }
    std::vector<unsigned char> plain = ToUtf16Bytes(value);
    std::vector<unsigned char> sealed;
    const bool protectedOk = platform::ProtectData(plain.data(), plain.size(), sealed, &failure);
    Wipe(plain);
    if (protectedOk) {
        BinaryValue stored;
        stored.Assign(sealed);
        store.WriteBinary(key, stored);
        return true;
    }
    // Without protection the credential is not stored: a value sealed before stays, and a clear text
    // from older settings is replaced by an empty value, so that none stays behind.
    if (!HoldsSealedValue(store, key, opens))
        store.WriteBinary(key, BinaryValue());
    return false;
}

void WebImportOptions::Load(OptionsStore &store) {
    LoadProtected(store, L"DiscogsKey", DiscogsKey);
    LoadProtected(store, L"DiscogsSecret", DiscogsSecret);
    LoadProtected(store, L"DiscogsToken", DiscogsToken);
    LoadEnum(store, L"ImageDownload", ImageDownload);
}

void WebImportOptions::Save(OptionsStore &store, bool) {
    std::wstring failure;
    bool saved = SaveProtected(store, L"DiscogsKey", DiscogsKey, failure);
    saved = SaveProtected(store, L"DiscogsSecret", DiscogsSecret, failure) && saved;
    saved = SaveProtected(store, L"DiscogsToken", DiscogsToken, failure) && saved;
    SaveEnum(store, L"ImageDownload", ImageDownload);
    // Once for the group; the reason names the key file, never a credential.
    if (!saved)
        ShowMessageBox(
            Format(L"The Discogs credentials could not be saved: they could not be protected. %s", failure),
            MB_OK | MB_ICONWARNING);
}

bool WebImportOptions::operator==(const WebImportOptions &other) const {
    return DiscogsKey == other.DiscogsKey && DiscogsSecret == other.DiscogsSecret &&
           DiscogsToken == other.DiscogsToken && ImageDownload == other.ImageDownload;
}
