/*
 * Checks a settings store that keeps typed values by section and name in a JSON file. Values
 * written through one Registry are mostly read back through a second one on the same path, which
 * shows what reached the file and not just what the first held in memory. Inode numbers tell
 * whether a write replaced the file or left it alone. Damaged, unreadable and unwritable files are
 * prepared before the Registry is made, and the tests then check its warning, its error text and
 * what it still remembers.
 */
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/FileBytes.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Registry;

using test_support::ReadText;

// The config folder may not exist yet.
void WriteText(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::create_directories(path.parent_path());
    test_support::WriteText(path, text);
}

// Tells one file from its replacement under the same name. A new file made while the old one still
// exists cannot share its inode number, so a changed number means a replacement and an equal one
// means that no replacement took place.
ino_t Inode(const std::filesystem::path &path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class RegistryTest : public ::testing::Test {
protected:
    std::filesystem::path FilePath() const { return config.GetFolder() / "registry.json"; }
    // The order of a directory_iterator is unspecified, so the names are sorted to allow
    // comparison with a fixed list.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(config.GetFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Sets the config folder variable before the test body runs; the folder itself does not exist
    // until something creates it.
    ScopedConfigFolder config;
};

TEST_F(RegistryTest, DefaultPathFollowsTheConfigFolder) {
    EXPECT_EQ(Registry::GetDefaultPath(), FilePath());
    EXPECT_EQ(Registry::GetDefault()->GetPath(), FilePath());
}

TEST_F(RegistryTest, EveryValueKindSurvivesAReloadFromTheFile) {
    // Includes a zero byte and bytes above 0x7F, which cannot stand as they are in JSON text, so
    // they must survive being encoded and decoded.
    const std::vector<unsigned char> bytes = {0, 1, 2, 0xFF, 0x80, 'x'};
    {
        // The block ends this object's life before the file is read again, so nothing below can
        // come from its memory.
        Registry registry(FilePath());
        EXPECT_TRUE(registry.WriteInt(L"Settings", L"Number", -123456));
        EXPECT_TRUE(registry.WriteInt(L"Settings", L"Largest", INT_MAX));
        EXPECT_TRUE(registry.WriteString(L"Settings", L"Text", L"Säte \u20ac \U0001F3B5"));
        EXPECT_TRUE(registry.WriteString(L"Tip", L"Empty", L""));
        EXPECT_TRUE(registry.WriteBinary(L"Filters", L"Points", bytes.data(), bytes.size()));
        // A null pointer is accepted with size 0 and stores an empty value, which is not the same
        // as a missing one: GetBinary returns true for it below.
        EXPECT_TRUE(registry.WriteBinary(L"Filters", L"Nothing", nullptr, 0));
    }
    Registry reloaded(FilePath());
    EXPECT_TRUE(reloaded.GetWarning().empty());
    EXPECT_EQ(reloaded.GetInt(L"Settings", L"Number", 0), -123456);
    EXPECT_EQ(reloaded.GetInt(L"Settings", L"Largest", 0), INT_MAX);
    EXPECT_EQ(reloaded.GetString(L"Settings", L"Text", L"-"), L"Säte \u20ac \U0001F3B5");
    // The kind is asked for because an empty string alone would not show whether the value exists.
    EXPECT_EQ(reloaded.GetKind(L"Tip", L"Empty"), Registry::Kind::String);
    std::vector<unsigned char> read;
    EXPECT_TRUE(reloaded.GetBinary(L"Filters", L"Points", read));
    EXPECT_EQ(read, bytes);
    // The vector still holds the six bytes of the previous call, so finding it empty afterwards
    // shows that GetBinary replaces the content and does not append.
    EXPECT_TRUE(reloaded.GetBinary(L"Filters", L"Nothing", read));
    EXPECT_TRUE(read.empty());
}

TEST_F(RegistryTest, MissingValuesAndOtherKindsGiveTheDefault) {
    Registry registry(FilePath());
    registry.WriteString(L"Settings", L"Text", L"7");
    registry.WriteInt(L"Settings", L"Number", 7);
    // Values are not converted between kinds: the text "7" is not read as a number, nor the number
    // 7 as text.
    EXPECT_EQ(registry.GetInt(L"Settings", L"Text", -1), -1);
    EXPECT_EQ(registry.GetString(L"Settings", L"Number", L"d"), L"d");
    // Starts with one element to show that the output is cleared even when the call returns false.
    std::vector<unsigned char> read = {1};
    EXPECT_FALSE(registry.GetBinary(L"Settings", L"Text", read));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(registry.GetInt(L"Nowhere", L"Number", 5), 5);
    EXPECT_EQ(registry.GetKind(L"Settings", L"Missing"), Registry::Kind::None);
}

TEST_F(RegistryTest, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
    Registry registry(FilePath());
    registry.WriteInt(L"Settings", L"Fade Linear", 1);
    // Finds the value written just before in spite of the other case, so it becomes 2 and no
    // second section or name is added.
    registry.WriteInt(L"SETTINGS", L"fade linear", 2);
    EXPECT_EQ(registry.GetInt(L"settings", L"FADE LINEAR", 0), 2);
    EXPECT_EQ(registry.GetValueNames(L"Settings"), std::vector<std::wstring>{L"Fade Linear"});
    EXPECT_EQ(registry.GetSectionNames(), std::vector<std::wstring>{L"Settings"});
}

TEST_F(RegistryTest, DeleteRemovesValuesAndSections) {
    {
        Registry registry(FilePath());
        registry.WriteInt(L"Settings", L"A", 1);
        registry.WriteInt(L"Settings", L"B", 2);
        registry.WriteInt(L"Tip", L"StartUp", 1);
        EXPECT_TRUE(registry.DeleteValue(L"Settings", L"a"));
        // Deleting what is not there counts as success, since the value is absent afterwards
        // either way.
        EXPECT_TRUE(registry.DeleteValue(L"Settings", L"NeverThere"));
        EXPECT_TRUE(registry.DeleteSection(L"Tip"));
    }
    Registry reloaded(FilePath());
    EXPECT_EQ(reloaded.GetKind(L"Settings", L"A"), Registry::Kind::None);
    EXPECT_EQ(reloaded.GetInt(L"Settings", L"B", 0), 2);
    EXPECT_EQ(reloaded.GetKind(L"Tip", L"StartUp"), Registry::Kind::None);
}

TEST_F(RegistryTest, FileIsPrivateAndReplacedAtomically) {
    Registry registry(FilePath());
    registry.WriteInt(L"Settings", L"A", 1);
    struct stat st {};
    ASSERT_EQ(::stat(FilePath().c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be exactly read and write for the
    // owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(config.GetFolder().c_str(), &st), 0);
    // 0077 selects the bits for group and others, which must all be clear; the owner's bits are
    // not checked here.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the config folder is created private";

    // A reader holding the old file keeps reading the old content: the file is replaced, not rewritten.
    ino_t before = Inode(FilePath());
    std::ifstream oldReader(FilePath());
    registry.WriteInt(L"Settings", L"A", 2);
    EXPECT_NE(Inode(FilePath()), before);
    std::stringstream oldText;
    oldText << oldReader.rdbuf();
    // The searched text includes the space after the colon, so this check depends on the layout of
    // the written JSON as well as on the value.
    EXPECT_NE(oldText.str().find("\"A\": 1"), std::string::npos);
    EXPECT_NE(ReadText(FilePath()).find("\"A\": 2"), std::string::npos);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.json"}) << "no temporary file left";
}

TEST_F(RegistryTest, UpdateScopeWritesOnceWhenTheOutermostScopeCloses) {
    Registry registry(FilePath());
    registry.WriteInt(L"Settings", L"A", 1);
    ino_t before = Inode(FilePath());
    {
        Registry::UpdateScope outer(registry);
        registry.WriteInt(L"Settings", L"A", 2);
        {
            Registry::UpdateScope inner(registry);
            registry.WriteString(L"Settings", L"B", L"b");
        }
        // The inner scope has closed but the outer one is still open, so nothing may be written
        // yet. A fresh Registry therefore still reads 1 from the file, although A is already 2 in
        // memory.
        EXPECT_EQ(Inode(FilePath()), before);
        EXPECT_EQ(Registry(FilePath()).GetInt(L"Settings", L"A", 0), 1);
    }
    EXPECT_NE(Inode(FilePath()), before);
    Registry reloaded(FilePath());
    EXPECT_EQ(reloaded.GetInt(L"Settings", L"A", 0), 2);
    EXPECT_EQ(reloaded.GetString(L"Settings", L"B", L""), L"b");
}

TEST_F(RegistryTest, RewritingAnUnchangedValueDoesNotTouchTheFile) {
    Registry registry(FilePath());
    registry.WriteString(L"Settings", L"A", L"same");
    ino_t before = Inode(FilePath());
    // Returns true without writing, because the file already holds the value.
    EXPECT_TRUE(registry.WriteString(L"Settings", L"A", L"same"));
    EXPECT_EQ(Inode(FilePath()), before);
}

// One kind of damaged content. The name becomes part of the test's name, so GoogleTest allows only
// letters, digits and underscores in it, and it must be unique in the suite.
struct DamagedCase {
    const char *name;
    const char *text;
    bool keepsReadableValue; // "Settings"/"Good" = 5 survives
};

// Takes the folder and path helpers from RegistryTest and adds GetParam, so that one test body
// runs once for each DamagedCase.
class RegistryDamageTest : public RegistryTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(RegistryDamageTest, DamagedFileIsKeptAsideAndReported) {
    const DamagedCase &c = GetParam();
    // The text must be in place before the Registry is made, because the warning is checked with
    // no other call in between.
    WriteText(FilePath(), c.text);
    Registry registry(FilePath());
    EXPECT_NE(registry.GetWarning().find(L"damaged"), std::wstring::npos);
    // Damage does not block later writes, since the old bytes are kept in the copy; only a file
    // that cannot be read makes the registry read-only.
    EXPECT_FALSE(registry.IsReadOnly());
    std::filesystem::path aside = FilePath();
    aside += ".damaged";
    EXPECT_EQ(ReadText(aside), c.text) << "the damaged file keeps every byte";
    // 0 is the default for a lost value. The truncated text does contain "Good": 5, but it is not
    // complete JSON, so nothing is taken from it.
    EXPECT_EQ(registry.GetInt(L"Settings", L"Good", 0), c.keepsReadableValue ? 5 : 0);
    if (c.keepsReadableValue) {
        EXPECT_EQ(Registry(FilePath()).GetInt(L"Settings", L"Good", 0), 5) << "readable part written back";
    }

    // A second damaged file does not replace the first copy.
    WriteText(FilePath(), c.text);
    // The name ending in .damaged is taken by now, so this copy gets .damaged.1 and the first
    // stays as it was.
    Registry again(FilePath());
    std::filesystem::path second = FilePath();
    second += ".damaged.1";
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(ReadText(aside), c.text);
}

// The cases that keep the value are valid JSON objects in which a single entry or section is
// wrong, so the rest can be used. The other three do not yield an object at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryDamageTest,
    ::testing::Values(DamagedCase{"Truncated", "{\"Settings\": {\"Good\": 5", false},
                      DamagedCase{"Empty", "", false}, DamagedCase{"NotAnObject", "[1, 2]", false},
                      DamagedCase{"UnknownValueKind", "{\"Settings\": {\"Good\": 5, \"Bad\": [1]}}", true},
                      DamagedCase{"FloatValue", "{\"Settings\": {\"Good\": 5, \"Bad\": 1.5}}", true},
                      DamagedCase{"BadBinary", "{\"Settings\": {\"Good\": 5, \"Bad\": {\"binary\": \"@@\"}}}",
                                  true},
                      DamagedCase{"SectionNotObject", "{\"Settings\": {\"Good\": 5}, \"Tip\": 3}", true}),
    [](const ::testing::TestParamInfo<DamagedCase> &info) { return info.param.name; });

TEST_F(RegistryTest, UnreadableFileIsNeverOverwritten) {
    // A folder where the file should be: it exists but cannot be read as a file, whoever we are.
    std::filesystem::create_directories(FilePath());
    // Still being there at the end shows that the folder was not cleared away to make room for the
    // file.
    std::ofstream(FilePath() / "keep") << "x";
    Registry registry(FilePath());
    EXPECT_TRUE(registry.IsReadOnly());
    EXPECT_FALSE(registry.GetWarning().empty());
    // The result speaks of the file and not of memory: the write returns false, yet the value can
    // be read back below.
    EXPECT_FALSE(registry.WriteInt(L"Settings", L"A", 2));
    EXPECT_FALSE(registry.GetErrorText().empty());
    EXPECT_EQ(registry.GetInt(L"Settings", L"A", 0), 2) << "kept in memory for this run";
    EXPECT_TRUE(std::filesystem::exists(FilePath() / "keep"));
}

TEST_F(RegistryTest, WriteFailureIsReportedAndRetriedWithTheNextChange) {
    // The folder cannot be made while a file stands in its place.
    std::filesystem::path blocked = config.GetRoot() / "blocked";
    std::ofstream(blocked) << "x";
    Registry registry(blocked / "registry.json");
    EXPECT_FALSE(registry.WriteInt(L"Settings", L"A", 2));
    EXPECT_FALSE(registry.GetErrorText().empty());
    EXPECT_EQ(registry.GetInt(L"Settings", L"A", 0), 2) << "kept in memory";
    std::filesystem::remove(blocked);
    // With the obstacle gone the folder can be created. Writing B stores the whole content, so A,
    // which had stayed in memory only, reaches the file with it.
    EXPECT_TRUE(registry.WriteInt(L"Settings", L"B", 3));
    EXPECT_TRUE(registry.GetErrorText().empty());
    Registry reloaded(blocked / "registry.json");
    EXPECT_EQ(reloaded.GetInt(L"Settings", L"A", 0), 2);
    EXPECT_EQ(reloaded.GetInt(L"Settings", L"B", 0), 3);
}

} // namespace
