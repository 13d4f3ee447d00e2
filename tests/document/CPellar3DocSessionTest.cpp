// Session files on a scanned side with tracks and a cut: the written form read back into a new
// document, older forms, damaged files, and auto-save with its backup.
#include "FilterTestSupport.h"
#include "document/PublishedFormat.h"
#include "platform/AtomicFile.h"
#include "records/SessionFlags.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector instead of an error, so a missing file shows
// up as a failed comparison or size check in the calling test.
std::vector<uint8_t> ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Replaces whatever the path held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the next line can already read the file.
void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Starts a test from a scanned side that has two titled tracks, one cut and the modified flag set.
// Tests write it to the session path and read it back through a document made by Fresh().
class DocumentSessionTest : public filter_test::DocumentFixture {
protected:
    DocumentSessionTest() : DocumentFixture("docsession") {}

    void SetUp() override {
        DocumentFixture::SetUp();
        // The segments add up to 9, so the block cut at 6.0 to 6.5 and the last track's end at 8.5
        // both lie inside the recording.
        OpenSamples(filter_test::MakeRecording(
                        {{1, false}, {3, true}, {1, false}, {3, true}, {1, false}},
                        {int64_t(1.5 * filter_test::kRate), int64_t(5.5 * filter_test::kRate)}),
                    true);
        // The cut has to be made before the tracks are laid out, because the second track's end is
        // converted from a file position with the cut in force.
        doc->SetBlock(Position(6.0), Position(6.5));
        ASSERT_TRUE(doc->OnCutAndSplice());
        Track t;
        t.title = L"First";
        t.start = Position(0.5);
        t.end = Position(4.4);
        CTrackArray &tracks = doc->GetTrackList().Tracks();
        // Entry 0 stays as a leading entry and the two titled tracks follow it. This is why the
        // tests expect a count of 3 and find "First" at index 1 and "Second" at index 2.
        tracks.Truncate(1);
        tracks.Add(t);
        t.title = L"Second";
        // The second track begins exactly where the first one ends, at 4.4, so the two share a
        // border.
        t.start = t.end;
        t.end = doc->FileToSplicedPosition(Position(8.5));
        tracks.Add(t);
        doc->SetModifiedFlag(true);
        session = dir / "side.ses";
    }

    // A second document over the same settings.
    std::unique_ptr<ScanningDocument> Fresh() {
        // The settings, views and options belong to the fixture and are shared with the first
        // document, so what one document changes in them is seen by the other.
        auto other = std::make_unique<ScanningDocument>(settings, &views, nullptr);
        other->SetScanOptions(&options);
        return other;
    }

    fs::path session;
};

TEST_F(DocumentSessionTest, WrittenSessionRestoresEverythingAndWritesTheSameBytes) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(document_test::Wide(session)));
    const std::vector<uint8_t> written = ReadBytes(session);
    auto other = Fresh();
    ASSERT_TRUE(other->OnOpenDocument(document_test::Wide(session)));
    EXPECT_EQ(other->GetProcessingState(), doc->GetProcessingState());
    EXPECT_TRUE(other->IsScanned());
    EXPECT_EQ(other->GetTrackList().Tracks().GetCount(), 3);
    EXPECT_EQ(other->GetTrackList().Tracks()[2].title, L"Second");
    EXPECT_EQ(other->GetTrackList().Tracks()[2].end, doc->GetTrackList().Tracks()[2].end);
    EXPECT_EQ(other->GetRecords().Clicks().GetCount(), doc->GetRecords().Clicks().GetCount());
    ASSERT_EQ(other->GetCuts().BlocksForChange().GetCount(), 1);
    EXPECT_EQ(other->GetCuts().BlocksForChange()[0].start, doc->GetCuts().BlocksForChange()[0].start);
    // FirstDifference gives -1 when the two documents' audio matches from end to end, which also
    // shows that the cut and the corrections act alike in both.
    EXPECT_EQ(filter_test::FirstDifference(filter_test::ReadAll(*other), filter_test::ReadAll(*doc)), -1);
    // Writing the restored document again must give the same bytes. This catches a value that is
    // lost or set to a default while reading, even where no check above looks at it.
    EXPECT_EQ(other->GetSessionStore().WriteBytes(), written);
}

TEST_F(DocumentSessionTest, EveryOlderFormReads) {
    // The flags passed to WriteBytes choose which parts the written form carries, from 0 for the
    // barest one up to the current set.
    const int forms[] = {0,
                         SessionFlagAppliedFilters,
                         SessionFlagCutBlocks | SessionFlagTrackLayout,
                         SessionFlagOldTrackLayout | SessionFlagGraphicProfile,
                         SessionFlagCutBlocks | SessionFlagTrackLayout | SessionFlagPassNumbers |
                             SessionFlagFadeType,
                         SessionFlagAlbumRecord | SessionFlagTrackLayout | SessionFlagCutBlocks,
                         SessionFlagsCurrent & ~SessionFlagRecordVersions,
                         SessionFlagsCurrent};
    for (int flags : forms) {
        SCOPED_TRACE(flags);
        WriteBytes(session, doc->GetSessionStore().WriteBytes(flags));
        // A new document for each form keeps records read in an earlier round from hiding a part
        // that this form failed to restore.
        auto other = Fresh();
        ASSERT_TRUE(other->OnOpenDocument(document_test::Wide(session)));
        EXPECT_EQ(other->GetTrackList().Tracks().GetCount(), 3);
        EXPECT_EQ(other->GetRecords().Clicks().GetCount(), doc->GetRecords().Clicks().GetCount());
        // A form without the cut flag cannot carry the cut. Form 0 therefore gives no blocks,
        // while the third form, which has the flag, gives one.
        EXPECT_EQ(other->GetCuts().BlocksForChange().GetCount(), (flags & SessionFlagCutBlocks) ? 1 : 0);
    }
}

TEST_F(DocumentSessionTest, DamagedNewerAndMisfittingSessionsLeaveTheDocument) {
    // The bytes are taken while side.wav is still the long recording, since the file is replaced
    // further down.
    const std::vector<uint8_t> bytes = doc->GetSessionStore().WriteBytes();
    auto other = Fresh();
    const fs::path other_wav = dir / "other.wav";
    filter_test::WriteRecording(other_wav, filter_test::MakeRecording({{2, true}}));
    ASSERT_TRUE(other->OpenAudioFile(document_test::Wide(other_wav)));
    // The cuts fall near the start, in the middle and three bytes before the end, so a reader that
    // overlooks a missing tail is caught as well.
    for (size_t cut : {size_t(10), bytes.size() / 2, bytes.size() - 3}) {
        WriteBytes(session, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
        prompter.texts.clear();
        EXPECT_FALSE(other->OnOpenDocument(document_test::Wide(session)));
        // A refused session must leave the recording that was already open in place, not merely
        // return false.
        EXPECT_EQ(other->GetRecording().sourcePath, document_test::Wide(other_wav));
        ASSERT_FALSE(prompter.texts.empty());
    }
    // The recording was replaced by a shorter one: what lies beyond it is dropped and counted.
    fs::copy_file(other_wav, dir / "side.wav", fs::copy_options::overwrite_existing);
    WriteBytes(session, bytes);
    prompter.texts.clear();
    ASSERT_TRUE(other->OnOpenDocument(document_test::Wide(session)));
    // The block at 6.0 to 6.5 lies beyond the replacement recording, whose length is 2, so it is
    // dropped with the other records outside.
    EXPECT_EQ(other->GetCuts().BlocksForChange().GetCount(), 0);
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_EQ(prompter.texts.back(), L"9 records of the session lie outside the recording and were dropped.");
}

TEST_F(DocumentSessionTest, OneRecordDroppedIsToldInTheSingular) {
    // Only the second track reaches beyond the shorter recording.
    ClickArray &clicks = doc->GetRecords().Clicks();
    // Keeps just the first and the last record: with 5 records, 3 are removed from index 1 on.
    // With two or fewer there is nothing between them to remove.
    if (clicks.GetCount() > 2)
        clicks.RemoveAt(1, clicks.GetCount() - 2);
    // Index 0 is removed again and again because the array closes up after each removal.
    while (doc->GetCuts().BlocksForChange().GetCount() > 0)
        doc->GetCuts().BlocksForChange().RemoveWithSamples(0);
    CTrackArray &tracks = doc->GetTrackList().Tracks();
    // Both sides of the shared border move together. The first track now ends at 1.0, inside the
    // shorter recording of length 2, while the second still runs far beyond it.
    tracks[1].end = tracks[2].start = Position(1.0);
    WriteBytes(session, doc->GetSessionStore().WriteBytes());
    const fs::path shorter = dir / "shorter.wav";
    filter_test::WriteRecording(shorter, filter_test::MakeRecording({{2, false}}));
    fs::copy_file(shorter, dir / "side.wav", fs::copy_options::overwrite_existing);
    prompter.texts.clear();
    auto other = Fresh();
    ASSERT_TRUE(other->OnOpenDocument(document_test::Wide(session)));
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_EQ(prompter.texts.back(), L"1 record of the session lies outside the recording and was dropped.");
    // What remains is the leading entry and the first track.
    EXPECT_EQ(other->GetTrackList().Tracks().GetCount(), 2);
}

TEST_F(DocumentSessionTest, AutoSaveKeepsThePreviousSessionAsBackup) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(document_test::Wide(session)));
    const std::vector<uint8_t> first = ReadBytes(session);
    // The new title makes the next session differ from the first, so a save that wrote nothing
    // cannot pass the comparisons below.
    doc->GetTrackList().Tracks()[1].title = L"Changed";
    doc->SetModifiedFlag(true);
    EXPECT_EQ(doc->AutoSave(), 1);
    // An auto-save does not count as the user's own save, so the modified flag stays set.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(ReadBytes(dir / "side.bak"), first);
    EXPECT_EQ(ReadBytes(session), doc->GetSessionStore().WriteBytes());
    EXPECT_NE(ReadBytes(session), first);
    // The backup opens as the session it is, whatever the case of its extension.
    fs::copy_file(dir / "side.bak", dir / "copy.BAK");
    for (const char *name : {"side.bak", "copy.BAK"}) {
        SCOPED_TRACE(name);
        prompter.texts.clear();
        auto other = Fresh();
        ASSERT_TRUE(other->OnOpenDocument(document_test::Wide(dir / name)));
        // A backup opens without a word to the user, just like a session with its usual extension.
        EXPECT_TRUE(prompter.texts.empty());
        ASSERT_EQ(other->GetTrackList().Tracks().GetCount(), 3);
        EXPECT_EQ(other->GetTrackList().Tracks()[1].title, L"First");
    }
    // A session path whose folder is gone: the save fails and says so by its result.
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(document_test::Wide(session)));
    // Nothing happens here if the folder does not exist. The next line then shows that WriteFile
    // returns false and does not create the folder.
    fs::remove_all(dir / "gone");
    EXPECT_FALSE(doc->GetSessionStore().WriteFile(document_test::Wide(dir / "gone" / "x.ses")));
}

// While it writes, the document's state reads "Auto-Saving"; the session keeps the state the work is
// in. Playback and a running progress display hold the save back: nothing is written then.
TEST_F(DocumentSessionTest, AutoSaveShowsItsStateAndWaitsForPlaybackAndProgress) {
    const int state = doc->GetProcessingState();
    // If the document were already in this state, the checks below could not tell whether it was
    // entered and left again.
    ASSERT_NE(state, StateAutoSaving);
    // Stays at -1 if the status text never arrives, which makes the later comparison fail.
    int during = -1;
    views.onStatusText = [&](change::StatusKind kind, const std::wstring &text) {
        if (kind == change::StatusKind::State && text == L"Auto-Saving")
            during = doc->GetProcessingState();
    };
    EXPECT_EQ(doc->AutoSave(), 1);
    EXPECT_EQ(during, StateAutoSaving);
    EXPECT_EQ(doc->GetProcessingState(), state);
    const std::vector<uint8_t> saved = ReadBytes(session);
    // WriteBytes now runs with the working state restored. Had the file stored the auto-saving
    // state instead, the two would differ.
    EXPECT_EQ(saved, doc->GetSessionStore().WriteBytes());

    // Both files from the first save have to go, or their existence could not show whether a
    // held-back save wrote anything.
    fs::remove(session);
    fs::remove(dir / "side.bak");
    // Going through pointers raises one flag at a time and lowers it again, so each is shown to
    // hold the save back by itself.
    for (bool *busy : {&views.playing, &views.progressRunning}) {
        *busy = true;
        EXPECT_EQ(doc->AutoSave(), 0);
        *busy = false;
        EXPECT_FALSE(fs::exists(session));
        EXPECT_FALSE(fs::exists(dir / "side.bak"));
    }
}

// Reading a session's properties (and the check before a session opens) leaves the open document alone:
// a 96 kHz / 24-bit recording keeps its published format, and no settings group is read again from
// the store, so unsaved values stay.
TEST_F(DocumentSessionTest, SessionPropertiesLeaveTheOpenDocumentsFormatAndSettings) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(document_test::Wide(session)));
    // One second of two-channel 24-bit audio: 96000 frames of 2 samples with 3 bytes each, 576000
    // bytes.
    std::vector<uint8_t> audio(size_t(96000) * 2 * 3, 0);
    for (size_t i = 0; i < audio.size(); i += 3)
        audio[i + 1] = uint8_t(i / 7);
    test_support::WriteWaveFile(dir / "hires.wav", test_support::kWavePcm, 2, 96000, 24, audio);
    auto other = Fresh();
    ASSERT_TRUE(other->OpenAudioFile(document_test::Wide(dir / "hires.wav")));
    ASSERT_EQ(published_format::GetSampleRate(), 96000);
    ASSERT_EQ(published_format::GetBitsPerSample(), 24);
    // This value exists only in memory, so reading the settings group from the store again would
    // lose it.
    settings.filter.HissSubtractValue = 3;
    // Counted after the document was built and the file opened, so loads made by those steps are
    // not held against ReadProperties.
    const int loads = settings.loads;
    const FilterOptions filters = settings.filter;

    std::wstring text;
    ASSERT_TRUE(other->GetSessionStore().ReadProperties(document_test::Wide(session), text));
    // The text counts the two titled tracks and not the leading entry of the array.
    EXPECT_NE(text.find(L"Number of Tracks: 2"), std::wstring::npos) << text;
    EXPECT_EQ(published_format::GetSampleRate(), 96000);
    EXPECT_EQ(published_format::GetBitsPerSample(), 24);
    EXPECT_EQ(settings.loads, loads);
    EXPECT_TRUE(settings.filter == filters);
    EXPECT_EQ(other->GetReader().GetFormat().sampleRate, 96000u);
}

// Must be set before the hook is installed, because StopAt hands it to strcmp, which does not
// accept null.
const char *g_stopAt = nullptr;
// Ends the process at the named step with _exit, which runs no destructors and flushes no streams,
// so the files stay as they were at that moment. Status 0 tells the parent that the step was
// reached.
void StopAt(const char *step) {
    if (std::strcmp(step, g_stopAt) == 0)
        ::_exit(0);
}

// A child process performs the auto-save and ends itself at one step, then the parent examines the
// files left on disk. At both steps the session path must still hold the earlier session, complete
// and readable.
TEST_F(DocumentSessionTest, AnAutoSaveEndedBetweenItsStepsLeavesALoadableSession) {
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(document_test::Wide(session)));
    const std::vector<uint8_t> first = ReadBytes(session);
    doc->GetTrackList().Tracks()[1].title = L"Changed";
    for (const char *step : {"written", "backup made"}) {
        SCOPED_TRACE(step);
        doc->SetModifiedFlag(true);
        // The child has its own copy of memory but shares the files, so the hook it installs is
        // not set in the parent.
        const pid_t child = ::fork();
        if (child == 0) {
            g_stopAt = step;
            platform::atomic_file_detail::stepHook = StopAt;
            doc->AutoSave();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 1 means that AutoSave returned without passing the step, for instance because the
        // step's name changed.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the step was not reached";
        EXPECT_EQ(ReadBytes(session), first);
        std::wstring input;
        EXPECT_TRUE(
            Fresh()->GetSessionStore().ReadRecords(ReadBytes(session), document_test::Wide(session), input));
    }
    EXPECT_EQ(ReadBytes(dir / "side.bak"), first);
}

TEST_F(DocumentSessionTest, LinksPlantedAtTheOldWorkingNamesAreLeftAlone) {
    const fs::path target = dir / "precious.txt";
    std::ofstream(target) << "precious";
    for (const char *name : {"side.ses.tmp~", "side.ses.new~", ".side.ses.tmp"})
        fs::create_symlink(target, dir / name);
    // Both ways of writing a session are tried, the direct write and the auto-save with its
    // backup.
    ASSERT_TRUE(doc->GetSessionStore().WriteFile(document_test::Wide(session)));
    doc->SetModifiedFlag(true);
    ASSERT_EQ(doc->AutoSave(), 1);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    // The links must also still be links: neither removed nor replaced by a file of the same name.
    for (const char *name : {"side.ses.tmp~", "side.ses.new~", ".side.ses.tmp"})
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
}

TEST_F(DocumentSessionTest, TheHugeSpliceReproducerIsRefusedAtSmallMemory) {
    const fs::path reproducer = fs::path(QUORVANE_FIXTURES).parent_path() / "fuzz" / "crashes" /
                                "SessionFile" / "splice-2gb-allocation.ses";
    const std::vector<uint8_t> bytes = ReadBytes(reproducer);
    // Also fails when the fixture is missing, since ReadBytes then gives no bytes at all.
    ASSERT_EQ(bytes.size(), 511u);
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not go with the address sanitizer";
#else
    // The memory limit is set in a child process, so it does not bind the tests that run
    // afterwards.
    const pid_t child = ::fork();
    if (child == 0) {
        // 100 MB beyond what the process maps already.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        // The first number in statm is the mapped size in pages. With 50000 pages of 4096 bytes
        // the cap is 204800000 + 104857600 = 309657600 bytes.
        const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(100) << 20);
        rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
        std::wstring input;
        try {
            // Refusal is the wanted outcome and gives status 0. A large allocation would throw
            // under the cap, and if nothing handled it inside ReadRecords it would arrive here as
            // status 2.
            const bool read = Fresh()->GetSessionStore().ReadRecords(bytes, L"reproducer.ses", input);
            ::_exit(read ? 1 : 0);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read as good, 2: an exception escaped";
#endif
}

} // namespace
