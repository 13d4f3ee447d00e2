/*
 * Checks the program-wide settings and the folder rules that depend on them: the default encoder
 * folder, how the temp mode is stored, and where the working file for a source goes. The temp
 * folder tests run from a table whose rows give a mode and a source path with the folder and file
 * name expected for them. Both fixtures hold a scoped configuration folder, and the registry file
 * and the user temp folder are made inside it.
 */
#include "settings/GlobalOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"
#include "platform/SystemFolders.h"

#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using test_support::Wide;

class GlobalOptionsTest : public ::testing::Test {
protected:
    ScopedConfigFolder config;
};

TEST_F(GlobalOptionsTest, EmptyEncoderFolderLoadsAsTheDefaultOne) {
    GlobalOptions options;
    options.LoadFromJsonText(R"({"Encoder Path": ""})");
    EXPECT_EQ(options.EncoderPath, GetDefaultEncoderFolder());
    options.LoadFromJsonText(R"({"Encoder Path": "/opt/enc"})");
    EXPECT_EQ(options.EncoderPath, L"/opt/enc");
    EXPECT_EQ(GetDefaultEncoderFolder(), L"/Encoders") << "beside the root of the program's path";
}

TEST_F(GlobalOptionsTest, TempModeAsNameInJsonAndNumberInTheRegistry) {
    GlobalOptions options;
    options.LoadFromJsonText(R"({"Temp Mode": "User"})");
    EXPECT_EQ(options.TempMode, TempFolderMode::User);

    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    // Written under Settings but loaded through the Global section, so that section maps onto the
    // same place in the registry. 1136 is the number that reads back as Working.
    registry->WriteInt(L"Settings", L"Temp Mode", 1136);
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    GlobalOptions fromRegistry(root->GetSection(L"Global"));
    fromRegistry.Load();
    EXPECT_EQ(fromRegistry.TempMode, TempFolderMode::Working);

    OptionsStoreJson json;
    fromRegistry.Save(json, true);
    EXPECT_EQ(json.GetDocument()["Temp Mode"], "Working");
    EXPECT_EQ(json.GetDocument()["VolControl"], "");
    // The count guards the set of saved keys: a setting added or dropped changes it.
    EXPECT_EQ(json.GetDocument().size(), 9u);
}

TEST_F(GlobalOptionsTest, SystemFolders) {
    EXPECT_EQ(GetSystemFolder(0), Wide(std::filesystem::temp_directory_path().lexically_normal()));
    EXPECT_EQ(GetSystemFolder(1), Wide(platform::GetProgramPath()));
    EXPECT_FALSE(GetSystemFolder(2).empty());
    EXPECT_TRUE(GetSystemFolder(3).empty());
    EXPECT_TRUE(GetSystemFolder(-1).empty());
}

struct TempCase {
    const char *name;
    TempFolderMode mode;
    bool tempPathExists;
    const wchar_t *source;
    // Expected folder: "private" (our folder in the system temp), "user" (TempPath), or a literal.
    const wchar_t *folder;
    const wchar_t *file;
};

// Adds only the parameter interface; TestWithParam would bring in a second testing::Test beside
// the one from GlobalOptionsTest.
class TempFolderTest : public GlobalOptionsTest, public ::testing::WithParamInterface<TempCase> {};

TEST_P(TempFolderTest, FolderAndWorkingFileOfASource) {
    const TempCase &c = GetParam();
    GlobalOptions options;
    options.TempMode = c.mode;
    std::filesystem::path user = config.GetRoot() / "user temp";
    // The path goes into TempPath either way. When the folder does not exist, User mode is
    // expected to fall back to the private folder.
    if (c.tempPathExists)
        std::filesystem::create_directories(user);
    options.TempPath = Wide(user);

    std::wstring expected = c.folder;
    if (expected == L"private")
        expected = Wide(platform::GetPrivateTempFolder());
    else if (expected == L"user")
        expected = Wide(user);
    EXPECT_EQ(options.GetTempFolder(c.source), expected);
    // The root folder already ends in a slash, so /x.wav gives /x.~.wav and not //x.~.wav.
    EXPECT_EQ(options.GetTempFilePath(c.source), expected + (expected == L"/" ? L"" : L"/") + c.file);
}

// The last extension gives way to .~.wav, so a.b.wav becomes a.b.~.wav. A dot in a folder name or
// at the start of the file name does not begin an extension: .wav becomes .wav.~.wav. A mode
// outside the named values, such as 7, acts as Working, and a bare file name gets the folder "."
// for its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, TempFolderTest,
    ::testing::Values(
        TempCase{"SystemTemp", TempFolderMode::SystemTemp, true, L"/music/side a.flac", L"private",
                 L"side a.~.wav"},
        TempCase{"UserFolder", TempFolderMode::User, true, L"/music/side a.flac", L"user", L"side a.~.wav"},
        TempCase{"UserFolderMissing", TempFolderMode::User, false, L"/music/a.wav", L"private", L"a.~.wav"},
        TempCase{"Working", TempFolderMode::Working, false, L"/music/side a.flac", L"/music",
                 L"side a.~.wav"},
        TempCase{"UnnamedValueIsWorking", static_cast<TempFolderMode>(7), false, L"/m/x.wav", L"/m",
                 L"x.~.wav"},
        TempCase{"DotInFolderOnly", TempFolderMode::Working, false, L"/my.music/side", L"/my.music",
                 L"side.~.wav"},
        TempCase{"TwoDots", TempFolderMode::Working, false, L"/m/a.b.wav", L"/m", L"a.b.~.wav"},
        TempCase{"HiddenName", TempFolderMode::Working, false, L"/m/.wav", L"/m", L".wav.~.wav"},
        TempCase{"AtTheRoot", TempFolderMode::Working, false, L"/x.wav", L"/", L"x.~.wav"},
        TempCase{"BareName", TempFolderMode::Working, false, L"x.wav", L".", L"x.~.wav"}),
    [](const ::testing::TestParamInfo<TempCase> &info) { return info.param.name; });

} // namespace
