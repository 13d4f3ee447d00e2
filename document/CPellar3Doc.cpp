/*
 * Ties the parts of one audio document (click records, cuts, tracks, reader, filters, levels,
 * saving, sessions, scanning, opening) into a single object that forwards calls to them. The parts
 * don't know each other directly: each gets a Context of references and lambdas built in Parts,
 * through which it reads shared state such as the recording, the modified flag and the processing
 * state, or calls back into the document. DeleteContents defines the empty state, which the
 * constructors, the destructor and the batch loop rely on. The modified flag decides whether
 * SaveModified asks before the document is closed. Views and prompts may be null, so the document
 * also works with nobody watching.
 */
#include "document/CPellar3Doc.h"

#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "document/PublishedFormat.h"
#include "foundation/Prompt.h"
#include "foundation/Random.h"
#include "resources/StringTable.h"
#include "settings/FilterOptions.h"
#include "settings/GlobalOptions.h"
#include "settings/ScanOptions.h"
#include "settings/TrackOptions.h"
#include "settings/ViewOptions.h"

namespace {

// The message QuerySaveModified shows when it refuses because the views are still adjusting.
constexpr unsigned kAdjustInProgressStringId = 61452;

} // namespace

// What each part reaches of the rest of the document.
struct CPellar3Doc::Parts {
    // The position just past the last frame of the data.
    static int64_t DataEnd(const CPellar3Doc &d) { return d.recording_.sampleRange.end; }

    // Each Context is filled by position, so the order here has to match the order of its fields.
    // Plain members are passed as references that stay valid for the document's lifetime; values
    // that change with the recording, such as start and end, go through lambdas so that each use
    // reads the current one. The lambdas also let a part reach another that is constructed later,
    // as long as they aren't called during construction.
    static RecordList::Context RecordsContext(CPellar3Doc &d) {
        return {d.selection_,
                d.trackList_,
                d.cuts_,
                d.editor_,
                d.reader_,
                d.recording_.clickCounts,
                [&d] { return d.recording_.clickCountBlockSize; },
                d.cancelMark_,
                [&d] { return d.recording_.start; },
                [&d] { return d.recording_.end; },
                [&d] { return d.recording_.clickableStart; },
                [&d] { return d.recording_.clickableEnd; },
                [&d] { return d.recording_.alignmentOffset; },
                [&d] { return d.views_; },
                [&d]() -> ViewOptions & { return d.settings_.GetViewOptions(); },
                [&d] { return d.flags_.autoSwitchToTrackView; },
                [&d] { return d.filterState_.AreFiltersApplied(); },
                [&d] { d.levels_.ForgetPeak(); },
                [&d] {
                    // Raises the state to at least StateProcessingAborted; a state already beyond
                    // it is kept, so reporting an abort can't move the document backwards.
                    d.processingState_ =
                        std::max(d.processingState_, static_cast<int>(StateProcessingAborted));
                },
                [&d] { d.modified_ = true; }};
    }

    // The sample rate is asked of the reader at each call, because it belongs to the open
    // recording and not to the document.
    static CutList::Context CutsContext(CPellar3Doc &d) {
        return {[&d] { return d.recording_.start; }, [&d] { return d.recording_.end; },
                [&d] { return int64_t(d.reader_.GetFormat().sampleRate); }};
    }

    // records_.Clicks() is called right here and not in a lambda, so records_ has to be
    // constructed before the track list. Changes to click records go back through lambdas to
    // records_, which keeps insertion and removal in one place.
    static TrackList::Context TracksContext(CPellar3Doc &d) {
        return {d.records_.Clicks(),
                d.selection_,
                d.cuts_,
                d.reader_,
                d.recording_.heardLevels,
                d.recording_.soundBands,
                [&d] { return d.recording_.start; },
                [&d] { return d.recording_.end; },
                [&d] { return d.views_; },
                [&d] { return d.recording_.sourcePath; },
                [&d](bool gapless) {
                    // The scan options are held by pointer and may not be set; a gapless choice is
                    // then not stored.
                    if (d.scanOptions_) {
                        d.scanOptions_->Gapless = gapless;
                        d.scanOptions_->Save(false);
                    }
                },
                [&d](const Click &click) { return d.records_.InsertRecord(click); },
                [&d](int index, const Click &click) { d.records_.InsertRecordAt(index, click); },
                [&d](int index) { d.records_.RemoveRecordAt(index); },
                [&d](int index) { return d.SelectClick(index); },
                [&d](int64_t position) { d.MoveCursor(position); },
                [&d] { d.modified_ = true; },
                [&d] { d.levels_.ForgetPeak(); }};
    }

    // Unlike the abort callback given to the records, the state setter here assigns outright, so
    // the editor can also lower the processing state.
    static CorrectionEditor::Context EditorContext(CPellar3Doc &d) {
        return {d.engine_,
                d.reader_,
                d.records_.Clicks(),
                d.selection_,
                d.filterState_,
                d.trackList_.Tracks(),
                d.trackList_.CuePositions(),
                d.recording_,
                [&d] { return d.views_; },
                [&d] { return d.flags_.listLimit; },
                [&d](int state) { d.processingState_ = state; },
                [&d](int index) { return d.SelectClick(index); },
                [&d](int64_t start, int64_t end) { d.SetBlock(start, end); },
                [&d] { d.modified_ = true; }};
    }

    static Selection::Context SelectionContext(CPellar3Doc &d) {
        return {d.records_.Clicks(), [&d] { return d.views_; },
                [&d]() -> ViewOptions & { return d.settings_.GetViewOptions(); },
                [&d] { return d.trackList_.IsGapless(); }};
    }

    static FilterState::Context FilterStateContext(CPellar3Doc &d) {
        return {d.reader_, [&d]() -> FilterOptions & { return d.settings_.GetFilterOptions(); },
                [&d] { d.levels_.ForgetPeak(); }};
    }

    // The filters share the processing state and the cancel mark by reference, so their writes are
    // seen at once by the document and by the other holders of the mark, the records and the scan.
    // Repairs are reached through the document, because filtering and click repair work on the
    // same recording. The batch lambda is true between the two SetRunningBatch calls of
    // BatchRunner::Run.
    static FilterRunner::Context FiltersContext(CPellar3Doc &d) {
        return {d.reader_,
                d.filterState_,
                d.selection_,
                d.cuts_,
                d.records_.Clicks(),
                d.trackList_.Tracks(),
                d.recording_.blockLevels,
                d.processingState_,
                d.cancelMark_,
                [&d] { return d.recording_.start; },
                [&d] { return d.recording_.end; },
                [&d] { return d.views_; },
                [&d]() -> FilterOptions & { return d.settings_.GetFilterOptions(); },
                [&d] { return d.scanOptions_; },
                [&d] { return d.runningBatch_ != nullptr; },
                [&d](int64_t length, Progress *progress) { return d.RestoreOriginal(length, progress); },
                [&d](Progress *progress) { d.ApplyCorrections(d.records_.Clicks(), progress); },
                [&d](int64_t start, int64_t end) { d.RepairRange(start, end, nullptr); },
                [&d] { return d.opener_.ShowReaderError(); },
                [&d](int64_t position, float &left, float &right) {
                    return d.scan_.MeasureChannelRoughness(position, left, right);
                },
                [&d](int64_t start, int64_t end) { d.SetBlockAndZoom(start, end); },
                [&d] { d.levels_.ForgetPeak(); },
                [&d] { d.modified_ = true; }};
    }

    // The data end comes from DataEnd, the end of the sample range, while the start is the
    // recording's own. After a gain change the level control can ask whether the filters have to
    // be redone and have them redone, so the filter part stays the one that decides.
    static LevelControl::Context LevelsContext(CPellar3Doc &d) {
        return {d.reader_,
                d.trackList_.Tracks(),
                d.cuts_.Blocks(),
                [&d] { return d.recording_.start; },
                [&d] { return DataEnd(d); },
                [&d] { return d.scanned_; },
                [&d] { return d.views_; },
                [&d](int64_t position) { d.MoveCursor(position); },
                [&d] { d.opener_.ShowReaderError(); },
                [&d] { return d.filters_.RedoesAtNewGains(); },
                [&d](bool copied, Progress *bar) { d.filters_.RedoAtNewGains(copied, bar); },
                [&d] { d.SetModifiedFlag(); }};
    }

    static TrackSaver::Context SaverContext(CPellar3Doc &d) {
        return {d.reader_,
                d.trackList_.Tracks(),
                d.cuts_,
                d.settings_,
                [&d] { return d.views_; },
                [&d] { return d.prompts_; },
                [&d] { return d.trackList_.IsGapless(); },
                [&d] { return d.flags_.fadeLinear; },
                [&d] { return d.recording_.sourceChannels; },
                [&d] { return d.recording_.sourcePath; },
                [&d] { d.UpdateTrackTexts(); },
                [&d] {
                    // The session first; the tracks decide afterwards whether the work counts as saved.
                    if (d.settings_.GetGlobalOptions().AutoSave) {
                        // With AutoSave on, the work is marked changed before the call, even if
                        // nothing was modified until then.
                        d.modified_ = true;
                        d.AutoSave();
                    } else if (d.modified_) {
                        d.SaveSession();
                        // A session save that succeeds clears modified_, which SaveModified relies
                        // on. It is set again here so that the outcome of the track save, reported
                        // through the callback below, has the last word.
                        d.modified_ = true;
                    }
                },
                [&d](const std::wstring &folder, int64_t bytes) { return d.CheckFreeSpace(folder, bytes); },
                [&d](bool modified) { d.modified_ = modified; },
                [&d] {
                    d.reader_.Close(true);
                    d.DeleteContents();
                    d.modified_ = false;
                }};
    }

    // The session store works on the whole document, and the last lambda gives it a scratch
    // document to read another session's records into without disturbing this one.
    static SessionStore::Context SessionContext(CPellar3Doc &d) {
        return {d,
                [&d] { return d.prompts_; },
                [&d] { return d.scanOptions_; },
                [&d] { return DataEnd(d); },
                [&d] { d.opener_.ShowReaderError(); },
                [&d](int64_t length, bool withCorrections, Progress *progress) {
                    d.filters_.RecoverUnfiltered(length, withCorrections, progress);
                },
                [&d] { d.scanned_ = true; },
                [&d] { return Scratch(d.settings_); }};
    }

    // Recovery of unfiltered data and the tape hiss filter belong to filters_; the scan reaches
    // them through lambdas, so it needs no reference to that part.
    static FileScan::Context ScanContext(CPellar3Doc &d) {
        return {d,
                d.cancelMark_,
                [&d] { return d.scanOptions_; },
                [&d] { return d.prompts_; },
                [&d] { d.opener_.ShowReaderError(); },
                [&d](const Click &click) { return d.records_.InsertRecord(click); },
                [&d] { return DataEnd(d); },
                [&d](bool scanned) { d.scanned_ = scanned; },
                [&d](int64_t length, bool withCorrections, Progress *progress) {
                    d.filters_.RecoverUnfiltered(length, withCorrections, progress);
                },
                [&d](ScanOptions &options, Progress *progress) {
                    d.filters_.ApplyTapeHissFilter(options, progress);
                }};
    }

    // A rescan or a session opened from here goes back through the document. The scan in turn
    // reports reader errors through opener_, and the lambdas are what allow this mutual use.
    static FileOpener::Context OpenerContext(CPellar3Doc &d) {
        return {d, d.recording_, [&d] { return d.prompts_; }, [&d] { return d.RescanAll(); },
                [&d](const std::wstring &path) { return d.OpenSessionFile(path); }};
    }

    // A document that only holds the records of a session being read: it neither loads the settings
    // nor publishes a sample format, so the open document keeps what it shows and holds.
    static std::unique_ptr<CPellar3Doc> Scratch(DocumentSettings &settings) {
        // Null views and prompts mean that nothing is notified and nobody is asked. The settings
        // object itself is shared with the open document, not copied.
        std::unique_ptr<CPellar3Doc> scratch(new CPellar3Doc(settings, nullptr, nullptr, true));
        // The four-argument constructor only wires the parts, so the empty state, including the
        // first click record, has to be set up here.
        scratch->DeleteContents();
        return scratch;
    }
};

// Delegating first means the parts exist before the body uses them. The settings are loaded before
// SetSampleFormat, so the default rate is put into the loaded filter options, and DeleteContents
// comes last to leave a defined empty document.
CPellar3Doc::CPellar3Doc(DocumentSettings &settings, DocumentViews *views, DocumentPrompts *prompts)
    : CPellar3Doc(settings, views, prompts, false) {
    LoadSettings();
    SetSampleFormat(published_format::DefaultSampleRate, published_format::DefaultBitsPerSample);
    SeedRand(0);
    DeleteContents();
}

// The contexts capture this object's address, so a document must stay where it was constructed.
// Members are initialised in the order the class declares them, whatever the order written here; a
// part whose accessor is called while a context is built, such as records_ or trackList_, must be
// declared before the part receiving that context.
CPellar3Doc::CPellar3Doc(DocumentSettings &settings, DocumentViews *views, DocumentPrompts *prompts,
                         bool scratch)
    : settings_(settings), views_(views), prompts_(prompts), scratch_(scratch),
      records_(Parts::RecordsContext(*this)), cuts_(Parts::CutsContext(*this)),
      trackList_(Parts::TracksContext(*this)), reader_(trackList_.Tracks()), engine_(reader_),
      editor_(Parts::EditorContext(*this)), selection_(Parts::SelectionContext(*this)),
      filterState_(Parts::FilterStateContext(*this)), filters_(Parts::FiltersContext(*this)),
      levels_(Parts::LevelsContext(*this)), saver_(Parts::SaverContext(*this)),
      session_(Parts::SessionContext(*this)), scan_(Parts::ScanContext(*this)),
      opener_(Parts::OpenerContext(*this)), encoderSearch_({[this] { return views_; }}) {}

bool CPellar3Doc::RescanAll() {
    return scan_.RescanAll();
}

void CPellar3Doc::FindCommandLineEncoders(ExternalEncoders &e, const std::wstring &folder, Progress *p) {
    encoderSearch_.FindCommandLineEncoders(e, folder, p);
}

void CPellar3Doc::SearchFolderForEncoders(ExternalEncoders &e, const std::wstring &folder, Progress *p) {
    encoderSearch_.SearchFolderForEncoders(e, folder, p);
}

// BatchRunner::SaveFile passes track 0 with number 1 and accepts the file only if 1 comes back,
// the saver reports success without cancellation and the target exists.
int CPellar3Doc::WriteTrack(int track, int number, const std::wstring &path, bool joinedBefore,
                            bool joinedAfter, const OutputOptions &output, Progress *progress) {
    return saver_.WriteTrack(track, number, path, joinedBefore, joinedAfter, output, progress);
}

bool CPellar3Doc::IsExternalEncoderAvailable(const OutputOptions &output) {
    return TrackSaver::IsExternalEncoderAvailable(output);
}

bool CPellar3Doc::LocateWaveFile(std::wstring &path, const std::wstring &sessionPath) {
    return session_.LocateWaveFile(path, sessionPath);
}

CPellar3Doc::~CPellar3Doc() {
    // The views are going too: nothing more is told to them.
    views_ = nullptr;
    // With views_ null, this returns before the notifications but still closes the reader and,
    // unless this is a scratch document, resets the published bit depth. It runs in the destructor
    // body, while the parts are still alive.
    DeleteContents();
}

void CPellar3Doc::LoadSettings() {
    settings_.Load();
    // flags_ holds copies, so a newly loaded setting has no effect on them until they are taken
    // again.
    TakeSettings();
}

void CPellar3Doc::ReloadSettings() {
    LoadSettings();
    // A loaded scale of the display shown takes effect now.
    selection_.SetWaveDisplay(selection_.IsWaveDisplaySelected());
    ApplyListFilter();
}

void CPellar3Doc::ApplyListFilter() {
    const ViewOptions &view = settings_.GetViewOptions();
    if (views_)
        views_->SetListFilter(view.ClickListMagnitude, static_cast<int>(view.ClickListSelection));
    // An empty recording has no corrections to list, so only the views' filter is set then.
    if (recording_.end > recording_.start)
        FillCorrectionList();
    if (views_)
        views_->Notify(change::ViewsUpdate{});
}

void CPellar3Doc::TakeSettings() {
    flags_.autoSwitchToTrackView = settings_.GetViewOptions().AutoSwitchToTrackView;
    flags_.findSelection = static_cast<int>(settings_.GetViewOptions().FindSelection);
    flags_.fadeLinear = settings_.GetTrackOptions().FadeLinear;
    flags_.externalEncoder = settings_.GetExternalEncoderProfileValue();
}

void CPellar3Doc::DeleteContents() {
    // The published format lies outside the document; a scratch document must not change it under
    // the one being shown.
    if (!scratch_)
        published_format::SetBitsPerSample(published_format::DefaultBitsPerSample);
    // The reader was constructed on the track list's tracks, so it is closed before those tracks
    // and the recording are reset.
    reader_.Close(true);

    records_.Clicks().RemoveAll();
    records_.Clicks().SetGrowBy(ClickArray::ScanGrowth);
    trackList_.Reset();
    recording_.Clear();
    title_.clear();

    // An empty document still holds one click record, at index 0, so real clicks start at 1.
    // BatchRunner depends on this: it counts corrections from index 1 and stops before the last
    // record, and selects click 1 only when there are more than two.
    records_.Clicks().Add(Click());
    selection_.Reset();
    processingState_ = StateWaveNotLoaded;
    scanned_ = false;
    scan_.Reset();
    filterState_.Reset();
    levels_.Reset();

    // A gain of 1.0 leaves samples unchanged, so the next recording doesn't inherit the balance or
    // scaling of the last one.
    reader_.leftGain = 1.0f;
    reader_.rightGain = 1.0f;
    reader_.GetMetadata().Reset();
    trackList_.Reset();
    cuts_.BlocksForChange().FreeAll();
    cuts_.DropSpliceCache();

    // The document's own state goes back to that of an empty document even before the views exist
    // (at start-up it is there already).
    modified_ = false;
    session_.SetPath({});
    // From here on there is only display work, which needs views that really exist; the document's
    // own state is already complete.
    if (!views_ || !views_->HasViews())
        return;

    // The views are reset first and redrawn last, so the final update shows the emptied state and
    // not a mixture.
    views_->Notify(change::ViewsReset{});
    views_->Notify(change::DataEndMoved{0});
    ResetDisplayBar();
    SetSourceChannels(2);
    views_->Notify(change::WaveDisplaySelected{});
    views_->Notify(change::TracksChanged{trackList_.GetTracksMenu()});
    views_->Notify(change::ViewsUpdate{});
}

void CPellar3Doc::SetSampleFormat(int rate, int bits) {
    published_format::SetSampleRate(rate);
    published_format::SetBitsPerSample(bits);
    // Profiles and filter options each keep their own rate, so both have to follow the published
    // one. BatchRunner::ApplyFilters sets the rate on its private copy of the filter options,
    // which this call doesn't reach.
    for (NoiseProfile &profile : filterState_.GetNoiseProfiles())
        profile.SetSampleRate(rate);
    settings_.GetFilterOptions().SetRateInUse(rate);
}

void CPellar3Doc::SetFftSize(int size) {
    published_format::SetFftSize(size);
    transform_.SetSize(size);
    // The bin count given to the profiles is the fixed NoiseProfileBins, whatever the transform
    // size.
    for (NoiseProfile &profile : filterState_.GetNoiseProfiles())
        profile.SetBinCount(FilterRunner::NoiseProfileBins);
}

void CPellar3Doc::SetSourceChannels(int channels) {
    recording_.sourceChannels = channels;
    if (views_)
        views_->Notify(change::SourceChannelsSet{channels});
}

void CPellar3Doc::ResetDisplayBar() {
    if (views_)
        views_->Notify(change::DisplayBarReset{});
}

void CPellar3Doc::SaveAndClose() {
    SaveTracks(true);
}

bool CPellar3Doc::QuerySaveModified() {
    if (views_) {
        views_->StopPlayback();
        // An adjustment still under way would be cut off by closing, so the answer is no before
        // the user is asked anything.
        if (views_->IsAdjusting()) {
            ShowMessageBox(LoadResourceString(kAdjustInProgressStringId), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    SaveModified();
    // The flag is the answer: a cancelled question or a failed save leaves it set, and the
    // document stays open.
    return !modified_;
}

bool CPellar3Doc::SaveModified() {
    // Nothing to save: the reader is closed without a question and closing may go on.
    if (!modified_) {
        reader_.Close(true);
        return true;
    }
    if (views_)
        views_->StopPlayback();
    // Without anybody to ask, the question's default button (Cancel) stands.
    const int answer = prompts_ ? prompts_->AskSaveModified() : SaveModifiedCancel;
    switch (answer) {
    case SaveModifiedDoNotSave:
        reader_.Close(true);
        modified_ = false;
        break;
    case SaveModifiedSaveSession:
        SaveSession();
        // A failed session save leaves modified_ set; the reader then stays open and the function
        // returns false, so the user can go on working or try again.
        if (!modified_)
            reader_.Close(true);
        break;
    case SaveModifiedSaveWaveFiles:
        // The result is not looked at here: the return below goes by modified_, which the saver
        // changes through its callbacks.
        SaveAndClose();
        break;
    // Cancel changes nothing, so modified_ stays true and the caller gets false.
    default:
        break;
    }
    return !modified_;
}

// The forwarders too long for one line of the header.
bool CPellar3Doc::CheckFreeSpace(const std::wstring &path, int64_t bytes) {
    return opener_.CheckFreeSpace(path, bytes);
}
void CPellar3Doc::RemoveCorrectionsInBlock(bool cuts, bool user, Progress *p) {
    records_.RemoveCorrectionsInBlock(cuts, user, p);
}
// The range is passed by reference, so the caller's start and end can come back changed.
void CPellar3Doc::MergeOverlappingCuts(int64_t &s, int64_t &e, int splice) {
    cuts_.MergeOverlappingCuts(s, e, splice);
}
void CPellar3Doc::GetClickRange(const Click &c, int64_t m, int64_t &s, int64_t &e) const {
    records_.GetClickRange(c, m, s, e);
}
int CPellar3Doc::ScanBlock(ZoDidokOptions &d, int64_t lo, int64_t hi, int rank, bool fast, Progress *p) {
    return scan_.ScanBlock(d, lo, hi, rank, fast, p);
}
// BatchRunner::ApplyFilters takes 0 as a finished run; with another value it doesn't mark the
// recording filtered and skips the treble step.
int64_t CPellar3Doc::ApplyNoiseFilters(const FilterOptions &f, int mode, Progress *p) {
    return filters_.ApplyNoiseFilters(f, mode, p);
}
int64_t CPellar3Doc::ApplyFiltersToRange(int64_t s, int64_t e, const FilterOptions &f, bool restore,
                                         Progress *p) {
    return filters_.ApplyFiltersToRange(s, e, f, restore, p);
}
bool CPellar3Doc::ReadRangeSamples(int64_t s, int64_t e, SampleBuffer &b) {
    return filters_.ReadRangeSamples(s, e, b);
}
bool CPellar3Doc::CaptureNoiseProfile(bool fromBlock, int mode) {
    return filters_.CaptureNoiseProfile(fromBlock, mode);
}
// Direction 1 searches forwards and -1 backwards; the batch treats a negative result as no edge
// and uses the data's own limit. With an edge at 500000 and a trim margin of 176000 its track
// starts at 324000; an edge at 100000 would give -76000, so the start is held at the beginning of
// the data.
int64_t CPellar3Doc::FindSoundEdge(int64_t position, int direction) {
    return filters_.FindSoundEdge(position, direction);
}
bool CPellar3Doc::MeasureNoiseProfile(NoiseProfile &profile, int mode) {
    return filters_.MeasureNoiseProfile(profile, mode);
}
// The spectrogram is wanted: the lower view shows it (mode 2) while the flag holds.
void CPellar3Doc::SetSpectrogram(bool on) {
    flags_.spectrogram = on;
    // Switching off clears only the flag and leaves the mode as it was, so a mode of 2 alone
    // doesn't mean the spectrogram is wanted.
    flags_.lowerViewMode = on ? 2 : flags_.lowerViewMode;
}
