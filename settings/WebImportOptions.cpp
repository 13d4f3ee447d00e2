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
    unopened_ = other.unopened_;
    forget_ = other.forget_;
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

unsigned WebImportOptions::Bit(const wchar_t *name) {
    const std::wstring_view n(name);
    return n == L"DiscogsKey" ? 1u : n == L"DiscogsSecret" ? 2u : 4u;
}

void WebImportOptions::LoadProtected(OptionsStore &store, const wchar_t *name, std::wstring &value) {
    const OptionsSetting *setting = FindSetting(name);
    if (!setting)
        return;
    const wchar_t *key = setting->GetKey(store.GetUsePrimaryKeys());
    BinaryValue stored;
    if (store.ReadBinary(key, stored) &&
        platform::IsProtectedData(stored.GetData(), static_cast<size_t>(stored.GetCount()))) {
        std::vector<unsigned char> plain;
        // Sealed for another user, on another machine, under a replaced key or with a key file that
        // cannot be read now: empty.
        if (platform::UnprotectData(stored.GetData(), static_cast<size_t>(stored.GetCount()), plain)) {
            value = FromUtf16Bytes(plain);
        } else {
            value.clear();
            unopened_ |= Bit(name);
        }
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

WebImportOptions::Stored WebImportOptions::SaveProtected(OptionsStore &store, const wchar_t *name,
                                                         const std::wstring &value, std::wstring &failure) {
    const wchar_t *key = FindKey(store, name);
    if (!key)
        return Stored::Done;
    bool opens = false;
    if (value.empty()) {
        const unsigned bit = Bit(name);
        if (!HoldsSealedValue(store, key, opens)) {
            store.WriteBinary(key, BinaryValue());
            return Stored::Done;
        }
        // A value that did not open at load was never seen: the empty field says nothing of it, and it
        // stays for when it opens (its key file readable again, or back), even when it would open now.
        // Only the user's choice to forget it removes it.
        if ((unopened_ & bit) && !(forget_ & bit))
            return Stored::Done;
        // The user cleared a value they saw, or forgets one they could not see. While the key cannot be
        // read it stays, and they are told; a value that does not open under a key that reads never
        // opens again, and goes.
        std::wstring reason;
        if (opens || platform::CanReadProtectionKey(&reason)) {
            store.WriteBinary(key, BinaryValue());
            unopened_ &= ~bit;
            forget_ &= ~bit;
            return Stored::Done;
        }
        failure = reason;
        return Stored::NotCleared;
    }
    std::vector<unsigned char> plain = ToUtf16Bytes(value);
    std::vector<unsigned char> sealed;
    const bool protectedOk = platform::ProtectData(plain.data(), plain.size(), sealed, &failure);
    Wipe(plain);
    if (protectedOk) {
        BinaryValue stored;
        stored.Assign(sealed);
        store.WriteBinary(key, stored);
        unopened_ &= ~Bit(name);
        forget_ &= ~Bit(name);
        return Stored::Done;
    }
    // Without protection the credential is not stored: a value sealed before stays, and a clear text
    // from older settings is replaced by an empty value, so that none stays behind.
    if (!HoldsSealedValue(store, key, opens))
        store.WriteBinary(key, BinaryValue());
    return Stored::NotSealed;
}

void WebImportOptions::ForgetUnopened(const wchar_t *name, bool forget) {
    if (forget)
        forget_ |= Bit(name) & unopened_;
    else
        forget_ &= ~Bit(name);
}

void WebImportOptions::Load(OptionsStore &store) {
    unopened_ = 0;
    forget_ = 0;
    LoadProtected(store, L"DiscogsKey", DiscogsKey);
    LoadProtected(store, L"DiscogsSecret", DiscogsSecret);
    LoadProtected(store, L"DiscogsToken", DiscogsToken);
    LoadEnum(store, L"ImageDownload", ImageDownload);
}

void WebImportOptions::Save(OptionsStore &store, bool) {
    bool sealFailed = false, clearKept = false;
    std::wstring notSealed, notCleared;
    for (const wchar_t *name : {L"DiscogsKey", L"DiscogsSecret", L"DiscogsToken"}) {
        const std::wstring &value = name == std::wstring_view(L"DiscogsKey")      ? DiscogsKey
                                    : name == std::wstring_view(L"DiscogsSecret") ? DiscogsSecret
                                                                                  : DiscogsToken;
        std::wstring failure;
        const Stored stored = SaveProtected(store, name, value, failure);
        if (stored == Stored::NotSealed) {
            sealFailed = true;
            notSealed = failure;
        } else if (stored == Stored::NotCleared) {
            clearKept = true;
            notCleared = failure;
        }
    }
    SaveEnum(store, L"ImageDownload", ImageDownload);
    // Once for the group; the reason names the key file, never a credential.
    std::wstring text;
    if (sealFailed)
        text =
            Format(L"The Discogs credentials could not be saved: they could not be protected. %s", notSealed);
    if (clearKept)
        text += (text.empty() ? L"" : L"\n\n") +
                Format(L"The cleared Discogs credentials stay stored until the protection key can be read "
                       L"again. %s",
                       notCleared);
    if (!text.empty())
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
}

bool WebImportOptions::TellUnopenedCredentials() const {
    if (!unopened_)
        return false;
    std::wstring reason;
    if (platform::CanReadProtectionKey(&reason))
        reason = L"They were protected with another key. To forget them, clear their fields under "
                 L"Settings... in the Web Search window and press OK.";
    ShowMessageBox(
        Format(L"The stored Discogs credentials could not be opened and are left empty. %s", reason),
        MB_OK | MB_ICONWARNING);
    return true;
}

bool WebImportOptions::operator==(const WebImportOptions &other) const {
    return DiscogsKey == other.DiscogsKey && DiscogsSecret == other.DiscogsSecret &&
           DiscogsToken == other.DiscogsToken && ImageDownload == other.ImageDownload;
}
