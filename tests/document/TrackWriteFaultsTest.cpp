// Saving tracks when the writing goes wrong: a writer killed or failing half-way (a full disk) leaves no
// file at a new track's name and says what happened; a folder at an output's name is refused before
// anything is written; what a killed run leaves is removed at the next start.
#include "TrackSaveFixture.h"
#include "foundation/CodePage.h"
#include "platform/OwnedFiles.h"
#include "settings/OutputOptions.h"
#include "tests/support/KilledChild.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using save_test::Listing;

class TrackWriteFaultsTest : public save_test::OneLongTrackFixture {
protected:
    TrackWriteFaultsTest() : OneLongTrackFixture("writefaults") {}

    void SetUp() override {
        OneLongTrackFixture::SetUp();
        out = dir / "out";
        fs::create_directories(out);
        prompts.request.folder = document_test::Wide(out);
    }

    void Choose(OutputFileType type, const char *name) {
        prompts.request.output.FileType = static_cast<int>(type);
        prompts.request.paths = {document_test::Wide(out / name)};
    }
    // "1 Long.flac" at 48 kHz through an encoder program: the audio is resampled in a scratch folder
    // beside the output, then the program runs in a folder of its own there.
    void ChooseResampledThroughProgram() {
        Choose(OutputFileType::Flac, "1 Long.flac");
        prompts.request.output.Resample.Enabled = true;
        prompts.request.output.Resample.Rate = 48000;
        prompts.request.output.Resample.Bits = 16;
        prompts.request.output.External.Enabled = 1;
    }

    // Saves in a child whose files may not grow beyond 200 KB: with kill, the limit ends it as a kill
    // would; otherwise writes fail as on a full disk and the child reports the message it showed.
    std::string SaveWithLimit(bool kill, int &status) {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            std::signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
            rlimit limit{200000, 200000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const int result = doc->SaveTracks(false);
            std::string texts;
            for (const std::wstring &text : prompter.texts)
                texts += codepage::ToUtf8(text) + "\n";
            (void)!::write(pipeFds[1], texts.data(), texts.size());
            ::_exit(result == 1 ? 1 : 0);
        }
        ::close(pipeFds[1]);
        std::string texts;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            texts.append(buffer, size_t(n));
        ::close(pipeFds[0]);
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return texts;
    }

    fs::path out;
};

TEST_F(TrackWriteFaultsTest, AWriterKilledOrFailingHalfWayLeavesNoFileAtTheNewName) {
    struct Case {
        OutputFileType type;
        const char *name;
    };
    for (const Case &c :
         {Case{OutputFileType::Wave, "1 Long.wav"}, Case{OutputFileType::Flac, "1 Long.flac"}}) {
        SCOPED_TRACE(c.name);
        Choose(c.type, c.name);

        int status = 0;
        SaveWithLimit(true, status);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not killed";
        EXPECT_FALSE(fs::exists(out / c.name));
        // The hidden partial file is the killed run's; the next start removes it.
        EXPECT_FALSE(Listing(out).empty());
        EXPECT_GE(platform::OwnedFiles::RemoveOrphans(), 1);
        EXPECT_TRUE(Listing(out).empty()) << testing::PrintToString(Listing(out));

        const std::string texts = SaveWithLimit(false, status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not fail";
        EXPECT_TRUE(Listing(out).empty()) << testing::PrintToString(Listing(out));
        EXPECT_NE(texts.find("File too large"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("FLAC__STREAM_ENCODER"), std::string::npos) << texts;
    }
}

// A resampled save killed while it makes its scratch folder beside the output (its first owned file:
// the list of owned files is made then) leaves nothing after the next start, the folder included.
TEST_F(TrackWriteFaultsTest, AResampledSaveKilledAsItMakesItsScratchFolderLeavesNothing) {
    Choose(OutputFileType::Flac, "1 Long.flac");
    prompts.request.output.Resample.Enabled = true;
    prompts.request.output.Resample.Rate = 48000;
    prompts.request.output.Resample.Bits = 16;
    for (const char *step : {"list made", "creating folder", "folder made"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(test_support::EndsKilled(step, 1, [&] { (void)doc->SaveTracks(false); }));
        platform::OwnedFiles::RemoveOrphans();
        EXPECT_TRUE(Listing(out).empty()) << testing::PrintToString(Listing(out));
    }
}

// A resampled save through an encoder program has two folders claimed whole beside the output: the
// scratch folder, made first and removed last, and the program's own. Killed at any step of making or
// removing either, or by the program, it leaves nothing after the next start but a finished track.
TEST_F(TrackWriteFaultsTest, AResampledSaveThroughAProgramKilledAtAnyStepOfItsFoldersLeavesNothing) {
    ChooseResampledThroughProgram();
    struct Case {
        const char *step; // none: the program kills the save
        int time;
        bool saved;
    } cases[] = {
        {"creating folder", 1, false}, {"folder made", 1, false},   // the scratch folder
        {"creating folder", 2, false}, {"folder made", 2, false},   // the program's folder
        {nullptr, 0, false},                                        // the program runs
        {"folder emptied", 1, true},   {"folder removed", 1, true}, // the program's folder
        {"folder emptied", 2, true},   {"folder removed", 2, true}, // the scratch folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step ? c.step : "the program") + " #" + std::to_string(c.time));
        const fs::path program = dir / "enc.sh";
        std::ofstream(program) << "#!/bin/sh\ncp \"$1\" \"$2\"\n" << (c.step ? "" : "kill -KILL $PPID\n");
        fs::permissions(program, fs::perms::owner_all);
        prompts.request.output.External.Encoder = Encoder(document_test::Wide(program), L"%IN %OUT", L"flac");
        ASSERT_TRUE(test_support::EndsKilled(c.step, c.time, [&] { (void)doc->SaveTracks(false); }));
        platform::OwnedFiles::RemoveOrphans();
        EXPECT_EQ(Listing(out),
                  c.saved ? std::vector<std::string>{"1 Long.flac"} : std::vector<std::string>{});
        fs::remove(out / "1 Long.flac");
    }
}

// Someone who may write in the output folder renames the save's folders away while it runs and
// renames folders of the user's onto their names: the save leaves those folders with everything in
// them, files named as the save's included: its clean-up removes none, and the track is not taken
// from there.
TEST_F(TrackWriteFaultsTest, FoldersOfTheUsersSwappedInWhileASaveRunsKeepEverything) {
    ChooseResampledThroughProgram();
    const std::vector<std::string> names = {"1 Long.flac", "1 Long.flac.tmp.wav", "keep.txt", "track.wav"};
    for (const char *album : {"Album 1", "Album 2"}) {
        fs::create_directory(out / album);
        for (const std::string &name : names)
            std::ofstream(out / album / name) << "the user's";
    }
    // The program runs in its own folder, with the scratch folder beside it.
    const fs::path program = dir / "enc.sh";
    std::ofstream(program)
        << "#!/bin/sh\ncp \"$1\" \"$2\"\nhere=$(pwd)\ncd ..\n"
        << "mv \"$here\" ../moved-program && mv \"Album 1\" \"$here\"\n"
        << "for d in .quorvane-resample-*; do mv \"$d\" ../moved-scratch && mv \"Album 2\" \"$d\"; "
           "done\n";
    fs::permissions(program, fs::perms::owner_all);
    prompts.request.output.External.Encoder = Encoder(document_test::Wide(program), L"%IN %OUT", L"flac");
    doc->SetModifiedFlag(false);
    (void)doc->SaveTracks(false);
    ASSERT_TRUE(fs::exists(dir / "moved-program") && fs::exists(dir / "moved-scratch")) << "not swapped";
    const std::vector<std::string> swapped = Listing(out);
    ASSERT_EQ(swapped.size(), 2u) << testing::PrintToString(swapped);
    for (const std::string &folder : swapped) {
        SCOPED_TRACE(folder);
        std::vector<std::string> held = Listing(out / folder);
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, names);
    }
}

TEST_F(TrackWriteFaultsTest, AFolderAtAnOutputNameIsRefusedBeforeAnyQuestion) {
    Choose(OutputFileType::Wave, "1 Long.wav");
    fs::create_directories(out / "1 Long.wav");
    doc->SetModifiedFlag(false);
    EXPECT_EQ(doc->SaveTracks(false), 0);
    EXPECT_EQ(prompts.overwriteQuestions, 0);
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_NE(prompter.texts.back().find(L"A folder has the name of an output file"), std::wstring::npos);
    EXPECT_TRUE(fs::is_empty(out / "1 Long.wav"));
}

// The external encoder's input is made in a folder of its own, never at a name beside the output that
// someone else could have taken first: a link planted there is neither followed nor removed.
TEST_F(TrackWriteFaultsTest, ALinkPlantedAtTheExternalEncodersInputIsLeftAlone) {
    if (!test_support::HaveTool("flac"))
        GTEST_SKIP() << "flac is needed";
    Choose(OutputFileType::Flac, "1 Long.flac");
    prompts.request.output.External.Enabled = 1;
    prompts.request.output.External.Encoder = Encoder(L"/usr/bin/flac", L"-f -s -o %OUT %IN", L"flac");
    const fs::path target = dir / "precious.txt";
    std::ofstream(target) << "precious";
    fs::create_symlink(target, out / "1 Long.flac.tmp.wav");
    doc->SetModifiedFlag(false);
    EXPECT_EQ(doc->SaveTracks(false), 1);
    EXPECT_TRUE(fs::is_symlink(out / "1 Long.flac.tmp.wav"));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_GT(fs::file_size(out / "1 Long.flac"), 0u);
}

// An encoder command line without %OUT can be saved, and its program ends well without writing the
// track: the save says so, and neither a track nor anything the program wrote is left in the folder.
TEST_F(TrackWriteFaultsTest, AnExternalEncoderThatWritesNoFileFailsTheSave) {
    Choose(OutputFileType::Flac, "1 Long.flac");
    prompts.request.output.External.Enabled = 1;
    prompts.request.output.External.Encoder = Encoder(L"/bin/cp", L"%IN %IN.out", L"flac");
    doc->SetModifiedFlag(false);
    EXPECT_NE(doc->SaveTracks(false), 1);
    std::wstring shown;
    for (const std::wstring &text : prompter.texts)
        shown += text + L"\n";
    EXPECT_NE(
        shown.find(L"External encoder /bin/cp wrote no file for " + document_test::Wide(out / "1 Long.flac")),
        std::wstring::npos)
        << codepage::ToUtf8(shown);
    EXPECT_TRUE(Listing(out).empty()) << Listing(out).front();
}

} // namespace
