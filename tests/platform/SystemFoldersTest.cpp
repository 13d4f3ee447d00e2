#include "platform/SystemFolders.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string &name, const char *value) {
        const char *old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class SystemFoldersTest : public ::testing::Test {
protected:
    ScopedConfigFolder scratch;
    ScopedEnvironment env;
};

TEST_F(SystemFoldersTest, ConfigFolderRules) {
    std::string root = scratch.GetRoot().string();
    env.Set("QUORVANE_CONFIG_DIR", nullptr);
    env.Set("HOME", root.c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::GetConfigFolder(), scratch.GetRoot() / ".config/Halcyra/Quorvane");
    env.Set("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(platform::GetConfigFolder(), std::filesystem::path("/xdg/Halcyra/Quorvane"));
    env.Set("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(platform::GetConfigFolder(), scratch.GetRoot() / ".config/Halcyra/Quorvane");
    env.Set("QUORVANE_CONFIG_DIR", "/moved");
    EXPECT_EQ(platform::GetConfigFolder(), std::filesystem::path("/moved"));
}

TEST_F(SystemFoldersTest, CreatePrivateFolderMakesMissingParents) {
    std::filesystem::path folder = scratch.GetRoot() / "a/b/c";
    EXPECT_TRUE(platform::CreatePrivateFolder(folder));
    EXPECT_TRUE(platform::CreatePrivateFolder(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(scratch.GetRoot() / "file") << "x";
    EXPECT_FALSE(platform::CreatePrivateFolder(scratch.GetRoot() / "file/sub"));
}

TEST_F(SystemFoldersTest, PrivateTempFolderIsOursAlone) {
    std::filesystem::path temp = scratch.GetRoot() / "tmp";
    std::filesystem::create_directories(temp);
    env.Set("TMPDIR", temp.c_str());
    std::filesystem::path expected = temp / ("quorvane-" + std::to_string(::geteuid()));

    std::filesystem::path folder = platform::GetPrivateTempFolder();
    EXPECT_EQ(folder, expected);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Loosened permissions are tightened again.
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(platform::GetPrivateTempFolder(), expected);
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SystemFoldersTest, PrivateTempFolderAvoidsAPlantedLink) {
    std::filesystem::path temp = scratch.GetRoot() / "tmp2";
    std::filesystem::path elsewhere = scratch.GetRoot() / "elsewhere";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::path name = temp / ("quorvane-" + std::to_string(::geteuid()));
    std::filesystem::create_directory_symlink(elsewhere, name);
    env.Set("TMPDIR", temp.c_str());

    std::filesystem::path folder = platform::GetPrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder, name);
    EXPECT_EQ(folder.parent_path(), temp);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::GetPrivateTempFolder(), folder) << "the same folder for the rest of the run";
}

TEST_F(SystemFoldersTest, DocumentsFolder) {
    std::string home = scratch.GetRoot().string();
    env.Set("HOME", home.c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::GetDocumentsFolder(), scratch.GetRoot() / "Documents");
    std::filesystem::create_directories(scratch.GetRoot() / ".config");
    std::ofstream(scratch.GetRoot() / ".config/user-dirs.dirs")
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(platform::GetDocumentsFolder(), scratch.GetRoot() / "Dokumente");
}

TEST_F(SystemFoldersTest, ProgramPathIsThisProgram) {
    std::filesystem::path self = platform::GetProgramPath();
    EXPECT_EQ(self.filename(), "platform_tests");
}

} // namespace
