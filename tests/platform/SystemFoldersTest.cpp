/*
 * Checks which folders the platform layer picks for settings, temporary files and documents, and
 * how it creates the private ones. The tests steer it through environment variables such as HOME,
 * TMPDIR and the XDG ones, set before the call, and then compare the returned path or look at the
 * type and permissions of the folder on disk. The fixture puts the variables back after each test.
 * The check of shared cache folders runs under a normal user's identity and reports its verdict as
 * a status.
 */
#include "platform/SystemFolders.h"

#include "platform/OwnedFiles.h"
#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/ForeignDrives.h"
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // Goes backwards because a variable may have been set more than once: its first entry holds
    // the value from before the test and must be applied last. XDG_CONFIG_HOME, for example, is
    // set three times in ConfigFolderRules.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    // A null value removes the variable. The old value is copied before the change, since setenv
    // and unsetenv may invalidate the pointer from getenv.
    void Set(const std::string &name, const char *value) {
        const char *old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    // One entry for each call of Set, in order; nullopt means that the variable did not exist,
    // which is different from being empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class SystemFoldersTest : public ::testing::Test {
protected:
    ScopedConfigFolder scratch;
    // Must stay declared after scratch, so that it is destroyed first. It then puts back the
    // QUORVANE_CONFIG_DIR that scratch had set, and scratch restores the value from before the
    // test. The other order would leave the variable naming a removed folder.
    ScopedEnvironment env;
};

TEST_F(SystemFoldersTest, ConfigFolderRules) {
    std::string root = scratch.GetRoot().string();
    // The fixture has set this variable, and it wins over the others, so it has to go before the
    // HOME and XDG rules can be seen.
    env.Set("QUORVANE_CONFIG_DIR", nullptr);
    env.Set("HOME", root.c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::GetConfigFolder(), scratch.GetRoot() / ".config/Halcyra/Quorvane");
    env.Set("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(platform::GetConfigFolder(), std::filesystem::path("/xdg/Halcyra/Quorvane"));
    env.Set("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(platform::GetConfigFolder(), scratch.GetRoot() / ".config/Halcyra/Quorvane");
    // The override is used as it stands, without Halcyra/Quorvane added, and wins although
    // XDG_CONFIG_HOME and HOME are still set.
    env.Set("QUORVANE_CONFIG_DIR", "/moved");
    EXPECT_EQ(platform::GetConfigFolder(), std::filesystem::path("/moved"));
}

TEST_F(SystemFoldersTest, CreatePrivateFolderMakesMissingParents) {
    std::filesystem::path folder = scratch.GetRoot() / "a/b/c";
    EXPECT_TRUE(platform::CreatePrivateFolder(folder));
    // The second call finds the folder in place and must still report success.
    EXPECT_TRUE(platform::CreatePrivateFolder(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(scratch.GetRoot() / "file") << "x";
    // A plain file stands where a parent folder would be needed, so the call must fail.
    EXPECT_FALSE(platform::CreatePrivateFolder(scratch.GetRoot() / "file/sub"));
}

TEST_F(SystemFoldersTest, PrivateTempFolderIsOursAlone) {
    std::filesystem::path temp = scratch.GetRoot() / "tmp";
    std::filesystem::create_directories(temp);
    env.Set("TMPDIR", temp.c_str());
    // The user id in the name keeps users who share one temp folder apart.
    std::filesystem::path expected = temp / ("quorvane-" + std::to_string(::geteuid()));

    std::filesystem::path folder = platform::GetPrivateTempFolder();
    EXPECT_EQ(folder, expected);
    struct stat st {};
    // lstat does not follow links, so a link to a folder would not pass as a folder here.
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
    // The link occupies the very name the function would otherwise use, so it has to choose
    // another one in the same temp folder.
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

// Where others may rename what lies in the temp folder (no sticky bit), working files go to the cache
// folder, and an XDG_CACHE_HOME that another user may write in, or that is another user's however
// closed, is refused before anything is made in it; the work that needed the folder says why it could
// not be done, naming what is wrong with each folder.
TEST_F(SystemFoldersTest, ACacheFolderOthersMayWriteInIsRefusedBeforeAnythingIsMadeInIt) {
    const test_support::TempFolder temp("folders");
    // Others may pass through this folder but not list it, which lets the normal user reach the
    // folders inside.
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path shared = temp / "tmp", out = temp / "out";
    for (const fs::path &folder : {shared, out}) {
        fs::create_directory(folder);
        // Set in a separate step because the umask cuts down the permissions of a newly created
        // folder. perms::all is 0777 and does not include the sticky bit.
        fs::permissions(folder, fs::perms::all);
    }
    // These bits add up to 0755: others can look inside but not write.
    const fs::perms closed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    const struct {
        const char *name;
        fs::perms perms;
        uid_t owner;
        const char *said;
    } cases[] = {
        {"open to everyone, of another user's", fs::perms::all, test_support::kAnotherUid + 1,
         "a folder of another user's"},
        {"another user's, closed", closed, test_support::kAnotherUid + 1, "a folder of another user's"},
        {"the user's own, open to everyone", fs::perms::all, test_support::kAnotherUid,
         "a folder open to other users"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array is the row's index, so the second row uses
        // cache-1 and each row starts with an empty folder.
        const fs::path theirs = temp / ("cache-" + std::to_string(&c - cases));
        fs::create_directory(theirs);
        fs::permissions(theirs, c.perms);
        // Giving a folder to another owner takes root. Without it only the last row runs, on a
        // folder that already belongs to the user running the test.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(theirs.c_str(), c.owner, c.owner), 0);
        } else if (c.owner != test_support::kAnotherUid) {
            continue; // a folder of another user's cannot be made
        }
        const std::string expected =
            "the temporary folder " + shared.string() + " is open to other users, and the cache folder " +
            (theirs / "Halcyra/Quorvane/temp").string() + " lies in " + theirs.string() + ", " + c.said + ".";
        const int status = test_support::RunAsNormalUser([&] {
            ::setenv("TMPDIR", shared.c_str(), 1);
            ::setenv("XDG_CACHE_HOME", theirs.c_str(), 1);
            platform::OwnedFiles::SetFolder(out / "owners");
            const bool refused = platform::GetPrivateTempFolder().empty();
            // Cleared so that the number described below cannot be left over from the earlier
            // refusal.
            errno = 0;
            const bool made =
                !platform::OwnedFiles::CreateClaimedScratchFolder(out.string(), ".scratch-").empty();
            const std::string said = platform::DescribeFolderError(errno);
            std::fprintf(stderr, "%s\n", said.c_str());
            // All three must hold: no temp folder was returned, no scratch folder was made, and
            // the message names both folders with their reasons. The caller expects status 0 for
            // true.
            return refused && !made && said.find("only you can write in: " + expected) != std::string::npos;
        });
        EXPECT_EQ(status, 0) << "a folder was had, or the reason was not told as: " << expected;
        // GoogleTest builds the message only when the check fails, so the iterator is dereferenced
        // only when the folder has an entry.
        EXPECT_TRUE(fs::is_empty(theirs)) << "made inside: " << fs::directory_iterator(theirs)->path();
        EXPECT_TRUE(fs::is_empty(shared));
    }
}

TEST_F(SystemFoldersTest, DocumentsFolder) {
    std::string home = scratch.GetRoot().string();
    env.Set("HOME", home.c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    // No user-dirs.dirs exists yet, so the answer is Documents under HOME.
    EXPECT_EQ(platform::GetDocumentsFolder(), scratch.GetRoot() / "Documents");
    std::filesystem::create_directories(scratch.GetRoot() / ".config");
    std::ofstream(scratch.GetRoot() / ".config/user-dirs.dirs")
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    // The comment and the desktop entry are passed over, and $HOME in the value is replaced, which
    // gives Dokumente under the scratch folder.
    EXPECT_EQ(platform::GetDocumentsFolder(), scratch.GetRoot() / "Dokumente");
}

TEST_F(SystemFoldersTest, ProgramPathIsThisProgram) {
    std::filesystem::path self = platform::GetProgramPath();
    // Tied to the file name of the test program, so renaming that program means changing this line
    // too.
    EXPECT_EQ(self.filename(), "platform_tests");
}

} // namespace
