// Saving tracks when the writing goes wrong: a writer killed or failing half-way (a full disk) leaves no
// file at a new track's name and says what happened; a folder at an output's name is refused before
// anything is written; what a killed run leaves is removed at the next start.
#include "FilterTestSupport.h"
#include "document/DocumentPrompts.h"
#include "foundation/CodePage.h"
#include "platform/OwnedFiles.h"
#include "settings/OutputOptions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Prompts : public document_test::FakePrompts {
public:
    bool RunSaveTracksDialog(SaveTracksRequest &r) override {
        r = request;
        return true;
    }
    bool ConfirmOverwrite(const std::wstring &) override {
        ++overwriteQuestions;
        return true;
    }
    SaveTracksRequest request;
    int overwriteQuestions = 0;
};

std::vector<std::string> Listing(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    return names;
}

class TrackWriteFaultsTest : public filter_test::DocumentFixture {
protected:
    TrackWriteFaultsTest() : DocumentFixture("writefaults") {}

    void SetUp() override {
        DocumentFixture::SetUp();
        platform::OwnedFiles::SetFolder(dir / "owners");
        doc->SetPrompts(&prompts);
        OpenSamples(filter_test::MakeRecording({{8, true}}), false);
        CTrackArray &tracks = doc->GetTrackList().Tracks();
        tracks.Truncate(1);
        Track t;
        t.start = Position(0);
        t.end = Position(7.9);
        t.title = L"Long";
        tracks.Add(t);
        out = dir / "out";
        fs::create_directories(out);
        prompts.request.folder = document_test::Wide(out);
        prompts.request.tracks = {1};
        prompts.request.numbers = {1};
    }
    void TearDown() override {
        DocumentFixture::TearDown();
        platform::OwnedFiles::SetFolder({});
    }

    void Choose(OutputFileType type, const char *name) {
        prompts.request.output.FileType = static_cast<int>(type);
        prompts.request.paths = {document_test::Wide(out / name)};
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

    Prompts prompts;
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

const char *g_stopAt = nullptr;
void StopAt(const char *step) {
    if (std::strcmp(step, g_stopAt) == 0)
        ::_exit(0);
}

// A resampled save killed while it makes its scratch folder beside the output (its first owned file:
// the list of owned files is made then) leaves nothing after the next start, the folder included.
TEST_F(TrackWriteFaultsTest, AResampledSaveKilledAsItMakesItsScratchFolderLeavesNothing) {
    Choose(OutputFileType::Flac, "1 Long.flac");
    prompts.request.output.Resample.Enabled = true;
    prompts.request.output.Resample.Rate = 48000;
    prompts.request.output.Resample.Bits = 16;
    for (const char *step : {"list made", "creating", "created"}) {
        SCOPED_TRACE(step);
        const pid_t child = ::fork();
        if (child == 0) {
            g_stopAt = step;
            platform::owned_files_detail::stepHook = StopAt;
            (void)doc->SaveTracks(false);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the step was not reached";
        platform::OwnedFiles::RemoveOrphans();
        EXPECT_TRUE(Listing(out).empty()) << testing::PrintToString(Listing(out));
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
