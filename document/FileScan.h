#pragma once
// The scans of the recording: the whole-file scan (statistics, identical channels, clicks, tracks),
// "Re-Scan All", and the re-scan and super-scan of a block or of the whole data into the scratch
// array, merged into the correction list afterwards; with the judgement of their click candidates.
//
// The records, the statistics arrays, the working copy and the commands that keep the list, the
// tracks and the cuts in step stay the document's; the scan reaches them through it.
#include "dsp/BlockSpectrum.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPellar3Doc;
class Click;
class DocumentPrompts;
class Progress;
class ScanOptions;
class ZoDidokOptions;

class FileScan {
public:
    // What the scans reach of the rest of the document beyond its public members.
    struct Context {
        CPellar3Doc &doc;
        // Where a cancelled run stopped (0: none); repairs and filters set it too.
        int64_t &cancelMark;
        // The scan settings of the "Settings" group (null: none, and nothing is scanned).
        std::function<ScanOptions *()> scanOptions;
        std::function<DocumentPrompts *()> prompts;
        std::function<void()> showReaderError;
        // A record inserted in position order, with the list and the current record in step.
        std::function<int(const Click &)> insertRecord;
        // The position just past the last frame of the data.
        std::function<int64_t()> dataEnd;
        std::function<void(bool)> setScanned;
        // The originals over the length (0xFFFFFFFF: the whole file), the corrections applied again on
        // request, the corrected joins rebuilt.
        std::function<void(int64_t, bool, Progress *)> recoverUnfiltered;
        // The tape path of the whole-file scan: captures the profile and runs the hiss filter.
        std::function<void(ScanOptions &, Progress *)> applyTapeHissFilter;
    };

    // Block-scan values not chosen yet.
    static constexpr int BlockScanNotSet = -10;

    explicit FileScan(Context context);
    FileScan(const FileScan &) = delete;
    FileScan &operator=(const FileScan &) = delete;

    // A new recording: super-scan passes count from 1 again.
    void Reset() { superScanPass_ = 1; }

    // The levels of what is heard (Recording::heardLevels) measured again from the working copy, as
    // the scan measures them: a restored session has no others. It reads the whole side, so it shows
    // its way on the progress (possibly null); false when the user stopped it there, or when the copy
    // could not be read (the reader's error text then says why, as after a failed scan).
    bool MeasureHeardLevels(Progress *progress);

    // The scan options dialog over the "Settings" group, which it saves on OK; false on Cancel.
    [[nodiscard]] bool ShowScanOptions();
    // "Re-Scan All...": the whole-file scan of the opened recording, after its dialog, then the
    // repairs (vinyl) or the hiss filter (tape); true when it ran to the end. Without scan settings
    // it only marks the recording as not scanned yet.
    [[nodiscard]] bool RescanAll();
    // Scans the whole working copy once: statistics, identical channels, clicks, and with track
    // splitting on the tracks. False when the scan failed or was abandoned: a never-scanned file is
    // then cleared; a re-scan that could not read on ends as one stopped part way (the cancel mark
    // set), its records and the working copy left for RescanAll to end.
    // skipAlbumLookup: the batch must not open the album import. Otherwise the import is due once the
    // scan's progress window has gone: ImportDueAlbum runs it.
    [[nodiscard]] bool ScanFile(ScanOptions &options, bool skipAlbumLookup, Progress *progress);
    // The album import that the last scan left due, with no progress window on the screen: the tracks
    // found are matched to the recording's album. True when it changed them (their texts and markers
    // are then rebuilt); false when none was due, or none was chosen.
    bool ImportDueAlbum();
    // Judges a finished candidate of the main list (of the scratch array while a re-scan fills it);
    // returns the index of the next candidate slot.
    int AcceptCandidate(ZoDidokOptions &options, int candidate, const int16_t *values);
    // The roughness of the values in the transform buffer.
    float MeasureSpectralRoughness();
    // The roughness of each channel's 512 frames around the position; false when they cannot be read.
    [[nodiscard]] bool MeasureChannelRoughness(int64_t position, float &left, float &right);
    bool IsIdenticalChannels() const { return identicalChannels_; }
    // 2 undecided, 1 every block so far holds 16 bits of information, 0 not so.
    int GetHighResolutionState() const { return highResolutionState_; }

    // The re-scan (super: super-scan) of the selected block or of the whole data, after its dialog.
    void BlockScan(ScanOptions &options, bool super, bool wholeFile);
    // The commands: the whole data made the block first, the views updated after.
    void OnRescanClicks(bool super, bool wholeFile);
    // One detector pass over [lo, hi) into the scratch array, every record at the rank; the number of
    // records found. fast: each step's originals are copied back into the working copy first.
    int ScanBlock(ZoDidokOptions &detector, int64_t lo, int64_t hi, int rank, bool fast, Progress *progress);
    void MergeScratchRecords(Progress *progress);
    // One super-scan pass over the selected block without its dialog (the batch's passes): the
    // records found, merged into the list at the next rank; their repairs are the caller's.
    int SuperScanPass(ZoDidokOptions &detector, Progress *progress);
    int GetSuperScanPass() const { return superScanPass_; }
    void SetBlockScanSettings(int sensitivity, int detectMode) {
        blockScanSensitivity_ = sensitivity;
        blockScanDetectMode_ = detectMode;
    }
    int GetBlockScanSensitivity() const { return blockScanSensitivity_; }
    int GetBlockScanDetectMode() const { return blockScanDetectMode_; }

private:
    CPellar3Doc &Doc() const { return c_.doc; }
    int64_t PositionToOffset(int64_t position) const;
    // Fills a scan block from position c; the number of values of the step, or -1. For samples
    // other than 16-bit ones, fine (when given) receives the same values in finer steps
    // (ClickScanner::FineSteps to a 16-bit step); otherwise it is left empty.
    int ReadScanBlock(int64_t c, int16_t *values, std::vector<int32_t> *fine = nullptr);
    // How a scan or re-scan stopped part way ends (by the user, or by a re-scan that could not read
    // on): what was applied is undone, the corrections are dropped and the list filled again; a failed
    // read is told with its reason and with what of the working copy could not be set back.
    void EndStoppedScan(bool vinyl, Progress *progress);
    // After a cancel: the main list keeps only its head, tail, track-boundary and cut records, and the
    // correction list shows them.
    void DropCorrections();
    // Copies the originals over the working copy's [from, to) in steps of step bytes, going on past
    // what cannot be read; false when some could not be, which stopReport_ then holds.
    bool RestoreOriginals(int64_t from, int64_t to, int64_t step);
    // A working-copy offset as the time from the side's start on the display timeline.
    std::wstring SideTimeText(int64_t offset) const;
    // Re-scan: the acceptance of a scratch-array candidate, inside the selected block.
    int AcceptRescanCandidate(ZoDidokOptions &options, int candidate, const int16_t *values);
    // After Re-Scan All: the first track's start current, the views drawn afresh.
    void ShowFirstTrack();

    Context c_;
    bool identicalChannels_ = false;
    int highResolutionState_ = 2;
    int superScanPass_ = 1;
    int blockScanSensitivity_ = BlockScanNotSet;
    int blockScanDetectMode_ = BlockScanNotSet;
    int rescanRank_ = 1;
    BlockSpectrum spectrum_;
    // Why the last re-scan could not read on, and the stretch of the working copy (offsets) that
    // still holds what was there before it; told by EndStoppedScan.
    struct StopReport {
        std::wstring reason;
        int64_t keptFrom = 0;
        int64_t keptTo = 0;
    };
    StopReport stopReport_;
    // Left by ScanFile for ImportDueAlbum: whether the import is due, and whether it may search.
    bool albumImportDue_ = false;
    bool albumSearchAllowed_ = false;
};
