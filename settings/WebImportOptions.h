#pragma once
// What the online album lookup needs from the user: the Discogs credentials (a key with its secret,
// or a token) and which release images an import downloads.
//
// The credentials are stored only in protected form (platform/DataProtection.h): a binary value in
// the registry, the Base64 text of the protected bytes in a JSON file. A plain text found under a
// credential's key (settings from before) is taken as the credential and replaced by the protected
// form at the next save; a protected value that does not open for this user reads as empty. In memory
// they are plain text; they never go into logs or messages.
#include "settings/Options.h"

#include <string>

enum class ImageDownloadMode : int { None = 0, Primary = 1, All = 2 };
template <> const EnumNameTable<ImageDownloadMode> &EnumNameTable<ImageDownloadMode>::Get();

class WebImportOptions : public Options {
public:
    WebImportOptions();
    explicit WebImportOptions(std::shared_ptr<OptionsStore> store);
    WebImportOptions(const WebImportOptions &other);
    WebImportOptions &operator=(const WebImportOptions &other);
    ~WebImportOptions() override;

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const WebImportOptions &other) const;
    bool operator!=(const WebImportOptions &other) const { return !(*this == other); }

    // Whether a credential stored protected did not open at the last load (its field is then empty).
    // Saves keep such a credential, whatever its empty field, for when it opens (its key readable again).
    bool HasUnopenedCredentials() const { return unopened_ != 0; }
    // The same for one credential, by its code name ("DiscogsKey", "DiscogsSecret", "DiscogsToken").
    bool IsUnopened(const wchar_t *name) const { return (unopened_ & Bit(name)) != 0; }
    // The user's choice to forget (or, with false, to keep) a credential that did not open: the next save
    // removes it, which is the one way to be rid of credentials sealed under another key.
    void ForgetUnopened(const wchar_t *name, bool forget = true);
    // Says so, once for the group, with the reason (and how to forget them, when they can never open);
    // false when there is nothing to say.
    bool TellUnopenedCredentials() const;

    std::wstring DiscogsKey;
    std::wstring DiscogsSecret;
    std::wstring DiscogsToken;
    ImageDownloadMode ImageDownload = ImageDownloadMode::Primary;

private:
    enum class Stored { Done, NotSealed, NotCleared };

    void LoadProtected(OptionsStore &store, const wchar_t *name, std::wstring &value);
    // NotSealed when the value could not be sealed, NotCleared when a cleared value stays stored
    // because the key cannot be read (the reason in failure): nothing is written over a sealed value
    // stored before.
    Stored SaveProtected(OptionsStore &store, const wchar_t *name, const std::wstring &value,
                         std::wstring &failure);
    static unsigned Bit(const wchar_t *name);

    // One bit per credential whose stored value did not open at the last load, and per such credential
    // that the user chose to forget.
    unsigned unopened_ = 0;
    unsigned forget_ = 0;
};
