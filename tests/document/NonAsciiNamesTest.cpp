// Names in several scripts (and an emoji) in the source's name, the output folder, the session path and
// the track titles, under the C locale and C.UTF-8: open, scan, save tracks in every kind of writer,
// save, auto-save and restore the session, run a batch, save and load settings. The files must carry
// the names' UTF-8 bytes exactly.
#include "document/BatchRunner.h"

#include "FilterTestSupport.h"
#include "foundation/CodePage.h"
#include "settings/OptionsStoreJson.h"
#include "settings/QuorvaneOptions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::HaveTool;
using test_support::RunTool;

// UTF-8 bytes, written out so the test does not depend on how the compiler reads its source.
const std::string kCafe = "Caf\xC3\xA9";
// A hex escape in C++ swallows every hex digit that follows it. Here l and h end the escapes, but
// a name with a digit or a letter from a to f right after one would need its literal split in two.
const std::string kMill = "\xC3\x96lm\xC3\xBChle";
const std::string kGreece = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";
const std::string kTokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";
// The only name with a four-byte sequence, so a conversion that handles no more than three bytes,
// or 16-bit units without surrogate pairs, fails here alone.
const std::string kNote = "\xF0\x9F\x8E\xB5";

std::wstring W(const std::string &utf8) {
    return codepage::FromUtf8(utf8);
}

// The names in a folder as the system holds them (bytes, no conversion).
std::set<std::string> Listing(const fs::path &folder) {
    std::set<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty set, so the comparison
    // fails and prints the expected names instead of throwing.
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().native());
    return names;
}

// Answers the save dialog with a request prepared beforehand, so the test must fill the request
// before it calls SaveTracks.
class Prompts : public document_test::FakePrompts {
public:
    bool RunSaveTracksDialog(SaveTracksRequest &r) override {
        r = request;
        return true;
    }
    bool ConfirmOverwrite(const std::wstring &) override { return true; }
    SaveTracksRequest request;
};

// Gathers the batch's log text and keeps any error: once failed is set, a later entry without an
// error does not clear it.
class Host : public BatchHost {
public:
    void AppendLog(const std::wstring &text, int error) override {
        log += text;
        failed |= error != 0;
    }
    std::unique_ptr<Progress> CreateProgress() override { return nullptr; }
    bool IsAborted() const override { return false; }
    void SetAborted() override {}
    std::wstring log;
    bool failed = false;
};

// Runs the test once for each locale. The locale belongs to the whole process, so the fixture puts
// the earlier one back afterwards.
class NonAsciiNamesTest : public filter_test::DocumentFixture,
                          public testing::WithParamInterface<const char *> {
protected:
    NonAsciiNamesTest() : DocumentFixture("names") {}

    void SetUp() override {
        const char *old = std::setlocale(LC_ALL, nullptr);
        // Copied at once, because a later setlocale call may overwrite the string the pointer
        // refers to. It is also stored before the first skip, since TearDown runs after a skipped
        // SetUp too.
        saved_ = old ? old : "C";
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << "no locale " << GetParam();
        // Comes after the locale change, so that the document is created under the locale being
        // tested.
        DocumentFixture::SetUp();
        if (!HaveTool("flac") || !HaveTool("ffprobe"))
            GTEST_SKIP() << "flac and ffprobe are needed";
        doc->SetPrompts(&prompts);
    }
    void TearDown() override {
        // The document goes first, while the tested locale is still in force.
        DocumentFixture::TearDown();
        std::setlocale(LC_ALL, saved_.c_str());
    }

    Prompts prompts;
    std::string saved_;
};

TEST_P(NonAsciiNamesTest, EveryStepKeepsTheNamesByteForByte) {
    const std::string sourceFolder = kGreece + " " + kTokyo;
    const std::string sourceName = kCafe + " " + kMill + " " + kNote;
    const fs::path source = dir / sourceFolder / (sourceName + ".wav");
    fs::create_directories(source.parent_path());
    // The sound runs from frame 22050 to 88200, so both clicks lie inside it.
    filter_test::WriteRecording(
        source, filter_test::MakeRecording({{0.5, false}, {1.5, true}, {0.5, false}}, {30000, 60000}));

    // Open and scan.
    ASSERT_TRUE(doc->OpenAudioFile(W(source.native())));
    ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
    const std::string titles[] = {kCafe + " " + kNote, kGreece, kTokyo + " " + kMill};
    CTrackArray &tracks = doc->GetTrackList().Tracks();
    // Entry 0 stays, so the three tracks added below get the indexes 1 to 3.
    tracks.Truncate(1);
    for (int i = 0; i < 3; ++i) {
        Track t;
        // The tracks cover 0 to 0.7 s, 0.8 to 1.5 s and 1.6 to 2.3 s, all within the 2.5 s
        // recording.
        t.start = Position(0.8 * i);
        t.end = Position(0.8 * i + 0.7);
        t.title = W(titles[i]);
        t.artist = W(kMill);
        tracks.Add(t);
    }

    // Tracks through every kind of writer.
    struct Writer {
        const char *name;
        OutputFileType type;
        const char *ext;
        bool external;
    };
    // FLAC appears twice: once as a plain output type and once through an outside command, where
    // the names have to survive being passed to another program.
    const Writer writers[] = {{"wav", OutputFileType::Wave, ".wav", false},
                              {"flac", OutputFileType::Flac, ".flac", false},
                              {"mp3", OutputFileType::Mp3, ".mp3", false},
                              {"external", OutputFileType::Flac, ".flac", true}};
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        // The writer's name is part of the folder, so the two FLAC runs do not mix their files.
        const fs::path folder = dir / kMill / (kCafe + " " + kNote + " " + w.name);
        SaveTracksRequest &r = prompts.request;
        // Starts from an empty request, or the lists would grow with each writer and an external
        // encoder would stay switched on.
        r = SaveTracksRequest();
        r.folder = W(folder.native());
        r.output.FileType = static_cast<int>(w.type);
        if (w.external) {
            r.output.External.Enabled = 1;
            r.output.External.Encoder = Encoder(L"/usr/bin/flac", L"-f -s -o %OUT %IN", L"flac");
        }
        std::set<std::string> expected;
        for (int i = 1; i <= 3; ++i) {
            // Tracks count from 1 but titles from 0: track 2 becomes "02 " followed by titles[1]
            // and the extension.
            const std::string name = "0" + std::to_string(i) + " " + titles[i - 1] + w.ext;
            r.tracks.push_back(i);
            r.numbers.push_back(i);
            r.paths.push_back(W((folder / name).native()));
            expected.insert(name);
        }
        doc->SetModifiedFlag(true);
        ASSERT_EQ(doc->SaveTracks(false), 1) << testing::PrintToString(prompter.texts);
        // Compares the whole listing, so a misspelt name fails, and so does any extra file left in
        // the folder.
        EXPECT_EQ(Listing(folder), expected);
        for (const std::string &name : expected)
            EXPECT_EQ(RunTool({"ffprobe", "-v", "error", (folder / name).native()}), 0) << name;
    }

    // Session: saved, auto-saved with its backup, restored into a fresh document.
    const std::string sessionName = kTokyo + " " + kCafe + " " + kNote;
    const fs::path sessionFolder = dir / (kGreece + " sessions");
    fs::create_directories(sessionFolder);
    const std::wstring session = W((sessionFolder / (sessionName + ".ses")).native());
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(session)) << testing::PrintToString(prompter.texts);
    doc->SetModifiedFlag(true);
    ASSERT_EQ(doc->AutoSave(), 1) << testing::PrintToString(prompter.texts);
    EXPECT_EQ(Listing(sessionFolder), (std::set<std::string>{sessionName + ".ses", sessionName + ".bak"}));
    {
        // The using-declaration makes OpenSessionFile callable from the test.
        class Restorer : public CPellar3Doc {
        public:
            using CPellar3Doc::CPellar3Doc;
            using CPellar3Doc::OpenSessionFile;
        };
        // A separate document, so the titles and the source path checked below must come from the
        // session file.
        Restorer restored(settings, &views, nullptr);
        restored.SetScanOptions(&options);
        ASSERT_TRUE(restored.OpenSessionFile(session)) << testing::PrintToString(prompter.texts);
        // Entry 0 and the three added tracks.
        ASSERT_EQ(restored.GetTrackList().Tracks().GetCount(), 4);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(restored.GetTrackList().Tracks()[i].title, W(titles[i - 1]));
        EXPECT_EQ(restored.GetRecording().sourcePath, W(source.native()));
    }

    // A batch over the source, its output in a folder of its own.
    doc->SetModifiedFlag(false);
    ProcessingOptions batch(nullptr);
    batch.Output.FileType = static_cast<int>(OutputFileType::Flac);
    const fs::path batchFolder = dir / (kTokyo + " batch " + kNote);
    fs::create_directories(batchFolder);
    batch.Output.OutputPath = W(batchFolder.native());
    Host host;
    BatchRunner runner(*doc, batch, host);
    EXPECT_TRUE(runner.Run({W(source.native())}));
    EXPECT_FALSE(host.failed) << codepage::ToUtf8(host.log);
    // The batch names its output after the source, with "cor" before the extension.
    EXPECT_EQ(Listing(batchFolder), (std::set<std::string>{sourceName + "cor.flac"}))
        << codepage::ToUtf8(host.log);

    // Settings saved to and loaded from a file of such a name, holding such a folder.
    const std::wstring settingsFile = W((dir / (kGreece + " " + kNote + ".json")).native());
    QuorvaneOptions out;
    out.Batch.Output.OutputPath = W(batchFolder.native());
    ASSERT_TRUE(out.SaveSettingsFile(settingsFile)) << testing::PrintToString(prompter.texts);
    OptionsStoreJson store;
    // A second object, so the path can match only if it travelled through the file.
    QuorvaneOptions in;
    ASSERT_TRUE(in.LoadSettingsFile(settingsFile, store)) << testing::PrintToString(prompter.texts);
    EXPECT_EQ(in.Batch.Output.OutputPath, W(batchFolder.native()));
}

INSTANTIATE_TEST_SUITE_P(Locales, NonAsciiNamesTest, testing::Values("C", "C.UTF-8"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Test names may not contain the dot and hyphen of "C.UTF-8". Every
                             // value other than "C" maps to the same name, so a third locale needs
                             // a name of its own here.
                             return std::string(info.param) == "C" ? std::string("C") : std::string("CUtf8");
                         });

} // namespace
