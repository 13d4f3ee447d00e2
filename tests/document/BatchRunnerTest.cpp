#include "document/BatchRunner.h"

#include "FilterTestSupport.h"
#include "settings/ProcessingOptions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using document_test::Wide;
using test_support::RunTool;

// The log as one text; aborts when told to at the start of a line, and progress that stops once the
// flag is set.
class TestHost : public BatchHost {
public:
    class HostProgress : public Progress {
    public:
        explicit HostProgress(TestHost &host) : host_(host) {
            SetConfirmCancel(0);
            SetClock([time = int64_t(0)]() mutable { return time += 1000; });
        }
        bool UpdatePosition() override { return host_.aborted; }
        void UpdateRange() override {}
        void ShowTask(const ProgressTask &task) override { host_.AppendLog(task.name, 0); }

    private:
        TestHost &host_;
    };

    void AppendLog(const std::wstring &text, int error) override {
        log += text;
        if (error)
            red += text;
        if (!abortOn.empty() && text.starts_with(abortOn))
            aborted = true;
    }
    std::unique_ptr<Progress> CreateProgress() override { return std::make_unique<HostProgress>(*this); }
    // Between steps the program's idle handler runs, which auto-saves a modified document.
    void PumpMessages() override {
        if (idle)
            idle();
    }
    std::function<void()> idle;
    bool IsAborted() const override { return aborted; }
    void SetAborted() override { aborted = true; }

    std::wstring log;
    std::wstring red;
    std::wstring abortOn;
    bool aborted = false;
};

class BatchRunnerTest : public filter_test::DocumentFixture {
protected:
    BatchRunnerTest() : DocumentFixture("batchrun") {}

    void SetUp() override {
        DocumentFixture::SetUp();
        if (!test_support::HaveTool("flac") || !test_support::HaveTool("lame"))
            GTEST_SKIP() << "flac and lame are needed";
        fs::create_directories(dir / "in");
        // Two seconds of tune with two clicks.
        filter_test::WriteRecording(
            dir / "in" / "side.wav",
            filter_test::MakeRecording({{0.5, false}, {1.5, true}, {0.5, false}}, {30000, 60000}));
        batch.Scan.ZoDidok.Enabled = true;
        batch.Output.FileType = static_cast<int>(OutputFileType::Flac);
    }

    std::string In(const char *name) const { return (dir / "in" / name).string(); }
    std::wstring WIn(const char *name) const { return Wide(dir / "in" / name); }

    bool Run(const std::vector<std::wstring> &files) {
        BatchRunner runner(*doc, batch, host);
        runner.filterSwitch = filterSwitch;
        return runner.Run(files);
    }

    ProcessingOptions batch{nullptr};
    bool filterSwitch = false;
    TestHost host;
};

TEST_F(BatchRunnerTest, ThreeFilesWithRepairFilterAndLevelSaveTheTwoGoodOnesAsFlac) {
    ASSERT_EQ(RunTool({"lame", "--quiet", "-b", "192", In("side.wav"), In("b.mp3")}), 0);
    ASSERT_EQ(RunTool({"flac", "-s", "-f", "-o", In("c.flac"), In("side.wav")}), 0);
    { std::ofstream(dir / "in" / "a.wav") << "RIFF this is not a recording"; }
    const uintmax_t badSize = fs::file_size(dir / "in" / "a.wav");
    const uintmax_t flacSize = fs::file_size(dir / "in" / "c.flac");

    filterSwitch = true;
    batch.Filter.TrebleEnabled = true;
    batch.Filter.Treble = -2;
    batch.Output.Scale = true;
    batch.Output.Gain = -3;
    EXPECT_TRUE(Run({WIn("a.wav"), WIn("b.mp3"), WIn("c.flac")}));

    const std::wstring &log = host.log;
    const std::vector<std::wstring> lines = {
        L"Opening: " + WIn("a.wav") + L" \r\n----Error Opening File----\r\nOpening: " + WIn("b.mp3"),
        std::wstring(L"\tDetecting Clicks: Found: "),
        std::wstring(L"\tRemoving Clicks\r\n\tFiltering\r\n\t\tTreble Cut\r\n"),
        std::wstring(L"\tScaling\r\n\tSaving: ") + WIn("bcor.flac") + L"\r\n",
        L"\tSaving: " + WIn("ccor.flac") + L"\r\n",
        std::wstring(L"----All Done----\r\n")};
    for (const std::wstring &line : lines)
        EXPECT_NE(log.find(line), std::wstring::npos)
            << "missing: " << testing::PrintToString(line) << "\nin\n"
            << testing::PrintToString(log);
    EXPECT_EQ(host.red, L"----Error Opening File----\r\n");

    for (const char *out : {"bcor.flac", "ccor.flac"})
        EXPECT_EQ(RunTool({"flac", "-t", "-s", In(out)}), 0) << out;
    EXPECT_EQ(fs::file_size(dir / "in" / "a.wav"), badSize) << "the unreadable input is left alone";
    EXPECT_EQ(fs::file_size(dir / "in" / "c.flac"), flacSize);
    for (const auto &entry : fs::directory_iterator(dir / "in"))
        EXPECT_EQ(entry.path().string().find("~~~"), std::string::npos) << entry.path();
    EXPECT_EQ(doc->GetProcessingState(), StateWaveNotLoaded) << "the document is cleared at the end";
}

TEST_F(BatchRunnerTest, AnAbortMidSaveLeavesTheOriginalAndNoPartialOutput) {
    // "Use input filenames" and type Wave: the output would replace the input itself.
    batch.Output.FileType = static_cast<int>(OutputFileType::Wave);
    batch.Output.Overwrite = true;
    const uintmax_t size = fs::file_size(dir / "in" / "side.wav");
    std::ifstream before(dir / "in" / "side.wav", std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(before)), {});
    host.abortOn = L"\tSaving: ";

    EXPECT_FALSE(Run({WIn("side.wav")}));
    EXPECT_NE(host.log.find(L"----Batch operation aborted----\r\n"), std::wstring::npos) << host.log;
    EXPECT_EQ(host.log.find(L"Error Saving"), std::wstring::npos) << "an abort is not a save error";
    ASSERT_EQ(fs::file_size(dir / "in" / "side.wav"), size);
    std::ifstream after(dir / "in" / "side.wav", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), original);
    EXPECT_FALSE(fs::exists(dir / "in" / "side.wav~~~"));
}

TEST_F(BatchRunnerTest, UseInputFilenamesReplacesTheInputOnlyWithTheCompleteFile) {
    batch.Output.FileType = static_cast<int>(OutputFileType::Wave);
    batch.Output.Overwrite = true;
    batch.Scan.ZoDidok.Enabled = false;
    batch.Output.Trim = true;
    EXPECT_TRUE(Run({WIn("side.wav")}));
    EXPECT_NE(host.log.find(L"\tSaving: " + WIn("side.wav") + L"\r\n"), std::wstring::npos);
    EXPECT_EQ(host.log.find(L"Detecting Clicks"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(dir / "in" / "side.wav~~~"));
    // The music starts 0.5 s in: the trim margin reaches past the data start, so the whole 2.5 s stay.
    std::string probe;
    ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of", "csv=p=0",
                       In("side.wav")},
                      &probe),
              0);
    EXPECT_NEAR(std::stol(probe), 2.5 * filter_test::kRate, 2352 / 4);
}

TEST_F(BatchRunnerTest, OutputNames) {
    struct Case {
        const wchar_t *input;
        int index;
        bool overwrite, addIndex;
        int type;
        const wchar_t *folder;
        const wchar_t *expected;
    } const cases[] = {
        {L"/a/song.wav", 1, true, false, 1239, L"", L"/a/song.wav"},
        {L"/a/x.flac", 3, false, true, 1239, L"", L"/a/3 xcor.wav"},
        {L"/a/x.y.flac", 2, false, false, 1243, L"/out", L"/out/x.ycor.flac"},
    };
    for (const Case &c : cases) {
        OutputOptions output;
        output.Overwrite = c.overwrite;
        output.AddIndex = c.addIndex;
        output.FileType = c.type;
        output.OutputPath = c.folder;
        EXPECT_EQ(BatchRunner::BuildOutputPath(c.input, c.index, output), c.expected);
    }
}

TEST_F(BatchRunnerTest, ASaveErrorStopsTheBatch) {
    fs::copy_file(dir / "in" / "side.wav", dir / "in" / "other.wav");
    batch.Scan.ZoDidok.Enabled = false;
    // The output folder is a file: nothing can be written there.
    { std::ofstream(dir / "blocked") << "x"; }
    batch.Output.OutputPath = Wide(dir / "blocked");
    EXPECT_FALSE(Run({WIn("other.wav"), WIn("side.wav")}));
    EXPECT_NE(host.red.find(L"----Error Saving File----\r\n"), std::wstring::npos) << host.log;
    EXPECT_NE(host.log.find(L"----Batch operation aborted----\r\n"), std::wstring::npos);
    EXPECT_EQ(host.log.find(L"Opening: " + WIn("side.wav")), std::wstring::npos) << "the batch stopped";
}

} // namespace

TEST_F(BatchRunnerTest, SuperScanPassesScanTheWholeSideAgainAndRepair) {
    batch.Scan.ZoDidok.SuperRepeat = 2;
    EXPECT_TRUE(Run({WIn("side.wav")}));
    const std::wstring &log = host.log;
    for (const wchar_t *line : {L"\tSuperScan Pass 1 of 2 - Detecting Clicks: Found ",
                                L"\tSuperScan Pass 1 of 2 - Removing Clicks\r\n",
                                L"\tSuperScan Pass 2 of 2 - Removing Clicks\r\n", L"----All Done----\r\n"})
        EXPECT_NE(log.find(line), std::wstring::npos)
            << "missing: " << testing::PrintToString(std::wstring(line)) << "\nin\n"
            << testing::PrintToString(log);
    EXPECT_EQ(log.find(L"skipped"), std::wstring::npos);
    EXPECT_EQ(RunTool({"flac", "-t", "-s", In("sidecor.flac")}), 0);
}

// The passes detect with the batch's sensitivity and mode in a fresh document, whose own block-scan
// values are not set: a side scanned without detection gets every click from the pass.
TEST_F(BatchRunnerTest, SuperScanPassesDetectWithTheBatchSettings) {
    std::vector<int64_t> clicks;
    for (int64_t frame = 6000; frame < 80000; frame += 2300)
        clicks.push_back(frame);
    filter_test::WriteRecording(
        dir / "in" / "dense.wav",
        filter_test::MakeRecording({{0.5, false}, {1.5, true}, {0.5, false}}, clicks));
    batch.Scan.ZoDidok.Sensitivity = 5;
    batch.Scan.ZoDidok.SuperRepeat = 1;
    ASSERT_TRUE(doc->OpenAudioFile(WIn("dense.wav")));
    ScanOptions levelsOnly = batch.Scan;
    levelsOnly.ZoDidok.Sensitivity = 0;
    doc->ScanFile(levelsOnly, true, nullptr);
    ASSERT_EQ(doc->GetRecords().Clicks().CountCorrections(), 0);
    BatchRunner runner(*doc, batch, host);
    runner.RemoveClicks(nullptr);
    EXPECT_EQ(doc->GetFileScan().GetBlockScanSensitivity(), 5);
    EXPECT_EQ(doc->GetFileScan().GetBlockScanDetectMode(), static_cast<int>(ClickDetectMode::PerChannel));
    // The pass finds every click added; each lies under a correction of the pass unless its repair
    // was declined, and then its record is gone.
    const ClickArray &found = doc->GetRecords().Clicks();
    const std::wstring line = L"\tSuperScan Pass 1 of 1 - Detecting Clicks: Found ";
    const size_t at = host.log.find(line);
    ASSERT_NE(at, std::wstring::npos);
    const int detected = std::stoi(host.log.substr(at + line.size()));
    EXPECT_GE(detected, int(clicks.size()));
    const int dropped = detected - found.CountCorrections();
    EXPECT_LE(dropped, 2);
    int covered = 0;
    for (const int64_t frame : clicks) {
        const int64_t p = doc->GetRecording().start + 4 * frame;
        for (const Click &c : found)
            if (c.IsCorrection() && c.rank == doc->GetFileScan().GetSuperScanPass() && p >= c.position - 64 &&
                p <= c.position + c.width + 64) {
                ++covered;
                break;
            }
    }
    EXPECT_GE(covered + dropped, int(clicks.size()));
}

// The batch's repair keeps only what it wrote, as Re-Scan All does: on clean drums the attacks the
// scan takes for clicks are declined and leave no record, in the first removal and in a pass.
TEST_F(BatchRunnerTest, DeclinedRepairsLeaveNoRecord) {
    const fs::path drums = fs::path(QUORVANE_FIXTURES) / "music" / "drums-1500ms.wav";
    batch.Scan.ZoDidok.SuperRepeat = 1;
    ASSERT_TRUE(doc->OpenAudioFile(Wide(drums)));
    ASSERT_TRUE(doc->ScanFile(batch.Scan, true, nullptr));
    ASSERT_GT(doc->GetRecords().Clicks().CountCorrections(), 0) << "no candidate to decline";
    BatchRunner runner(*doc, batch, host);
    runner.RemoveClicks(nullptr);
    EXPECT_EQ(doc->GetRecords().Clicks().CountCorrections(), 0);
    EXPECT_NE(host.log.find(L"\tSuperScan Pass 1 of 1 - Removing Clicks\r\n"), std::wstring::npos);
}

// The events pumped between the steps reach the idle handler, but the batch's document is never
// auto-saved: no session appears beside the inputs, and a user's own session stays as it was.
TEST_F(BatchRunnerTest, NoSessionIsWrittenWhileTheBatchRuns) {
    { std::ofstream(dir / "in" / "side.ses") << "the user's own session"; }
    int saves = 0;
    host.idle = [&] {
        doc->SetModifiedFlag(true);
        saves += doc->AutoSave();
    };
    EXPECT_TRUE(Run({WIn("side.wav")}));
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(fs::exists(dir / "in" / "side.bak"));
    std::ifstream in(dir / "in" / "side.ses");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the user's own session");
    EXPECT_EQ(doc->GetRunningBatch(), nullptr);
}

// Files of the user's that merely carry the names the batch works with are never removed or written:
// "<output>~~~" beside a replaced input, the names a re-sampled save once used ("<output>.wav" and
// its ".rsmp"), and an earlier output at the path itself when the save is aborted half-way. The cases
// share one document, as the batch dialog's runs do: a save aborted in one run must not stop the next.
TEST_F(BatchRunnerTest, TheUsersOwnFilesNamedLikeTheBatchsWorkingFilesStay) {
    const std::string mine = "the user's own file";
    const test_support::Bytes mineBytes(mine.begin(), mine.end());
    struct Case {
        const char *label;
        bool overwrite;
        int type;
        const char *output;
        bool abortMidSave, resample;
    } const cases[] = {
        {"replacing the input", true, 1239, "side.wav", false, false},
        {"replacing the input, aborted", true, 1239, "side.wav", true, false},
        {"replacing the input, re-sampled", true, 1239, "side.wav", false, true},
        {"a new output", false, 1243, "sidecor.flac", false, false},
        {"a new output, re-sampled", false, 1243, "sidecor.flac", false, true},
        {"over an earlier output, aborted", false, 1243, "sidecor.flac", true, false},
        {"over an earlier output, re-sampled and aborted", false, 1243, "sidecor.flac", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path in = dir / "in";
        filter_test::WriteRecording(
            in / "side.wav", filter_test::MakeRecording({{0.5, false}, {1.5, true}, {0.5, false}}, {30000}));
        const test_support::Bytes input = test_support::ReadBytes(in / "side.wav");
        const fs::path output = in / c.output;
        std::vector<fs::path> planted;
        for (const char *suffix : {"~~~", ".wav", ".wav.rsmp"})
            planted.push_back(in / (std::string(c.output) + suffix));
        if (output != in / "side.wav")
            planted.push_back(output);
        for (const fs::path &file : planted)
            std::ofstream(file, std::ios::binary) << mine;

        batch.Output.Overwrite = c.overwrite;
        batch.Output.FileType = c.type;
        batch.Output.Resample.Enabled = c.resample;
        batch.Output.Resample.Rate = 48000;
        batch.Output.Resample.Bits = 16;
        host = TestHost();
        host.abortOn = c.abortMidSave ? L"\tSaving: " : L"";
        EXPECT_EQ(Run({WIn("side.wav")}), !c.abortMidSave) << testing::PrintToString(host.log);

        for (const fs::path &file : planted)
            if (file != output || c.abortMidSave) {
                EXPECT_EQ(test_support::ReadBytes(file), mineBytes) << file;
            }
        if (c.abortMidSave) {
            if (output == in / "side.wav") {
                EXPECT_EQ(test_support::ReadBytes(output), input);
            }
        } else {
            std::string stream;
            ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate",
                               "-of", "csv=p=0", output.string()},
                              &stream),
                      0);
            EXPECT_EQ(stream.substr(0, 4), c.type == 1243 ? "flac" : "pcm_");
            EXPECT_NE(stream.find(c.resample ? "48000" : "44100"), std::string::npos) << stream;
            EXPECT_NE(test_support::ReadBytes(output), input) << "the clicks were repaired";
        }
        // Nothing of the run's own is left beside them.
        for (const auto &entry : fs::directory_iterator(in)) {
            const bool known = entry.path() == in / "side.wav" || entry.path() == output ||
                               std::find(planted.begin(), planted.end(), entry.path()) != planted.end();
            EXPECT_TRUE(known) << entry.path().filename();
        }
        fs::remove_all(in);
        fs::create_directories(in);
    }
}

// A folder standing where an output would go stops the batch before any file is worked on, with a
// message that names it; the folder and the inputs stay.
TEST_F(BatchRunnerTest, AFolderAtAnOutputPathIsRefusedBeforeAnythingRuns) {
    fs::copy_file(dir / "in" / "side.wav", dir / "in" / "first.wav");
    fs::create_directories(dir / "in" / "sidecor.flac");
    EXPECT_FALSE(Run({WIn("first.wav"), WIn("side.wav")}));
    EXPECT_EQ(host.red,
              L"The operation cannot be completed.\r\nA folder has the name of an output file:\r\n" +
                  WIn("sidecor.flac") + L"\r\n----Batch operation aborted----\r\n");
    EXPECT_EQ(host.log.find(L"Opening: "), std::wstring::npos) << "no file was worked on";
    EXPECT_TRUE(fs::is_directory(dir / "in" / "sidecor.flac"));
    EXPECT_FALSE(fs::exists(dir / "in" / "firstcor.flac"));
}
