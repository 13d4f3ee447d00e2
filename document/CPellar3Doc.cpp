#include "document/CPellar3Doc.h"

#include "audio/codecs/AudioEncoder.h"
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

constexpr unsigned kAdjustInProgressStringId = 61452;

} // namespace

CPellar3Doc::CPellar3Doc(DocumentSettings &settings, DocumentViews *views, DocumentPrompts *prompts)
    : settings_(settings), views_(views), prompts_(prompts), reader_(trackList_.Tracks()) {
    LoadSettings();
    SetSampleFormat(published_format::DefaultSampleRate, published_format::DefaultBitsPerSample);
    SeedRand(0);
    DeleteContents();
}

CPellar3Doc::CPellar3Doc(DocumentSettings &settings, ScratchRead)
    : settings_(settings), views_(nullptr), prompts_(nullptr), reader_(trackList_.Tracks()), scratch_(true) {
    DeleteContents();
}

LevelControl::Context CPellar3Doc::LevelsContext() {
    return {reader_,
            trackList_.Tracks(),
            cuts_.Blocks(),
            [this] { return recording_.start; },
            [this] { return GetDataEndPosition(); },
            [this] { return scanned_; },
            [this] { return views_; },
            [this](int64_t position) { MoveCursor(position); },
            [this] { opener_.ShowReaderError(); },
            [this] { filters_.RedoAtNewGains(); },
            [this] { SetModifiedFlag(); }};
}

RecordList::Context CPellar3Doc::RecordsContext() {
    return {
        selection_,
        trackList_,
        cuts_,
        editor_,
        reader_,
        recording_.clickCounts,
        [this] { return recording_.clickCountBlockSize; },
        cancelMark_,
        [this] { return recording_.start; },
        [this] { return recording_.end; },
        [this] { return recording_.clickableStart; },
        [this] { return recording_.clickableEnd; },
        [this] { return recording_.alignmentOffset; },
        [this] { return views_; },
        [this]() -> ViewOptions & { return settings_.GetViewOptions(); },
        [this] { return flags_.autoSwitchToTrackView; },
        [this] { return filterState_.AreFiltersApplied(); },
        [this] { levels_.ForgetPeak(); },
        [this] { processingState_ = std::max(processingState_, static_cast<int>(StateProcessingAborted)); },
        [this] { modified_ = true; }};
}

Selection::Context CPellar3Doc::SelectionContext() {
    return {records_.Clicks(), [this] { return views_; },
            [this]() -> ViewOptions & { return settings_.GetViewOptions(); },
            [this] { return trackList_.IsGapless(); }};
}

TrackList::Context CPellar3Doc::TracksContext() {
    return {records_.Clicks(),
            selection_,
            cuts_,
            reader_,
            recording_.blockLevels,
            [this] { return recording_.start; },
            [this] { return recording_.end; },
            [this] { return views_; },
            [this] { return recording_.sourcePath; },
            [this](bool gapless) {
                if (scanOptions_) {
                    scanOptions_->Gapless = gapless;
                    scanOptions_->Save(false);
                }
            },
            [this](const Click &click) { return records_.InsertRecord(click); },
            [this](int index, const Click &click) { records_.InsertRecordAt(index, click); },
            [this](int index) { records_.RemoveRecordAt(index); },
            [this](int index) { return SelectClick(index); },
            [this](int64_t position) { MoveCursor(position); },
            [this] { modified_ = true; }};
}

CutList::Context CPellar3Doc::CutsContext() {
    return {[this] { return recording_.start; }, [this] { return recording_.end; },
            [this] { return int64_t(reader_.GetFormat().sampleRate); }};
}

FilterState::Context CPellar3Doc::FilterStateContext() {
    return {reader_, [this]() -> FilterOptions & { return settings_.GetFilterOptions(); },
            [this] { levels_.ForgetPeak(); }};
}

FilterRunner::Context CPellar3Doc::FiltersContext() {
    return {reader_,
            filterState_,
            selection_,
            cuts_,
            records_.Clicks(),
            trackList_.Tracks(),
            recording_.blockLevels,
            processingState_,
            cancelMark_,
            [this] { return recording_.start; },
            [this] { return recording_.end; },
            [this] { return views_; },
            [this]() -> FilterOptions & { return settings_.GetFilterOptions(); },
            [this] { return scanOptions_; },
            [this] { return runningBatch_ != nullptr; },
            [this](int64_t length, Progress *progress) { return RestoreOriginal(length, progress); },
            [this] { ApplyCorrections(records_.Clicks(), nullptr); },
            [this](int64_t start, int64_t end) { RepairRange(start, end, nullptr); },
            [this] { return opener_.ShowReaderError(); },
            [this](int64_t position, float &left, float &right) {
                return scan_.MeasureChannelRoughness(position, left, right);
            },
            [this](int64_t start, int64_t end) { SetBlockAndZoom(start, end); },
            [this] { levels_.ForgetPeak(); },
            [this] { modified_ = true; }};
}

TrackSaver::Context CPellar3Doc::SaverContext() {
    return {reader_,
            trackList_.Tracks(),
            cuts_,
            settings_,
            [this] { return views_; },
            [this] { return prompts_; },
            [this] { return trackList_.IsGapless(); },
            [this] { return flags_.fadeLinear; },
            [this] { return recording_.sourceChannels; },
            [this] { return recording_.sourcePath; },
            [this] { UpdateTrackTexts(); },
            [this] {
                // The session first; the tracks decide afterwards whether the work counts as saved.
                if (settings_.GetGlobalOptions().AutoSave) {
                    modified_ = true;
                    AutoSave();
                } else if (modified_) {
                    SaveSession();
                    modified_ = true;
                }
            },
            [this](const std::wstring &folder, int64_t bytes) { return CheckFreeSpace(folder, bytes); },
            [this](bool modified) { modified_ = modified; },
            [this] {
                reader_.Close(true);
                DeleteContents();
                modified_ = false;
            }};
}

FileOpener::Context CPellar3Doc::OpenerContext() {
    return {*this, recording_, [this] { return prompts_; }, [this] { return RescanAll(); },
            [this](const std::wstring &path) { return OpenSessionFile(path); }};
}

FileScan::Context CPellar3Doc::ScanContext() {
    return {*this,
            cancelMark_,
            [this] { return scanOptions_; },
            [this] { return prompts_; },
            [this] { opener_.ShowReaderError(); },
            [this](const Click &click) { return records_.InsertRecord(click); },
            [this] { return GetDataEndPosition(); },
            [this](bool scanned) { scanned_ = scanned; },
            [this](int64_t length, bool withCorrections, Progress *progress) {
                filters_.RecoverUnfiltered(length, withCorrections, progress);
            },
            [this](ScanOptions &options, Progress *progress) {
                filters_.ApplyTapeHissFilter(options, progress);
            }};
}

bool CPellar3Doc::RescanAll() {
    return scan_.RescanAll();
}

SessionStore::Context CPellar3Doc::SessionContext() {
    return {*this,
            [this] { return prompts_; },
            [this] { return scanOptions_; },
            [this] { return GetDataEndPosition(); },
            [this] { opener_.ShowReaderError(); },
            [this](int64_t length, bool withCorrections, Progress *progress) {
                filters_.RecoverUnfiltered(length, withCorrections, progress);
            },
            [this] { scanned_ = true; },
            [this] { return std::unique_ptr<CPellar3Doc>(new CPellar3Doc(settings_, ScratchRead{})); }};
}

void CPellar3Doc::FindCommandLineEncoders(ExternalEncoders &e, const std::wstring &folder, Progress *p) {
    encoderSearch_.FindCommandLineEncoders(e, folder, p);
}

void CPellar3Doc::SearchFolderForEncoders(ExternalEncoders &e, const std::wstring &folder, Progress *p) {
    encoderSearch_.SearchFolderForEncoders(e, folder, p);
}

int CPellar3Doc::WriteTrack(int track, int number, const std::wstring &path, bool joinedBefore,
                            bool joinedAfter, const OutputOptions &output, Progress *progress) {
    return saver_.WriteTrack(track, number, path, joinedBefore, joinedAfter, output, progress);
}

int CPellar3Doc::EncodeTrack(int track, int number, const std::wstring &path,
                             const TrackSaver::TrackShape &shape, const OutputOptions &output,
                             Progress *progress) {
    return saver_.EncodeTrack(track, number, path, shape, output, progress);
}

int CPellar3Doc::ResampleFile(const std::wstring &path, const ResampleOptions &settings, Progress *progress) {
    return TrackSaver::ResampleFile(path, settings, progress);
}

std::unique_ptr<AudioEncoder> CPellar3Doc::CreateEncoder(int fileType, bool external, int track, int number,
                                                         int setSize, const OutputOptions &output,
                                                         std::wstring &error) {
    return saver_.CreateEncoder(fileType, external, track, number, setSize, output, error);
}

bool CPellar3Doc::LocateWaveFile(std::wstring &path, const std::wstring &sessionPath) {
    return session_.LocateWaveFile(path, sessionPath);
}

CPellar3Doc::~CPellar3Doc() {
    // The views are going too: nothing more is told to them.
    views_ = nullptr;
    DeleteContents();
}

void CPellar3Doc::LoadSettings() {
    settings_.Load();
    TakeSettings();
}

void CPellar3Doc::TakeSettings() {
    flags_.autoSwitchToTrackView = settings_.GetViewOptions().AutoSwitchToTrackView;
    flags_.findSelection = static_cast<int>(settings_.GetViewOptions().FindSelection);
    flags_.fadeLinear = settings_.GetTrackOptions().FadeLinear;
    flags_.externalEncoder = settings_.GetExternalEncoderProfileValue();
}

void CPellar3Doc::CloseReader() {
    reader_.Close(true);
}

void CPellar3Doc::DeleteContents() {
    if (!scratch_)
        published_format::SetBitsPerSample(published_format::DefaultBitsPerSample);
    CloseReader();

    records_.Clicks().RemoveAll();
    records_.Clicks().SetGrowBy(ClickArray::ScanGrowth);
    trackList_.Reset();
    recording_.Clear();
    title_.clear();

    records_.Clicks().Add(Click());
    selection_.Reset();
    processingState_ = StateWaveNotLoaded;
    scanned_ = false;
    scan_.Reset();
    filterState_.Reset();
    levels_.Reset();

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
    if (!views_ || !views_->HasViews())
        return;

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
    for (NoiseProfile &profile : filterState_.GetNoiseProfiles())
        profile.SetSampleRate(rate);
    settings_.GetFilterOptions().Profile.SetSampleRate(rate);
}

void CPellar3Doc::SetFftSize(int size) {
    published_format::SetFftSize(size);
    transform_.SetSize(size);
    for (NoiseProfile &profile : filterState_.GetNoiseProfiles())
        profile.SetBinCount(NoiseProfileBins);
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
        if (views_->IsAdjusting()) {
            ShowMessageBox(LoadResourceString(kAdjustInProgressStringId), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    SaveModified();
    return !modified_;
}

bool CPellar3Doc::SaveModified() {
    if (!modified_) {
        CloseReader();
        return true;
    }
    if (views_)
        views_->StopPlayback();
    // Without anybody to ask, the question's default button (Cancel) stands.
    const int answer = prompts_ ? prompts_->AskSaveModified() : SaveModifiedCancel;
    switch (answer) {
    case SaveModifiedDoNotSave:
        CloseReader();
        modified_ = false;
        break;
    case SaveModifiedSaveSession:
        SaveSession();
        if (!modified_)
            CloseReader();
        break;
    case SaveModifiedSaveWaveFiles:
        SaveAndClose();
        break;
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
void CPellar3Doc::MergeOverlappingCuts(int64_t &s, int64_t &e, int splice) {
    cuts_.MergeOverlappingCuts(s, e, splice);
}
void CPellar3Doc::GetClickRange(const Click &c, int64_t m, int64_t &s, int64_t &e) const {
    records_.GetClickRange(c, m, s, e);
}
int CPellar3Doc::ScanBlock(ZoDidokOptions &d, int64_t lo, int64_t hi, int rank, bool fast, Progress *p) {
    return scan_.ScanBlock(d, lo, hi, rank, fast, p);
}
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
int64_t CPellar3Doc::FindSoundEdge(int64_t position, int direction) {
    return filters_.FindSoundEdge(position, direction);
}
bool CPellar3Doc::MeasureNoiseProfile(NoiseProfile &profile, int mode) {
    return filters_.MeasureNoiseProfile(profile, mode);
}
// The spectrogram is wanted: the lower view shows it (mode 2) while the flag holds.
void CPellar3Doc::SetSpectrogram(bool on) {
    flags_.spectrogram = on;
    flags_.lowerViewMode = on ? 2 : flags_.lowerViewMode;
}
