// Saves through an external encoder or with resampling work on any drive the user can write to: a
// folder others may write in, one of another owner, and NTFS drives that keep no Unix owners or modes
// (every folder 0777, or every file of one fixed owner). Each writes the whole track, says nothing
// went wrong, and leaves nothing behind in the output folder or in the private temp folder.
#include "TrackSaveFixture.h"
#include "foundation/CodePage.h"
#include "platform/OwnedFiles.h"
#include "platform/SystemFolders.h"
#include "settings/OutputOptions.h"
#include "tests/support/ForeignDrives.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using save_test::Listing;

std::string Bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Save {
    const char *name;
    const char *file;
    bool external;
    bool resampled;
};
const Save kSaves[] = {
    {"through flac as an external program", "1 Long.flac", true, false},
    {"resampled to 48 kHz", "1 Long.wav", false, true},
    {"resampled through flac as an external program", "1 Long.flac", true, true},
};

class TrackSaveDrivesTest : public save_test::OneLongTrackFixture {
protected:
    TrackSaveDrivesTest() : OneLongTrackFixture("savedrives") {}

    void SetUp() override {
        // The private temp folder inside the test's own, where what stays can be seen.
        const char *old = std::getenv("TMPDIR");
        oldTemp_ = old ? old : "";
        hadTemp_ = old != nullptr;
        OneLongTrackFixture::SetUp();
        fs::create_directories(dir / "tmp");
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
    void TearDown() override {
        OneLongTrackFixture::TearDown();
        if (hadTemp_)
            ::setenv("TMPDIR", oldTemp_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Saves the track into folder as the case says (of that type, unless through the external program);
    // true when the save said it worked.
    bool SaveInto(const fs::path &folder, const Save &save, OutputFileType type = OutputFileType::Wave) {
        OutputOptions &output = prompts.request.output;
        output.FileType = static_cast<int>(save.external ? OutputFileType::Flac : type);
        output.External.Enabled = save.external ? 1 : 0;
        output.External.Encoder = Encoder(L"/usr/bin/flac", L"-f -s -o %OUT %IN", L"flac");
        output.Resample.Enabled = save.resampled;
        output.Resample.Rate = 48000;
        output.Resample.Bits = 16;
        prompts.request.folder = document_test::Wide(folder);
        prompts.request.paths = {document_test::Wide(folder / save.file)};
        prompter.texts.clear();
        doc->SetModifiedFlag(false);
        return doc->SaveTracks(false) == 1;
    }

    // Every save into folder (a drive that keeps no owners or modes, say): the same whole track as in
    // a plain folder of ours, no message, nothing left but the track and the user's own files.
    void ExpectEverySaveWorksIn(const fs::path &folder) {
        const fs::path plain = dir / "plain";
        fs::create_directories(plain);
        std::ofstream(folder / "keep.txt") << "the user's";
        fs::create_directories(folder / "Album");
        for (const Save &save : kSaves) {
            SCOPED_TRACE(save.name);
            ASSERT_TRUE(SaveInto(plain, save))
                << codepage::ToUtf8(prompter.texts.empty() ? L"" : prompter.texts.back());
            const std::string whole = Bytes(plain / save.file);
            fs::remove(plain / save.file);

            const bool saved = SaveInto(folder, save);
            std::wstring shown;
            for (const std::wstring &text : prompter.texts)
                shown += text + L"\n";
            EXPECT_TRUE(saved) << codepage::ToUtf8(shown);
            EXPECT_TRUE(shown.empty()) << codepage::ToUtf8(shown);
            EXPECT_EQ(Listing(folder), (std::vector<std::string>{save.file, "Album", "keep.txt"}));
            EXPECT_TRUE(Listing(folder / "Album").empty());
            EXPECT_EQ(Bytes(folder / "keep.txt"), "the user's");
            EXPECT_TRUE(Bytes(folder / save.file) == whole) << "not the whole track";
            if (save.external) {
                EXPECT_EQ(test_support::RunTool({"flac", "-t", "-s", (folder / save.file).string()}), 0);
            }
            // Nothing of the save's work stays where it was done.
            const fs::path temp = platform::GetPrivateTempFolder();
            ASSERT_FALSE(temp.empty());
            EXPECT_EQ(temp.parent_path(), dir / "tmp");
            EXPECT_TRUE(Listing(temp).empty()) << testing::PrintToString(Listing(temp));
            // Nor is anything left for the next start.
            EXPECT_EQ(platform::OwnedFiles::RemoveOrphans(), 0);
            fs::remove(folder / save.file);
        }
    }

    std::string oldTemp_;
    bool hadTemp_ = false;
};

// Without a mount: a folder others may write in, and one of another owner. The work goes where the
// checks hold, and only the track reaches the folder.
TEST_F(TrackSaveDrivesTest, SavesWorkInAFolderOthersMayWriteInAndInOneOfAnotherOwner) {
    QUORVANE_REQUIRE_TOOL("flac");
    const fs::path shared = dir / "shared", theirs = dir / "theirs";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    {
        SCOPED_TRACE("a folder whose mode is 0777");
        ExpectEverySaveWorksIn(shared);
    }
    fs::create_directories(theirs);
    fs::permissions(theirs, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(theirs.c_str(), test_support::kAnotherUid, test_support::kAnotherUid), 0);
        SCOPED_TRACE("a folder of another owner");
        ExpectEverySaveWorksIn(theirs);
    }
}

// NTFS as ntfs-3g mounts it by default (every folder shows 0777), and mounted for another owner
// (uid=): the checks cannot hold on either, so only the final track is written there.
TEST_F(TrackSaveDrivesTest, SavesWorkOnNtfsDrivesAsMountedByDefaultAndForAnotherOwner) {
    QUORVANE_REQUIRE_TOOL("flac");
    for (const test_support::NtfsMount &mount : test_support::NtfsMounts()) {
        SCOPED_TRACE(mount.name);
        const test_support::NtfsDrive drive(dir / mount.name, mount.options);
        if (!drive.Error().empty())
            GTEST_SKIP() << drive.Error();
        ExpectEverySaveWorksIn(drive.Root());
    }
}

// A user with umask 002 (a group of the user's own, whose folders are 0775) saves a resampled track
// into a folder of theirs while the temp folder is a 1 MB RAM disk, too small for the work: the work is
// done beside the output, the save says nothing went wrong, and the track is the one a plain save gives.
TEST_F(TrackSaveDrivesTest, AUserWithUmask002SavesAResampledTrackWhateverTheTempFolderHolds) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to act as another user with accounts of the test's";
    const Save &resampled = kSaves[1];
    const uid_t user = test_support::kAnotherUid;
    const std::string id = std::to_string(user);
    const fs::path mine = dir / "mine", small = dir / "small";
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(mine);
    ASSERT_EQ(::chown(mine.c_str(), user, user), 0);
    fs::permissions(mine, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                              fs::perms::others_exec);
    // The parent resamples first, so the child starts with the resampler's parked channel thread, which
    // a fork leaves behind.
    const fs::path plain = dir / "plain";
    fs::create_directories(plain);
    ASSERT_TRUE(SaveInto(plain, resampled));
    const int status = test_support::RunAsUser(
        user,
        [&] {
            ::umask(002);
            ::setenv("TMPDIR", small.c_str(), 1);
            platform::OwnedFiles::SetFolder({});
            return SaveInto(mine, resampled) && prompter.texts.empty() &&
                   Listing(mine) == std::vector<std::string>{resampled.file};
        },
        [&] {
            return test_support::UseOwnAccountsAndSmallTemp(dir, "alice:x:" + id + ":" + id + "::/:/bin/sh\n",
                                                            "alice:x:" + id + ":\n", small);
        });
    if (status == 3)
        GTEST_SKIP() << "a mount namespace cannot be had here";
    ASSERT_EQ(status, 0) << "the save failed, said something, or left something beside the track";
    EXPECT_TRUE(Bytes(mine / resampled.file) == Bytes(plain / resampled.file)) << "not the whole track";
}

// Another user who may open what a save makes in a folder for everyone locks each file the moment it
// is made, and holds it: saves there end as they would without that, none waiting for the lock, with
// the whole track and nothing else left in the folder.
TEST_F(TrackSaveDrivesTest, AnotherUsersLocksOnTheFilesASaveMakesHoldNoSaveUp) {
    QUORVANE_REQUIRE_TOOL("flac");
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const Save flac = {"as FLAC", "1 Long.flac", false, false};
    for (const Save &save : {flac, kSaves[1]}) {
        SCOPED_TRACE(save.name);
        test_support::LockHolder holder;
        holder.GrabEachFileMade();
        const bool saved = SaveInto(shared, save, OutputFileType::Flac);
        const int grabbed = holder.Grabbed();
        EXPECT_TRUE(holder.Release()) << "the save waited until the other user let go";
        EXPECT_GT(grabbed, 0) << "the other user held none of the files made";
        EXPECT_TRUE(saved);
        for (const std::wstring &text : prompter.texts)
            ADD_FAILURE() << codepage::ToUtf8(text);
        EXPECT_EQ(Listing(shared), std::vector<std::string>{save.file});
        if (save.file == flac.file) {
            EXPECT_EQ(test_support::RunTool({"flac", "-t", "-s", (shared / save.file).string()}), 0);
        }
        fs::remove(shared / save.file);
    }
}

// A track an external program wrote in the temp folder is copied to a drive others may write in (a
// RAM disk of mode 0777) on a pass of its own: the bar moves as the copy goes, and a stop during the
// copy ends the save with the file that was there kept and nothing left beside it or in temp.
TEST_F(TrackSaveDrivesTest, TheCopyOfAnExternalProgramsTrackToAnotherDriveShowsOnTheBarAndCanBeStopped) {
    QUORVANE_REQUIRE_TOOL("flac");
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to mount the drive";
    const fs::path stick = dir / "stick";
    fs::create_directories(stick);
    ASSERT_EQ(::mount("stick", stick.c_str(), "tmpfs", 0, "mode=0777"), 0) << std::strerror(errno);
    const Save &external = kSaves[0];
    // Whether the copy beside the final name is under way.
    const auto copying = [&] {
        for (const std::string &name : Listing(stick))
            if (name.rfind(std::string(".") + external.file, 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".tmp") == 0)
                return true;
        return false;
    };
    int shown = 0;
    views.onPosition = [&] {
        shown += copying() ? 1 : 0;
        return false;
    };
    EXPECT_TRUE(SaveInto(stick, external))
        << codepage::ToUtf8(prompter.texts.empty() ? L"" : prompter.texts.back());
    EXPECT_GT(shown, 1) << "the bar did not move while the track was copied";
    EXPECT_EQ(Listing(stick), std::vector<std::string>{external.file});

    std::ofstream(stick / external.file) << "the old track";
    views.onPosition = copying;
    EXPECT_FALSE(SaveInto(stick, external));
    views.onPosition = {};
    EXPECT_TRUE(Bytes(stick / external.file) == "the old track") << "the file that was there was replaced";
    EXPECT_EQ(Listing(stick), std::vector<std::string>{external.file});
    EXPECT_TRUE(Listing(platform::GetPrivateTempFolder()).empty())
        << testing::PrintToString(Listing(platform::GetPrivateTempFolder()));
    for (const std::wstring &text : prompter.texts)
        EXPECT_EQ(text, L"Really Abort?");
    ::umount2(stick.c_str(), MNT_DETACH);
}

// A folder made inside the save's working folder, with a small file system mounted on it for the
// life of the object: nothing removes the working folder while it is there.
class HeldWorkingFolder {
public:
    // Looks for the save's working folder in the folders given; false while there is none yet.
    bool HoldIn(const std::vector<fs::path> &folders) {
        for (const fs::path &folder : folders)
            for (const std::string &name : Listing(folder))
                if (held_.empty() && name.rfind(".quorvane-resample-", 0) == 0) {
                    const fs::path inside = folder / name / "held";
                    fs::create_directory(inside);
                    if (::mount("held", inside.c_str(), "tmpfs", 0, "size=64k") == 0)
                        held_ = inside;
                }
        return Held();
    }
    bool Held() const { return !held_.empty(); }
    ~HeldWorkingFolder() {
        if (!held_.empty())
            ::umount2(held_.c_str(), MNT_DETACH);
    }

private:
    fs::path held_;
};

// A resampled save says why it failed, once: a read-only drive whose folder is ours alone tells why
// no working folder could be made there; a failed or stopped save whose working folder could not be
// removed says only what ended it (the folder is looked at again at the next start).
TEST_F(TrackSaveDrivesTest, AResampledSaveSaysWhyItFailedAndNothingMore) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root is needed to mount the drives";
    struct Case {
        const char *name;
        // The mount's options for a read-only drive; none: a plain folder of ours.
        const char *readOnly;
        bool hold, cancel;
        // What the user is told or asked, with "%s" for the output's path.
        std::vector<std::wstring> said;
    } cases[] = {
        {"to a read-only drive whose folder is ours alone",
         "mode=0700",
         false,
         false,
         {L"Failed to create a working folder for %s. Read-only file system"}},
        {"to a read-only drive others may write in, its working folder held",
         "mode=1777",
         true,
         false,
         {L"Read-only file system"}},
        {"stopped, its working folder held", nullptr, true, true, {L"Really Abort?"}},
    };
    const Save &resampled = kSaves[1];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / "out";
        fs::create_directories(folder);
        bool mounted = false;
        if (c.readOnly) {
            mounted = ::mount("drive", folder.c_str(), "tmpfs", MS_RDONLY, c.readOnly) == 0;
            ASSERT_TRUE(mounted) << std::strerror(errno);
        }
        {
            HeldWorkingFolder held;
            views.cancelAt = c.cancel ? 2 : 0;
            views.onPosition = [&] {
                if (c.hold)
                    held.HoldIn({folder, platform::GetPrivateTempFolder()});
                return false;
            };
            EXPECT_FALSE(SaveInto(folder, resampled));
            EXPECT_EQ(held.Held(), c.hold) << "the working folder was not held";
            views.onPosition = {};
            views.cancelAt = 0;
            std::vector<std::wstring> said;
            for (std::wstring text : c.said) {
                const size_t at = text.find(L"%s");
                if (at != std::wstring::npos)
                    text.replace(at, 2, document_test::Wide(folder / resampled.file));
                said.push_back(text);
            }
            EXPECT_EQ(prompter.texts, said);
        }
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
        fs::remove_all(folder);
        // A working folder that stayed is looked at again by the next start; here it goes at once, so
        // that the next case holds its own.
        const fs::path temp = platform::GetPrivateTempFolder();
        for (const std::string &name : Listing(temp))
            fs::remove_all(temp / name);
    }
}

} // namespace
