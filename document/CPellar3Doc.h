#pragma once
// The one document: the recording being restored and its lifecycle. Each area is a part with its own
// header; the calls made on the document by name forward to them, for the rest callers take the part.
// It runs without a display: the GUI gives it views, prompts and settings.
#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "document/ClickInterpolator.h"
#include "document/CorrectionEditor.h"
#include "document/CutList.h"
#include "document/DocumentFlags.h"
#include "document/DocumentViews.h"
#include "document/EncoderSearch.h"
#include "document/FileOpener.h"
#include "document/FileScan.h"
#include "document/FilterRunner.h"
#include "document/FilterState.h"
#include "document/LevelControl.h"
#include "document/ProcessingState.h"
#include "document/RecordList.h"
#include "document/Recording.h"
#include "document/Selection.h"
#include "document/SessionStore.h"
#include "document/TrackList.h"
#include "document/TrackSaver.h"
#include "dsp/Transform.h"

#include <cstdint>
#include <memory>
#include <string>

// The other types of the calls below come with the parts' headers.
class BatchRunner;

class CPellar3Doc {
public:
    // Block sizes of the recording's arrays (the recording's).
    static constexpr int64_t LevelBlockSize = Recording::LevelBlockSize;
    static constexpr int64_t ClickableMargin = Recording::ClickableMargin;

    // views and prompts may be null: nothing is then shown, and every question gets its default.
    explicit CPellar3Doc(DocumentSettings &settings, DocumentViews *views = nullptr,
                         DocumentPrompts *prompts = nullptr);
    virtual ~CPellar3Doc();
    CPellar3Doc(const CPellar3Doc &) = delete;
    CPellar3Doc &operator=(const CPellar3Doc &) = delete;

    void SetViews(DocumentViews *views) { views_ = views; }
    void SetPrompts(DocumentPrompts *prompts) { prompts_ = prompts; }
    DocumentViews *GetViews() const { return views_; }

    // Lifecycle. Clears the document: no recording, no records, state 0.
    void DeleteContents();
    // The document's copies of a few settings, after reading every group (Load) or none (Take).
    void LoadSettings();
    void TakeSettings();
    // After "Load Settings...": the settings read again, the display and the correction list's filter
    // as they now say, the list refilled and every view redrawn.
    void ReloadSettings();
    // The correction list takes the view settings' filter and, with a recording open, is filled again;
    // every view is redrawn.
    void ApplyListFilter();
    DocumentSettings &GetSettings() { return settings_; }
    // Opening a recording and the commands that open files (the file opener's).
    FileOpener &GetFileOpener() { return opener_; }
    bool OpenAudioFile(const std::wstring &path) { return opener_.OpenAudioFile(path); }
    bool OpenFileAndScan(const std::wstring &path) { return opener_.OpenFileAndScan(path); }
    bool OnOpenDocument(const std::wstring &path) { return opener_.OnOpenDocument(path); }
    bool CheckFreeSpace(const std::wstring &path, int64_t bytes);
    // The save prompt: true when the document may be cleared.
    bool QuerySaveModified();
    bool SaveModified();

    // Published format facts.
    void SetSampleFormat(int rate, int bits);
    void SetFftSize(int size);
    void SetSourceChannels(int channels);
    void ResetDisplayBar();

    // State.
    int GetProcessingState() const { return processingState_; }
    void SetProcessingState(int state) { processingState_ = state; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    const std::wstring &GetTitle() const { return title_; }
    void SetTitle(const std::wstring &title) { title_ = title; }
    bool IsScanned() const { return scanned_; }
    // The view flags and the copies of settings taken at load.
    DocumentFlags &Flags() { return flags_; }
    const DocumentFlags &Flags() const { return flags_; }
    void SetSpectrogram(bool on);
    // The batch loop running on this document (null: none); the batch's pumping must not auto-save.
    void SetRunningBatch(const BatchRunner *batch) { runningBatch_ = batch; }
    const BatchRunner *GetRunningBatch() const { return runningBatch_; }

    // The recording (its facts are the recording's).
    InputFileReader &GetReader() { return reader_; }
    const InputFileReader &GetReader() const { return reader_; }
    Recording &GetRecording() { return recording_; }
    const Recording &GetRecording() const { return recording_; }

    // Records and statistics; applying, removing and undoing corrections (the records'; the repairs
    // are the editor's).
    RecordList &GetRecords() { return records_; }
    const RecordList &GetRecords() const { return records_; }
    CTransform &GetTransform() { return transform_; }
    SampleBuffer &GetSampleBuffer() { return sampleBuffer_; }
    ClickInterpolator &GetRepairEngine() { return engine_; }
    CorrectionEditor &GetCorrectionEditor() { return editor_; }
    bool ApplyCorrections(ClickArray &clicks, Progress *p) { return records_.ApplyCorrections(clicks, p); }
    void RepairRange(int64_t s, int64_t e, Progress *p) { records_.RepairRange(s, e, p); }
    bool UndoCorrection(int index) { return records_.UndoCorrection(index); }
    bool EditCorrection(int i, int32_t w, int64_t p) { return records_.EditCorrection(i, w, p); }
    bool RemoveCurrentClick() { return records_.RemoveCurrentClick(); }
    void RemoveCorrectionsInBlock(bool cuts, bool user, Progress *p);
    bool RestoreOriginal(int64_t length, Progress *p) { return records_.RestoreOriginal(length, p); }
    bool RemoveCuePosition(int64_t position) { return trackList_.RemoveCuePosition(position); }
    void FillCorrectionList() { records_.FillCorrectionList(); }
    bool IsListTooLong() { return records_.IsListTooLong(); }
    int CountCorrectionsBetween(int64_t a, int64_t b) { return records_.CountCorrectionsBetween(a, b); }

    // Selection, cursor and navigation (the selection's; steps that move records are the records').
    Selection &GetSelection() { return selection_; }
    const Selection &GetSelection() const { return selection_; }
    int GetCurrentIndex() const { return selection_.GetCurrentIndex(); }
    Click *GetClick(int index) { return selection_.GetClick(index); }
    int GetLastClickIndex() const { return records_.Clicks().GetCount() - 1; }
    bool IsTempMarkerCurrent() const { return selection_.IsTempMarkerCurrent(); }
    int64_t SelectClick(int index) { return records_.SelectClick(index); }
    int64_t GoToClick(int index) { return records_.GoToClick(index); }
    void MoveCursor(int64_t position) { records_.MoveCursor(position); }
    void SetBlock(int64_t start, int64_t end) { records_.SetBlock(start, end); }
    void SetBlockRange(int64_t start, int64_t end) { records_.SetBlockRange(start, end); }
    void ClearBlock() { records_.ClearBlock(); }
    void SetBlockAndZoom(int64_t start, int64_t end) { records_.SetBlockAndZoom(start, end); }
    void ZoomToBlock(int64_t start, int64_t end) { selection_.ZoomToBlock(start, end); }
    int FindTrackMarker(int start, int step) { return selection_.FindTrackMarker(start, step); }
    int FindNextTrackMarker() { return selection_.FindNextTrackMarker(); }
    int FindPreviousTrackMarker() { return selection_.FindPreviousTrackMarker(); }
    void SetScrolling(bool scrolling) { records_.SetScrolling(scrolling); }
    bool IsWaveDisplaySelected() const { return selection_.IsWaveDisplaySelected(); }
    void SetWaveDisplay(bool wave) { selection_.SetWaveDisplay(wave); }
    void SwitchDisplayForMarker() { records_.SwitchDisplayForMarker(); }

    // Tracks (the track list's; the preset marker of "Insert Cue" is the records').
    TrackList &GetTrackList() { return trackList_; }
    const TrackList &GetTrackList() const { return trackList_; }
    int GetTrackAt(int64_t position) { return trackList_.GetTrackAt(position); }
    void SetGapless(bool gapless) { trackList_.SetGapless(gapless); }
    void RebuildTrackList() { trackList_.RebuildTrackList(); }
    void RemoveTrackMarkers() { trackList_.RemoveTrackMarkers(); }
    void InsertTrackMarkers() { trackList_.InsertTrackMarkers(); }
    void RebuildTrackMarkers() { trackList_.RebuildTrackMarkers(); }
    void RebuildTracksMenu() { trackList_.RebuildTracksMenu(); }
    void UpdateTrackTexts() { trackList_.UpdateTrackTexts(); }
    bool InsertMarker(int64_t position) { return records_.InsertMarker(position); }
    bool SplitTrackAt(int64_t position) { return trackList_.SplitTrackAt(position); }
    void MergeTracks(int first, int last) { trackList_.MergeTracks(first, last); }
    void OnMergeTracks() { trackList_.OnMergeTracks(); }
    bool OnMergeTracksInBlock(bool fromCut = false) { return trackList_.OnMergeTracksInBlock(fromCut); }
    void OnCueMarkersToTracks() { trackList_.OnCueMarkersToTracks(); }
    int RescanTracks(int wanted, bool report) { return trackList_.RescanTracks(wanted, report); }
    void ApplyGapless() { trackList_.ApplyGapless(); }

    // Cut and splice (the blocks and the timeline are the cut list's, the records they move the records').
    CutList &GetCuts() { return cuts_; }
    const CutList &GetCuts() const { return cuts_; }
    int64_t FileToSplicedPosition(int64_t position) const { return cuts_.FileToSplicedPosition(position); }
    int64_t SplicedToFilePosition(int64_t position) const { return cuts_.SplicedToFilePosition(position); }
    int FindNextCut(int64_t position) const { return cuts_.FindNextCut(position); }
    int CrossFadeLength() const { return cuts_.CrossFadeLength(); }
    bool GetCutRange(int64_t &s, int64_t &e, int &splice) { return records_.GetCutRange(s, e, splice); }
    void MergeOverlappingCuts(int64_t &s, int64_t &e, int splice);
    bool OnCutAndSplice() { return records_.OnCutAndSplice(); }
    bool OnUndoCut() { return records_.OnUndoCut(); }
    void RemoveCut(int index) { records_.RemoveCut(index); }
    void MarkCorrectionsUnderCuts() { records_.MarkCorrectionsUnderCuts(); }
    void InsertCutMarkers() { records_.InsertCutMarkers(); }
    void RebuildAfterCut() { records_.RebuildAfterCut(); }
    void GetClickRange(const Click &c, int64_t m, int64_t &s, int64_t &e) const;

    // The whole-file scan and the block re-scans (the file scan's).
    FileScan &GetFileScan() { return scan_; }
    const FileScan &GetFileScan() const { return scan_; }
    // The scan settings that RescanAll uses (the "Settings" group); without them it does not scan.
    void SetScanOptions(ScanOptions *options) { scanOptions_ = options; }
    const ScanOptions *GetScanOptions() const { return scanOptions_; }
    int64_t GetCancelMark() const { return cancelMark_; }
    bool ShowScanOptions() { return scan_.ShowScanOptions(); }
    bool ScanFile(ScanOptions &o, bool skipLookup, Progress *p) { return scan_.ScanFile(o, skipLookup, p); }
    int AcceptCandidate(ZoDidokOptions &o, int c, const int16_t *v) { return scan_.AcceptCandidate(o, c, v); }
    float MeasureSpectralRoughness() { return scan_.MeasureSpectralRoughness(); }
    void BlockScan(ScanOptions &o, bool super, bool whole) { scan_.BlockScan(o, super, whole); }
    int ScanBlock(ZoDidokOptions &d, int64_t lo, int64_t hi, int rank, bool fast, Progress *p);
    void MergeScratchRecords(Progress *progress) { scan_.MergeScratchRecords(progress); }

    // Filters and noise profiles (the filter runner's; what they leave behind is the filter state's).
    FilterRunner &GetFilterRunner() { return filters_; }
    FilterState &GetFilterState() { return filterState_; }
    int ApplyFilters(int mode) { return filters_.ApplyFilters(mode); }
    int64_t ApplyNoiseFilters(const FilterOptions &f, int mode, Progress *p);
    int64_t ApplyFir(const FirFilter &filter, Progress *p) { return filters_.ApplyFir(filter, p); }
    int64_t ApplyTreble(int value, Progress *p) { return filters_.ApplyTreble(value, p); }
    int64_t ApplyFiltersToRange(int64_t s, int64_t e, const FilterOptions &f, bool restore, Progress *p);
    bool ReadRangeSamples(int64_t s, int64_t e, SampleBuffer &b);
    bool OnRemoveFiltering() { return filters_.OnRemoveFiltering(); }
    void RebuildCorrectedSplices() { filters_.RebuildCorrectedSplices(); }
    bool CaptureNoiseProfile(bool fromBlock, int mode);
    bool ShowProfileBlock(int index) { return filters_.ShowProfileBlock(index); }
    bool CaptureSecondNoiseProfile(int mode) { return filters_.CaptureSecondNoiseProfile(mode); }
    bool FindNoiseRange(NoiseProfile &profile, Progress *p) { return filters_.FindNoiseRange(profile, p); }
    int64_t FindSoundEdge(int64_t position, int direction);
    bool MeasureNoiseProfile(NoiseProfile &profile, int mode);
    bool MeasureRange(int64_t s, int64_t e, int mode) { return filters_.MeasureRange(s, e, mode); }
    bool MeasureProfileRange(NoiseProfile &profile) { return filters_.MeasureProfileRange(profile); }
    bool CheckBlockIsNoise(int mode) { return filters_.CheckBlockIsNoise(mode); }
    void ReapplyNoiseFilters() { filters_.ReapplyNoiseFilters(); }

    // Level changes (the level control's).
    LevelControl &GetLevels() { return levels_; }
    const LevelControl &GetLevels() const { return levels_; }
    int Amplify(double factor, Progress *progress) { return levels_.Amplify(factor, progress); }
    int NormaliseTo(double levelDb, Progress *progress) { return levels_.NormaliseTo(levelDb, progress); }
    int AdjustBalance(double d, bool remove, Progress *p) { return levels_.AdjustBalance(d, remove, p); }
    int OnUndoVolumeChanges() { return levels_.OnUndoVolumeChanges(); }
    int ScaleLevel(int db, bool normalise, Progress *p) { return levels_.ScaleLevel(db, normalise, p); }
    int FindMaxSample(Progress *progress) { return levels_.FindMaxSample(progress); }
    int GetPeakLevel() { return levels_.GetPeakLevel(); }
    bool IsPeakCandidate(int64_t p) const { return levels_.IsPeakCandidate(p); }

    // Saving tracks (the track saver's).
    TrackSaver &GetTrackSaver() { return saver_; }
    int SaveTracks(bool closeAfter) { return saver_.SaveTracks(closeAfter); }
    int WriteTrack(int track, int number, const std::wstring &path, bool joinedBefore, bool joinedAfter,
                   const OutputOptions &output, Progress *progress);
    static bool IsExternalEncoderAvailable(const OutputOptions &output);
    int FindTrackPeak(int track, Progress *progress) { return saver_.FindTrackPeak(track, progress); }

    // Session files (the session store's).
    SessionStore &GetSessionStore() { return session_; }
    int AutoSave() { return session_.AutoSave(); }
    // "Save Session..." to the session path and "Save Session As ..." after asking for one; true when
    // written.
    bool OnSaveSession() { return session_.SaveToSessionPath(); }
    bool OnSaveSessionAs() { return session_.AskPathAndSave(); }
    bool LocateWaveFile(std::wstring &path, const std::wstring &sessionPath);
    bool SessionFileExists() const { return session_.FileExists(); }
    void OnSessionFileProperties() { session_.OnProperties(); }

    // External encoders (the encoder search's).
    EncoderSearch &GetEncoderSearch() { return encoderSearch_; }
    void FindCommandLineEncoders(ExternalEncoders &e, const std::wstring &folder, Progress *p);
    void SearchFolderForEncoders(ExternalEncoders &e, const std::wstring &folder, Progress *p);

protected:
    // Open to tests: "Re-Scan All..." (the file scan's), the session store's restore and save, and
    // "Save && Close..." of the save prompt.
    virtual bool RescanAll();
    virtual bool OpenSessionFile(const std::wstring &path) { return session_.Open(path); }
    virtual bool SaveSession() { return SessionFileExists() ? OnSaveSession() : OnSaveSessionAs(); }
    virtual void SaveAndClose();

private:
    struct Parts;
    friend struct Parts;
    // scratch: a document that only holds the records of a session being read.
    CPellar3Doc(DocumentSettings &settings, DocumentViews *views, DocumentPrompts *prompts, bool scratch);

    DocumentSettings &settings_;
    DocumentViews *views_;
    DocumentPrompts *prompts_;
    const bool scratch_;
    ScanOptions *scanOptions_ = nullptr;
    const BatchRunner *runningBatch_ = nullptr;

    // The parts, built in this order: the others hold references to the recording and the records.
    Recording recording_;
    RecordList records_;
    CutList cuts_;
    TrackList trackList_;
    InputFileReader reader_;
    ClickInterpolator engine_;
    CorrectionEditor editor_;
    SampleBuffer sampleBuffer_;
    Selection selection_;
    FilterState filterState_;
    FilterRunner filters_;
    CTransform transform_;
    LevelControl levels_;
    TrackSaver saver_;
    SessionStore session_;
    FileScan scan_;
    FileOpener opener_;
    EncoderSearch encoderSearch_;

    DocumentFlags flags_;
    int processingState_ = StateWaveNotLoaded;
    bool modified_ = false;
    std::wstring title_;
    bool scanned_ = false;
    // Where a cancelled scan, repair or filter run stopped (0: none).
    int64_t cancelMark_ = 0;
};
