#include "settings/WebImportOptions.h"

#include "foundation/Base64.h"
#include "platform/DataProtection.h"
#include "platform/Registry.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"

#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingPrompter.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using test_support::ReadText;

class WebImportOptionsTest : public ::testing::Test {
protected:
    std::filesystem::path RegistryFile() const { return config.GetFolder() / "registry.json"; }
    std::shared_ptr<OptionsStore> Section() const {
        auto root =
            std::make_shared<OptionsStoreRegistry>(std::make_shared<platform::Registry>(RegistryFile()));
        return root->GetSection(L"WebImport");
    }
    // The key file made unreadable: moved aside, with a folder at its name; KeyReadsAgain mends it.
    void MakeKeyUnreadable() const {
        std::filesystem::rename(platform::GetProtectionKeyPath(), KeyAside());
        std::filesystem::create_directory(platform::GetProtectionKeyPath());
    }
    void KeyReadsAgain() const {
        std::filesystem::remove(platform::GetProtectionKeyPath());
        std::filesystem::rename(KeyAside(), platform::GetProtectionKeyPath());
    }
    std::filesystem::path KeyAside() const { return config.GetRoot() / "key"; }
    static WebImportOptions WithCredentials() {
        WebImportOptions options;
        options.DiscogsKey = L"KeyOfTheUser";
        options.DiscogsSecret = L"SecretOfTheUser";
        options.DiscogsToken = L"TokenOfTheUser";
        options.ImageDownload = ImageDownloadMode::All;
        return options;
    }
    // Every credential, in the forms a careless store could hold it.
    static void ExpectNoClearText(const std::string &raw) {
        for (const std::string secret : {"KeyOfTheUser", "SecretOfTheUser", "TokenOfTheUser"}) {
            EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
            std::string utf16;
            for (char c : secret)
                utf16 += std::string{c, '\0'};
            EXPECT_EQ(raw.find(utf16), std::string::npos) << secret << " as UTF-16";
            std::vector<std::uint8_t> bytes(utf16.begin(), utf16.end());
            EXPECT_EQ(raw.find(Base64Encode(bytes).substr(0, 16)), std::string::npos)
                << secret << " as Base64";
            EXPECT_EQ(
                raw.find(Base64Encode(std::vector<std::uint8_t>(secret.begin(), secret.end())).substr(0, 12)),
                std::string::npos)
                << secret << " as Base64";
        }
    }

    ScopedConfigFolder config;
};

TEST_F(WebImportOptionsTest, FreshGroupWritesImageDownloadAsItsName) {
    OptionsStoreJson store;
    WebImportOptions().Save(store, true);
    EXPECT_EQ(store.GetDocument()["ImageDownload"], "Primary");
    EXPECT_EQ(store.GetDocument()["DiscogsToken"], "") << "an empty credential is an empty binary value";
}

TEST_F(WebImportOptionsTest, ImageDownloadNamesAndNumbersFromJson) {
    const std::pair<const char *, ImageDownloadMode> cases[] = {{"all", ImageDownloadMode::All},
                                                                {"2", ImageDownloadMode::All},
                                                                {"NONE", ImageDownloadMode::None},
                                                                {"many", ImageDownloadMode::None},
                                                                {"Primary", ImageDownloadMode::Primary}};
    for (const auto &[text, expected] : cases) {
        WebImportOptions options;
        options.LoadFromJsonText(std::string("{\"ImageDownload\": \"") + text + "\"}");
        EXPECT_EQ(options.ImageDownload, expected) << text;
    }
}

TEST_F(WebImportOptionsTest, GroupsDifferingInOneCredentialDiffer) {
    WebImportOptions a = WithCredentials(), b = WithCredentials();
    EXPECT_EQ(a, b);
    b.DiscogsToken += L"x";
    EXPECT_NE(a, b);
    b = a;
    b.DiscogsSecret.clear();
    EXPECT_NE(a, b);
}

TEST_F(WebImportOptionsTest, RegistryHoldsCredentialsOnlyProtected) {
    WebImportOptions options = WithCredentials();
    options.Save(*Section(), false);
    platform::Registry registry(RegistryFile());
    EXPECT_EQ(registry.GetKind(L"Settings", L"DiscogsToken"), platform::Registry::Kind::Binary);
    EXPECT_EQ(registry.GetInt(L"Settings", L"ImageDownload", 0), 2);
    ExpectNoClearText(ReadText(RegistryFile()));

    WebImportOptions loaded;
    loaded.Load(*Section());
    EXPECT_EQ(loaded, options);
}

TEST_F(WebImportOptionsTest, SettingsFileHoldsCredentialsOnlyProtected) {
    std::filesystem::path file = config.GetRoot() / "settings.json";
    std::wstring path = codepage::FromUtf8(file.string());
    ASSERT_TRUE(WithCredentials().SaveToJsonFile(path));
    std::string raw = ReadText(file);
    ExpectNoClearText(raw);
    nlohmann::json document = nlohmann::json::parse(raw);
    EXPECT_TRUE(document["DiscogsKey"].is_string()) << "members stay where other programs look for them";

    WebImportOptions loaded;
    loaded.LoadFromJsonFile(path);
    EXPECT_EQ(loaded, WithCredentials());
}

TEST_F(WebImportOptionsTest, PlainTokenFromOlderSettingsIsReadThenStoredProtected) {
    {
        platform::Registry registry(RegistryFile());
        registry.WriteString(L"Settings", L"DiscogsToken", L"TokenOfTheUser");
    }
    WebImportOptions options(Section());
    options.Load();
    EXPECT_EQ(options.DiscogsToken, L"TokenOfTheUser");
    EXPECT_TRUE(options.DiscogsKey.empty());
    EXPECT_TRUE(options.Save(false));
    EXPECT_EQ(platform::Registry(RegistryFile()).GetKind(L"Settings", L"DiscogsToken"),
              platform::Registry::Kind::Binary);
    ExpectNoClearText(ReadText(RegistryFile()));
    WebImportOptions again(Section());
    again.Load();
    EXPECT_EQ(again.DiscogsToken, L"TokenOfTheUser");

    // The same for a settings file written before the protected form.
    WebImportOptions fromJson;
    fromJson.LoadFromJsonText(R"({"DiscogsKey": "k", "DiscogsSecret": "", "DiscogsToken": null})");
    EXPECT_EQ(fromJson.DiscogsKey, L"k");
    EXPECT_TRUE(fromJson.DiscogsSecret.empty());
    EXPECT_TRUE(fromJson.DiscogsToken.empty());
}

TEST_F(WebImportOptionsTest, AnotherUsersKeyGivesEmptyCredentials) {
    std::filesystem::path file = config.GetRoot() / "settings.json";
    std::wstring path = codepage::FromUtf8(file.string());
    ASSERT_TRUE(WithCredentials().SaveToJsonFile(path));
    WithCredentials().Save(*Section(), false);

    // Another user (or this one after losing the key file) has another key.
    std::filesystem::remove(platform::GetProtectionKeyPath());
    std::vector<unsigned char> unused;
    ASSERT_TRUE(platform::ProtectData(reinterpret_cast<const unsigned char *>("x"), 1, unused));

    WebImportOptions fromFile = WithCredentials();
    fromFile.LoadFromJsonFile(path);
    EXPECT_TRUE(fromFile.DiscogsKey.empty());
    EXPECT_TRUE(fromFile.DiscogsSecret.empty());
    EXPECT_TRUE(fromFile.DiscogsToken.empty());
    EXPECT_EQ(fromFile.ImageDownload, ImageDownloadMode::All) << "the other values still load";

    WebImportOptions fromRegistry = WithCredentials();
    fromRegistry.Load(*Section());
    EXPECT_TRUE(fromRegistry.DiscogsToken.empty());
    EXPECT_EQ(fromRegistry.ImageDownload, ImageDownloadMode::All);
}

TEST_F(WebImportOptionsTest, WithoutProtectionNothingIsStoredInTheClear) {
    // No key can be made: the config folder cannot be created where a file stands.
    std::filesystem::path blocked = config.GetRoot() / "blocked";
    std::ofstream(blocked) << "x";
    ::setenv("QUORVANE_CONFIG_DIR", (blocked / "config").c_str(), 1);
    OptionsStoreJson store;
    store.Parse(R"({"DiscogsToken": "OldPlainToken"})");
    WithCredentials().Save(store, true);
    ExpectNoClearText(store.GetText());
    EXPECT_EQ(store.GetText().find("OldPlainToken"), std::string::npos) << "an older clear value is replaced";
    EXPECT_EQ(store.GetDocument()["DiscogsToken"], "");
    EXPECT_EQ(store.GetDocument()["ImageDownload"], "All");
}

// The key file is there but cannot be read (here: a folder stands at its name). Nothing can be sealed,
// and nothing sealed before opens: the credentials stored before stay for when the key reads again,
// and a credential that could not be sealed is reported once, without its text.
TEST_F(WebImportOptionsTest, AnUnreadableKeyLosesNoStoredCredential) {
    WithCredentials().Save(*Section(), false);
    MakeKeyUnreadable();

    test_support::RecordingPrompter prompter;
    WebImportOptions changed = WithCredentials();
    changed.DiscogsToken = L"NewTokenOfTheUser";
    changed.Save(*Section(), false);
    ASSERT_EQ(prompter.texts.size(), 1u) << "one message for the group";
    EXPECT_EQ(prompter.texts[0].rfind(L"The Discogs credentials could not be saved", 0), 0u)
        << codepage::ToUtf8(prompter.texts[0]);
    EXPECT_EQ(prompter.texts[0].find(L"OfTheUser"), std::wstring::npos) << "no credential in a message";

    // Read now, they are empty; saved again as read, they stay as they were stored.
    WebImportOptions unreadable;
    unreadable.Load(*Section());
    EXPECT_TRUE(unreadable.DiscogsToken.empty());
    unreadable.Save(*Section(), false);
    EXPECT_EQ(prompter.texts.size(), 1u) << "nothing to seal, nothing to report";
    ExpectNoClearText(ReadText(RegistryFile()));

    KeyReadsAgain();
    WebImportOptions loaded;
    loaded.Load(*Section());
    EXPECT_EQ(loaded, WithCredentials());
}

// Whatever keeps a credential from being stored, cleared or opened is told: once for the group, with
// the reason, never with a credential's text.
TEST_F(WebImportOptionsTest, CredentialsThatCannotBeSealedClearedOrOpenedAreTold) {
    WithCredentials().Save(*Section(), false);
    WebImportOptions shown;
    shown.Load(*Section());
    EXPECT_FALSE(shown.HasUnopenedCredentials());

    const std::filesystem::path key = platform::GetProtectionKeyPath();
    MakeKeyUnreadable();
    test_support::RecordingPrompter prompter;
    const auto lastText = [&] { return prompter.texts.empty() ? std::wstring() : prompter.texts.back(); };

    // Sealing fails on a key file that is there: it cannot be read, not created.
    WebImportOptions typed = shown;
    typed.DiscogsToken = L"NewTokenOfTheUser";
    typed.Save(*Section(), false);
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_NE(lastText().find(L"Cannot read the protection key "), std::wstring::npos)
        << codepage::ToUtf8(lastText());

    // A field the user clears (they saw its value) stays stored while the key cannot be read: said so.
    WebImportOptions cleared = shown;
    cleared.DiscogsKey.clear();
    cleared.DiscogsSecret.clear();
    cleared.DiscogsToken.clear();
    cleared.Save(*Section(), false);
    ASSERT_EQ(prompter.texts.size(), 2u) << "one message for the group";
    EXPECT_EQ(lastText().rfind(L"The cleared Discogs credentials stay stored", 0), 0u)
        << codepage::ToUtf8(lastText());
    EXPECT_NE(lastText().find(L"Cannot read the protection key "), std::wstring::npos);

    // Credentials that do not open on loading are told once, when asked, with the reason.
    WebImportOptions unopened;
    unopened.Load(*Section());
    EXPECT_TRUE(unopened.HasUnopenedCredentials());
    EXPECT_EQ(prompter.texts.size(), 2u) << "loading itself says nothing";
    EXPECT_TRUE(unopened.TellUnopenedCredentials());
    ASSERT_EQ(prompter.texts.size(), 3u);
    EXPECT_EQ(lastText().rfind(L"The stored Discogs credentials could not be opened", 0), 0u)
        << codepage::ToUtf8(lastText());
    EXPECT_NE(lastText().find(L"Cannot read the protection key "), std::wstring::npos);
    for (const std::wstring &text : prompter.texts)
        EXPECT_EQ(text.find(L"OfTheUser"), std::wstring::npos) << "no credential in a message";

    // Back with its key, nothing was lost.
    KeyReadsAgain();
    WebImportOptions again;
    again.Load(*Section());
    EXPECT_EQ(again, WithCredentials());
    EXPECT_FALSE(again.TellUnopenedCredentials());
    EXPECT_EQ(prompter.texts.size(), 3u);

    // Under another key they do not open: told so; saved as read they stay, without a word; a clear of
    // values the user saw removes them without a word (they never open under this key).
    std::filesystem::remove(key);
    std::vector<unsigned char> unused;
    ASSERT_TRUE(platform::ProtectData(reinterpret_cast<const unsigned char *>("x"), 1, unused));
    WebImportOptions foreign;
    foreign.Load(*Section());
    EXPECT_TRUE(foreign.TellUnopenedCredentials());
    ASSERT_EQ(prompter.texts.size(), 4u);
    EXPECT_NE(lastText().find(L"another key"), std::wstring::npos) << codepage::ToUtf8(lastText());
    foreign.Save(*Section(), false);
    EXPECT_EQ(prompter.texts.size(), 4u);
    WebImportOptions still;
    still.Load(*Section());
    EXPECT_TRUE(still.HasUnopenedCredentials());
    WebImportOptions clearing = again;
    clearing.DiscogsKey.clear();
    clearing.DiscogsSecret.clear();
    clearing.DiscogsToken.clear();
    clearing.Save(*Section(), false);
    EXPECT_EQ(prompter.texts.size(), 4u);
    WebImportOptions empty;
    empty.Load(*Section());
    EXPECT_FALSE(empty.HasUnopenedCredentials());
}

// The key cannot be read at start, so the credentials load as empty fields; the user mends the key, and
// a save of the group before the next start (a zoom change is enough) keeps them as they were stored.
TEST_F(WebImportOptionsTest, CredentialsSurviveAKeyThatComesBack) {
    WithCredentials().Save(*Section(), false);
    MakeKeyUnreadable();
    test_support::RecordingPrompter prompter;
    WebImportOptions loaded;
    loaded.Load(*Section());
    ASSERT_TRUE(loaded.HasUnopenedCredentials());

    KeyReadsAgain();
    loaded.ImageDownload = ImageDownloadMode::None;
    loaded.Save(*Section(), false);
    loaded.Save(*Section(), true);
    EXPECT_TRUE(prompter.texts.empty());
    ExpectNoClearText(ReadText(RegistryFile()));

    WebImportOptions next;
    next.Load(*Section());
    EXPECT_FALSE(next.HasUnopenedCredentials());
    WebImportOptions expected = WithCredentials();
    expected.ImageDownload = ImageDownloadMode::None;
    EXPECT_EQ(next, expected);
}

// Credentials sealed under another key never open: saves keep them all the same (the old key may come
// back), and the start-up message says how to forget them. Forgetting them is the user's choice, one
// credential at a time; forgotten, nothing is left to tell. While the key cannot be read, a forgotten
// credential stays stored until it can, and the user is told.
TEST_F(WebImportOptionsTest, CredentialsUnderAnotherKeyAreForgottenOnlyWhenAsked) {
    WithCredentials().Save(*Section(), false);
    const std::filesystem::path key = platform::GetProtectionKeyPath();
    const std::filesystem::path aside = config.GetRoot() / "key";
    std::filesystem::rename(key, aside);
    std::vector<unsigned char> unused;
    ASSERT_TRUE(platform::ProtectData(reinterpret_cast<const unsigned char *>("x"), 1, unused));
    test_support::RecordingPrompter prompter;

    WebImportOptions foreign;
    foreign.Load(*Section());
    EXPECT_TRUE(foreign.IsUnopened(L"DiscogsKey"));
    EXPECT_TRUE(foreign.IsUnopened(L"DiscogsToken"));
    EXPECT_TRUE(foreign.TellUnopenedCredentials());
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0],
              L"The stored Discogs credentials could not be opened and are left empty. They "
              L"were protected with another key. To forget them, clear their fields under "
              L"Settings... in the Web Search window and press OK.");
    foreign.Save(*Section(), false);
    WebImportOptions kept;
    kept.Load(*Section());
    EXPECT_TRUE(kept.IsUnopened(L"DiscogsKey"));

    // Only the token is forgotten: the key and secret stay.
    kept.ForgetUnopened(L"DiscogsToken");
    kept.Save(*Section(), false);
    WebImportOptions partly;
    partly.Load(*Section());
    EXPECT_TRUE(partly.IsUnopened(L"DiscogsKey"));
    EXPECT_TRUE(partly.IsUnopened(L"DiscogsSecret"));
    EXPECT_FALSE(partly.IsUnopened(L"DiscogsToken"));

    // Asked to forget, then to keep after all (the field typed back): kept.
    partly.ForgetUnopened(L"DiscogsKey");
    partly.ForgetUnopened(L"DiscogsKey", false);
    partly.Save(*Section(), false);
    WebImportOptions still;
    still.Load(*Section());
    EXPECT_TRUE(still.IsUnopened(L"DiscogsKey"));

    // While the key cannot be read, a forgotten credential stays stored, and the user is told.
    const std::filesystem::path other = config.GetRoot() / "other-key";
    std::filesystem::rename(key, other);
    std::filesystem::create_directory(key);
    still.ForgetUnopened(L"DiscogsKey");
    still.ForgetUnopened(L"DiscogsSecret");
    still.Save(*Section(), false);
    ASSERT_EQ(prompter.texts.size(), 2u);
    EXPECT_EQ(prompter.texts[1].rfind(L"The cleared Discogs credentials stay stored", 0), 0u)
        << codepage::ToUtf8(prompter.texts[1]);
    std::filesystem::remove(key);
    std::filesystem::rename(other, key);
    WebImportOptions forgetting;
    forgetting.Load(*Section());
    EXPECT_TRUE(forgetting.HasUnopenedCredentials());
    forgetting.ForgetUnopened(L"DiscogsKey");
    forgetting.ForgetUnopened(L"DiscogsSecret");
    forgetting.Save(*Section(), false);

    WebImportOptions forgotten;
    forgotten.Load(*Section());
    EXPECT_FALSE(forgotten.HasUnopenedCredentials());
    EXPECT_FALSE(forgotten.TellUnopenedCredentials());
    EXPECT_EQ(prompter.texts.size(), 2u);
    for (const wchar_t *name : {L"DiscogsKey", L"DiscogsSecret", L"DiscogsToken"}) {
        BinaryValue stored;
        ASSERT_TRUE(Section()->ReadBinary(name, stored));
        EXPECT_EQ(stored.GetCount(), 0) << "removed from the store";
    }
    for (const std::wstring &text : prompter.texts)
        EXPECT_EQ(text.find(L"OfTheUser"), std::wstring::npos) << "no credential in a message";
}

TEST_F(WebImportOptionsTest, WrongTypeOfACredentialRaisesTheTypeError) {
    WebImportOptions options;
    EXPECT_THROW(options.LoadFromJsonText(R"({"DiscogsToken": 5})"), nlohmann::json::type_error);
}

} // namespace
