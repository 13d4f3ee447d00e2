#include "document/CPellar3Doc.h"

#include "audio/codecs/AudioEncoder.h"
#include "audio/codecs/AudioFileType.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "document/PublishedFormat.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "foundation/Random.h"
#include "foundation/StringHelpers.h"
#include "platform/File.h"
#include "resources/StringTable.h"
#include "settings/FilterOptions.h"
#include "settings/GlobalOptions.h"
#include "settings/RecordOptions.h"
#include "settings/ScanOptions.h"
#include "settings/TrackOptions.h"
#include "settings/ViewOptions.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr unsigned kAdjustInProgressStringId = 61452;

const wchar_t kTooLongMessage[] =
    L"The file is too long. Files longer than 2GB (3GB if 24-bit) cannot be processed";

// The folder where the file system that holds the path is mounted: what a drive root is on Windows.
std::wstring GetMountRoot(const std::wstring &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path current = fs::absolute(ToFileSystemPath(path), ec);
    if (ec)
        return GetPathRoot(path);
    struct stat st {};
    while (::stat(current.c_str(), &st) != 0) {
        if (!current.has_relative_path())
            return L"/";
        current = current.parent_path();
    }
    const dev_t device = st.st_dev;
    while (current.has_relative_path()) {
        const fs::path parent = current.parent_path();
        struct stat parentStat {};
        if (::stat(parent.c_str(), &parentStat) != 0 || parentStat.st_dev != device)
            break;
        current = parent;
    }
    std::wstring root;
    SetWideFromUtf8(root, current.string());
    return root;
}

// Whether two paths name the same file (a file that does not exist names nothing).
bool IsSameFile(const std::wstring &a, const std::wstring &b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(ToFileSystemPath(a), ToFileSystemPath(b), ec);
    return !ec && same;
}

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
            [this] { return start_; },
            [this] { return GetDataEndPosition(); },
            [this] { return scanned_; },
            [this] { return views_; },
            [this](int64_t position) { MoveCursor(position); },
            [this] { ShowReaderError(); },
            [this] { filters_.RedoAtNewGains(); },
            [this] { SetModifiedFlag(); }};
}

Selection::Context CPellar3Doc::SelectionContext() {
    return {clicks_, [this] { return views_; },
            [this]() -> ViewOptions & { return settings_.GetViewOptions(); },
            [this] { return trackList_.IsGapless(); }};
}

TrackList::Context CPellar3Doc::TracksContext() {
    return {clicks_,
            selection_,
            cuts_,
            reader_,
            blockLevels_,
            [this] { return start_; },
            [this] { return end_; },
            [this] { return views_; },
            [this] { return sourcePath_; },
            [this](bool gapless) {
                if (scanOptions_) {
                    scanOptions_->Gapless = gapless;
                    scanOptions_->Save(false);
                }
            },
            [this](const Click &click) { return InsertRecord(click); },
            [this](int index, const Click &click) { InsertRecordAt(index, click); },
            [this](int index) { RemoveRecordAt(index); },
            [this](int index) { return SelectClick(index); },
            [this](int64_t position) { MoveCursor(position); },
            [this] { modified_ = true; }};
}

CutList::Context CPellar3Doc::CutsContext() {
    return {[this] { return start_; }, [this] { return end_; },
            [this] { return int64_t(reader_.GetFormat().sampleRate); }};
}

FilterState::Context CPellar3Doc::FilterStateContext() {
    return {reader_, [this]() -> FilterOptions & { return settings_.GetFilterOptions(); },
            [this] { ForgetPeak(); }};
}

FilterRunner::Context CPellar3Doc::FiltersContext() {
    return {reader_,
            filterState_,
            selection_,
            cuts_,
            clicks_,
            trackList_.Tracks(),
            blockLevels_,
            processingState_,
            cancelMark_,
            [this] { return start_; },
            [this] { return end_; },
            [this] { return views_; },
            [this]() -> FilterOptions & { return settings_.GetFilterOptions(); },
            [this] { return scanOptions_; },
            [this] { return runningBatch_ != nullptr; },
            [this](int64_t length, Progress *progress) { return RestoreOriginal(length, progress); },
            [this] { ApplyCorrections(clicks_, nullptr); },
            [this](int64_t start, int64_t end) { RepairRange(start, end, nullptr); },
            [this] { return ShowReaderError(); },
            [this](int64_t position, float &left, float &right) {
                return MeasureChannelRoughness(position, left, right);
            },
            [this](int64_t start, int64_t end) { SetBlockAndZoom(start, end); },
            [this] { ForgetPeak(); },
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
            [this] { return fadeLinear_; },
            [this] { return sourceChannels_; },
            [this] { return sourcePath_; },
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

FileScan::Context CPellar3Doc::ScanContext() {
    return {*this,
            cancelMark_,
            [this] { return scanOptions_; },
            [this] { return prompts_; },
            [this] { ShowReaderError(); },
            [this](const Click &click) { return InsertRecord(click); },
            [this] { return GetDataEndPosition(); },
            [this](bool scanned) { scanned_ = scanned; },
            [this](int64_t length, bool withCorrections, Progress *progress) {
                RecoverUnfiltered(length, withCorrections, progress);
            },
            [this](ScanOptions &options, Progress *progress) { ApplyTapeHissFilter(options, progress); }};
}

bool CPellar3Doc::RescanAll() {
    return scan_.RescanAll();
}

SessionStore::Context CPellar3Doc::SessionContext() {
    return {*this,
            [this] { return prompts_; },
            [this] { return scanOptions_; },
            [this] { return GetDataEndPosition(); },
            [this] { ShowReaderError(); },
            [this](int64_t length, bool withCorrections, Progress *progress) {
                RecoverUnfiltered(length, withCorrections, progress);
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
    autoSwitchToTrackView_ = settings_.GetViewOptions().AutoSwitchToTrackView;
    findSelection_ = static_cast<int>(settings_.GetViewOptions().FindSelection);
    fadeLinear_ = settings_.GetTrackOptions().FadeLinear;
    externalEncoder_ = settings_.GetExternalEncoderProfileValue();
}

void CPellar3Doc::CloseReader() {
    reader_.Close(true);
}

void CPellar3Doc::DeleteContents() {
    if (!scratch_)
        published_format::SetBitsPerSample(published_format::DefaultBitsPerSample);
    CloseReader();

    clicks_.RemoveAll();
    clicks_.SetGrowBy(ClickArray::ScanGrowth);
    trackList_.Reset();
    blockLevels_.clear();
    quick_.clear();
    clickCounts_.clear();
    title_.clear();

    clicks_.Add(Click());
    selection_.Reset();
    processingState_ = StateWaveNotLoaded;
    scanned_ = false;
    start_ = 0;
    end_ = 0;
    clickableStart_ = 0;
    clickableEnd_ = 0;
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
    sourceKind_ = SourceWave;
    sourceChannels_ = 2;
    session_.SetPath({});
    if (!views_ || !views_->HasViews())
        return;

    views_->ResetViews();
    views_->SetDataEnd(0);
    ResetDisplayBar();
    SetSourceChannels(2);
    views_->SelectWaveDisplay();
    views_->SetTracksMenu(trackList_.GetTracksMenu());
    views_->UpdateAllViews();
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
    sourceChannels_ = channels;
    if (views_)
        views_->SetSourceChannels(channels);
}

void CPellar3Doc::ResetDisplayBar() {
    if (views_)
        views_->ResetDisplayBar();
}

bool CPellar3Doc::CheckFreeSpace(const std::wstring &path, int64_t bytes) {
    if (HasEnoughDiskSpace(path, static_cast<uint64_t>(bytes > 0 ? bytes : 0)))
        return true;
    ShowMessageBox(Format(L"Insufficient space on %s", GetMountRoot(path)), MB_OK | MB_ICONERROR);
    return false;
}

bool CPellar3Doc::CheckLengthLimit(int64_t dataBytes, int bitsPerSample, int64_t lastPosition) {
    const int64_t limit = bitsPerSample == 16 ? MaxDataBytes16 : MaxDataBytesOther;
    // The byte limit alone lets a one-channel 16-bit recording reach positions of 2^32 (4 units but
    // only 2 bytes a frame), beyond what sessions and the 32-bit position fields keep.
    if (dataBytes <= limit && lastPosition < PositionLimit)
        return true;
    ShowMessageBox(kTooLongMessage, MB_OK | MB_ICONERROR);
    return false;
}

bool CPellar3Doc::ShowReaderError() {
    ShowMessageBox(reader_.GetErrorText(), MB_OK | MB_ICONERROR);
    CloseReader();
    return false;
}

bool CPellar3Doc::OpenAudioFile(const std::wstring &path) {
    GlobalOptions &global = settings_.GetGlobalOptions();
    sourcePath_ = path;
    title_.clear();
    const std::wstring workPath = global.GetTempFilePath(path);

    if (sourceKind_ != SourceMerged) {
        CloseReader();
        std::unique_ptr<Progress> progress = views_ ? views_->CreateProgressDialog(L"Open File") : nullptr;
        const bool added = reader_.AddInputFile(path, global.GetTempFolder(path), true, progress.get());
        progress.reset();
        if (!added)
            return ShowReaderError();
        if (!reader_.GetWarningText().empty())
            ShowMessageBox(reader_.GetWarningText(), MB_OK | MB_ICONWARNING);
        switch (reader_.GetSourceType()) {
        case AudioFileApe:
            sourceKind_ = SourceApe;
            break;
        case AudioFileFlac:
            sourceKind_ = SourceFlac;
            break;
        default:
            sourceKind_ = SourceWave;
            break;
        }
    }
    SetSourceChannels(reader_.GetSourceChannels());

    const WaveFormat &format = reader_.GetFormat();
    const int64_t frames = reader_.ComputeTotals();
    const int64_t dataBytes = int64_t(format.bytesPerFrame) * frames + HeaderAllowance;
    if (!CheckFreeSpace(workPath, dataBytes)) {
        CloseReader();
        return false;
    }
    if (!CheckLengthLimit(dataBytes, format.bitsPerSample, HeaderAllowance + 4 * frames)) {
        CloseReader();
        return false;
    }
    if (!reader_.CreateWorkFile(workPath))
        return ShowReaderError();
    const int64_t origin = reader_.GetDataStart();
    // The working copy's header is not the one allowed for: check with the real origin.
    if (origin + 4 * frames >= PositionLimit) {
        ShowMessageBox(kTooLongMessage, MB_OK | MB_ICONERROR);
        CloseReader();
        return false;
    }

    title_ = path;
    SetSampleFormat(static_cast<int>(format.sampleRate), format.bitsPerSample);
    published_format::LoadZoomTables(static_cast<int>(format.sampleRate));
    alignmentOffset_ = static_cast<int>(origin % 4);

    const std::wstring folder = GetPathFolder(path);
    if (views_)
        views_->SetCurrentFolder(folder);
    global.PathName = folder;
    global.Save(false);

    start_ = origin;
    // 4 units a frame whatever the channel count (a one-channel working copy has half the samples).
    end_ = 4 * frames;
    clickCountBlockSize_ = ClickCountBlockSize;
    halfClickCountBlock_ = ClickCountBlockSize / 2;

    // Every block the data reaches into has its entry.
    const int64_t lastPosition = origin + 4 * frames;
    blockLevels_.assign(static_cast<size_t>(lastPosition / LevelBlockSize + 1), 0);
    quick_.assign(static_cast<size_t>(lastPosition / LevelBlockSize + 1), Quick());
    clickCounts_.assign(static_cast<size_t>(lastPosition / ClickCountBlockSize + 1), 0);

    clickableStart_ = start_ + ClickableMargin;
    clickableEnd_ = end_ - ClickableMargin;
    if (views_)
        views_->SetDataEnd(end_);

    engine_.Setup(int(format.sampleRate));
    SetFftSize(format.sampleRate <= 48000 ? 512 : 1024);
    std::wstring sessionPath = path;
    ReplaceExtension(sessionPath, L"ses");
    session_.SetPath(sessionPath);
    return true;
}

bool CPellar3Doc::OpenFileAndScan(const std::wstring &path) {
    DeleteContents();
    if (!OpenAudioFile(path)) {
        DeleteContents();
        return false;
    }
    processingState_ = StateWaveNotScanned;
    RescanAll();
    return true;
}

bool CPellar3Doc::OnOpenDocument(const std::wstring &path) {
    switch (GetFileTypeFromPath(path)) {
    case AudioFileSession:
        return OpenSessionFile(path);
    case AudioFileWave:
    case AudioFileApe:
    case AudioFileFlac:
    case AudioFileMp3:
        return OpenFileAndScan(path);
    default:
        ShowMessageBox(L"The file type is not supported", MB_OK | MB_ICONERROR);
        return false;
    }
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

void CPellar3Doc::OnFileOpen() {
    if (!QuerySaveModified())
        return;
    DeleteContents();
    std::wstring path;
    int errorCode = 0;
    const std::wstring folder = views_ ? views_->GetCurrentFolder() : std::wstring();
    if (!prompts_ || !prompts_->AskOpenPath(folder, path, errorCode) || path.empty()) {
        if (errorCode != 0)
            ShowMessageBox(Format(L"error number: %d", errorCode), MB_OK | MB_ICONERROR);
        return;
    }
    if (views_)
        views_->AddToRecentFileList(path);
    const size_t dot = path.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
    for (wchar_t &c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    if (extension == L"ses") {
        OpenSessionFile(path);
        return;
    }
    if (OpenAudioFile(path)) {
        processingState_ = StateWaveNotScanned;
        RescanAll();
    } else {
        DeleteContents();
    }
}

void CPellar3Doc::OnMergeOpen() {
    if (!QuerySaveModified())
        return;
    DeleteContents();
    MergeRequest request;
    if (!prompts_ || !prompts_->RunMergeDialog(settings_.GetMergeAsTracks(), request))
        return;

    sourceKind_ = SourceMerged;
    settings_.SetMergeAsTracks(request.asTracks);
    CloseReader();
    GlobalOptions &global = settings_.GetGlobalOptions();
    std::vector<int64_t> lengths;
    bool merged;
    {
        std::unique_ptr<Progress> progress = views_ ? views_->CreateProgressDialog(L"Merging") : nullptr;
        merged = reader_.OpenMergeFiles(request.output, global.GetTempFolder(request.output), request.inputs,
                                        lengths, trackList_.Tracks(), request.asTracks, progress.get());
    }
    if (!merged) {
        ShowMessageBox(reader_.GetErrorText(), MB_OK | MB_ICONERROR);
        DeleteContents();
        return;
    }
    if (!OpenAudioFile(request.output)) {
        DeleteContents();
        return;
    }
    processingState_ = StateWaveNotScanned;
    // The merged file is complete only once the scan has read every input.
    if (!RescanAll()) {
        // A scan that stopped early and closed the document has given up the merged output, leaving
        // any file at its path as it was. One that did not run (its options dialog was cancelled)
        // leaves the document open: the output is completed from the inputs now, so that what is kept
        // at the path is whole. The inputs stay: their deletion was asked for a finished merge.
        if (!reader_.GetInputs().empty() && !reader_.FinishMerge(false)) {
            ShowMessageBox(reader_.GetErrorText(), MB_OK | MB_ICONERROR);
            DeleteContents();
        }
        return;
    }
    if (!request.asTracks && views_) {
        int64_t boundary = start_;
        for (size_t i = 0; i + 1 < lengths.size(); ++i) {
            boundary += lengths[i];
            views_->InsertCueAt(boundary);
        }
    }
    if (clicks_.GetCount() > 2) {
        selection_.SetCurrentRecord(1);
    }
    if (!reader_.FinishMerge(request.deleteInputs))
        ShowMessageBox(reader_.GetErrorText(), MB_OK | MB_ICONERROR);
}

void CPellar3Doc::OnRecordNewWaveFile() {
    // The recording that was open: never recorded over.
    const std::wstring previousSource = sourcePath_;
    if (!QuerySaveModified())
        return;
    DeleteContents();
    GlobalOptions &global = settings_.GetGlobalOptions();
    std::wstring path;
    if (!prompts_ || !prompts_->AskRecordPath(global.RecordPath, path) || path.empty())
        return;
    global.RecordPath = GetPathFolder(path);
    global.Save(false);

    if (IsSameFile(path, previousSource)) {
        ShowMessageBox(Format(L"%s is the recording being restored. Please choose another file name.", path),
                       MB_OK | MB_ICONERROR);
        return;
    }
    if (FileExists(path) && ShowMessageBox(Format(L"%s already exists.\nDo you want to replace it?", path),
                                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;

    // An existing file is replaced only when the new recording is complete: until then the audio
    // goes to a file beside it.
    File file;
    if (!file.Open(path, File::Mode::Replace)) {
        ShowMessageBox(file.GetErrorText(), MB_OK | MB_ICONERROR);
        return;
    }
    const RecordResult result = prompts_->RunRecordDialog(settings_.GetRecordOptions(), file);
    if (!result.recorded) {
        file.Discard();
        return;
    }
    if (!file.Close()) {
        ShowMessageBox(file.GetErrorText(), MB_OK | MB_ICONERROR);
        return;
    }
    if (!result.scanNow || !ShowScanOptions())
        return;
    if (OpenAudioFile(path)) {
        processingState_ = StateWaveNotScanned;
        RescanAll();
    } else {
        DeleteContents();
    }
}
