#pragma once
// Fakes of what the GUI gives the document (views, prompts, settings, message boxes), and WAVE files
// written byte by byte, for the document's tests.
#include "document/CPellar3Doc.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "foundation/Prompt.h"
#include "settings/FilterOptions.h"
#include "settings/GlobalOptions.h"
#include "settings/RecordOptions.h"
#include "settings/TrackOptions.h"
#include "settings/ViewOptions.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/WideText.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace document_test {

// Message boxes: every text is kept; answers are taken from the queue, else the default button.
class RecordingPrompter : public test_support::RecordingPrompter {
public:
    RecordingPrompter() { answerDefaultButton = true; }
};

class FakeSettings : public DocumentSettings {
public:
    FakeSettings();
    void Load() override { ++loads; }
    GlobalOptions &GetGlobalOptions() override { return global; }
    ViewOptions &GetViewOptions() override { return view; }
    TrackOptions &GetTrackOptions() override { return track; }
    RecordOptions &GetRecordOptions() override { return record; }
    FilterOptions &GetFilterOptions() override { return filter; }
    bool GetMergeAsTracks() override { return mergeAsTracks; }
    void SetMergeAsTracks(bool asTracks) override {
        mergeAsTracks = asTracks;
        ++scanSaves;
    }
    int GetExternalEncoderProfileValue() override { return externalEncoder; }

    GlobalOptions global;
    ViewOptions view;
    TrackOptions track;
    RecordOptions record;
    FilterOptions filter{nullptr};
    bool mergeAsTracks = false;
    int scanSaves = 0;
    int externalEncoder = 0;
    int loads = 0;
};

class FakeViews : public DocumentViews {
public:
    bool HasViews() const override { return hasViews; }
    void StopPlayback() override { log.push_back(L"StopPlayback"); }
    bool IsAdjusting() const override { return adjusting; }
    void InsertCueAt(int64_t position) override {
        cues.push_back(position);
        if (onInsertCue)
            onInsertCue(position);
    }
    void DeleteCurrent() override { log.push_back(L"DeleteCurrent"); }
    // Every notice is kept; the ones that change what the whole window shows are logged by the name
    // of what the GUI does on them, in order with the calls.
    void Notify(const DocumentChange &change) override {
        notices.push_back(change);
        if (std::holds_alternative<change::ViewsReset>(change))
            log.push_back(L"ResetViews");
        else if (const auto *source = std::get_if<change::SourceChannelsSet>(&change)) {
            sourceChannels = source->channels;
            log.push_back(L"SetSourceChannels");
        } else if (const auto *moved = std::get_if<change::DataEndMoved>(&change)) {
            dataEnd = moved->end;
            log.push_back(L"SetDataEnd");
        } else if (std::holds_alternative<change::DisplayBarReset>(change))
            log.push_back(L"ResetDisplayBar");
        else if (std::holds_alternative<change::WaveDisplaySelected>(change))
            log.push_back(L"SelectWaveDisplay");
        else if (std::holds_alternative<change::TracksChanged>(change))
            log.push_back(L"RebuildTracksMenu");
        else if (std::holds_alternative<change::ViewsUpdate>(change))
            log.push_back(L"UpdateAllViews");
        else if (const auto *status = std::get_if<change::StatusText>(&change); status && onStatusText)
            onStatusText(status->kind, status->text);
    }
    // The notices of one kind, in order.
    template <class Kind> std::vector<Kind> NoticesOf() const {
        std::vector<Kind> found;
        for (const DocumentChange &change : notices)
            if (const auto *kind = std::get_if<Kind>(&change))
                found.push_back(*kind);
        return found;
    }
    void AddToRecentFileList(const std::wstring &path) override { recent.push_back(path); }
    std::wstring GetCurrentFolder() const override { return currentFolder; }
    void SetCurrentFolder(const std::wstring &folder) override { currentFolder = folder; }
    std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) override;
    bool IsPlaying() const override { return playing; }
    bool IsProgressRunning() const override { return progressRunning; }

    // Makes the progress displays in place of the silent one that never stops (when set).
    std::function<std::unique_ptr<Progress>(const std::wstring &title)> makeProgress;
    bool playing = false;
    bool progressRunning = false;
    std::function<void(change::StatusKind kind, const std::wstring &text)> onStatusText;
    std::vector<DocumentChange> notices;
    bool hasViews = true;
    bool adjusting = false;
    int sourceChannels = -1;
    int64_t dataEnd = -1;
    std::wstring currentFolder;
    std::vector<std::wstring> recent;
    std::vector<std::wstring> progressTitles;
    std::vector<int64_t> cues;
    // What the waveform view does on Insert Cue (nothing when unset).
    std::function<void(int64_t)> onInsertCue;
    std::vector<std::wstring> log;
};

class FakePrompts : public DocumentPrompts {
public:
    bool AskOpenPath(const std::wstring &folder, std::wstring &path, int &errorCode) override;
    bool AskRecordPath(const std::wstring &folder, std::wstring &path) override;
    int AskSaveModified() override {
        ++saveModifiedQuestions;
        return saveModifiedAnswer;
    }
    bool RunMergeDialog(bool asTracks, MergeRequest &request) override;
    RecordResult RunRecordDialog(RecordOptions &options, File &file) override;
    bool RunScanOptionsDialog() override {
        ++scanOptionsDialogs;
        return scanOptionsOk;
    }

    std::wstring openPath;
    int openError = 0;
    std::wstring openFolderAsked;
    std::wstring recordPath;
    std::wstring recordFolderAsked;
    int saveModifiedAnswer = SaveModifiedCancel;
    int saveModifiedQuestions = 0;
    bool mergeOk = false;
    bool mergeAsTracksShown = false;
    MergeRequest merge;
    // Writes the recording into the file; null: nothing is recorded.
    std::function<bool(File &)> recorder;
    bool scanNow = false;
    int recordDialogs = 0;
    bool scanOptionsOk = true;
    int scanOptionsDialogs = 0;
};

// The document with its later stages (scan, sessions, saving) replaced by counters.
class TestDocument : public CPellar3Doc {
public:
    using CPellar3Doc::CPellar3Doc;

    bool RescanAll() override {
        ++rescans;
        CPellar3Doc::RescanAll();
        return rescanCompletes;
    }
    bool OpenSessionFile(const std::wstring &path) override {
        sessionsOpened.push_back(path);
        return false;
    }
    bool SaveSession() override {
        ++sessionSaves;
        if (sessionSaveSucceeds)
            SetModifiedFlag(false);
        return sessionSaveSucceeds;
    }
    void SaveAndClose() override { ++saveAndCloses; }

    int rescans = 0;
    bool rescanCompletes = false;
    std::vector<std::wstring> sessionsOpened;
    int sessionSaves = 0;
    bool sessionSaveSucceeds = true;
    int saveAndCloses = 0;
};

// A WAVE file: PCM (tag 1) or float (tag 3); sample s of channel c of frame f from the generator, as
// a value of the format's range (float: -1 .. 1 scaled by 2^31).
struct WaveSpec {
    int rate = 44100;
    int bits = 16;
    int channels = 2;
    int tag = 1;
    int64_t frames = 1000;
};
// A deterministic sample in the 16-bit range for frame f and channel c.
int16_t TestSample(int64_t frame, int channel);
void WriteWave(const std::wstring &path, const WaveSpec &spec);
// Only a header declaring dataBytes, the file then extended (sparse) to its full length.
void WriteSparseWave(const std::wstring &path, const WaveSpec &spec, uint64_t dataBytes);
using test_support::Wide;

} // namespace document_test
