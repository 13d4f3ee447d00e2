#pragma once
// The correction records of the recording and what works on them: the main array and the scratch
// array of a re-scan, records inserted and removed with the current record and the correction list
// kept in step, applying, undoing, editing and removing corrections (the work is the correction
// editor's), the correction list and its counts, "Remove Corrections" and the delete key, the preset
// marker of "Insert Cue", the selection's steps that reach the records, the tracks and the cuts
// (selecting a record or a block, moving the cursor), the end of the correction edit tool, and the
// records and markers that a cut and its undo move (the blocks themselves are the cut list's).
#include "records/ClickArray.h"

#include <cstdint>
#include <functional>
#include <vector>

class CorrectionEditor;
class CutList;
class DocumentViews;
class InputFileReader;
class Progress;
class Selection;
class TrackList;
class ViewOptions;

class RecordList {
public:
    // What the records reach of the rest of the document.
    struct Context {
        Selection &selection;
        TrackList &tracks;
        CutList &cuts;
        CorrectionEditor &editor;
        // The joins of a new cut are read from the recording.
        InputFileReader &reader;
        // The detected clicks per block of clickCountBlockSize positions.
        std::vector<int> &clickCounts;
        std::function<int()> clickCountBlockSize;
        // Where a cancelled repair stopped (0: none); scans and filters set it too.
        int64_t &cancelMark;
        // The first position of the data and its end; the range records may take; the frame offset.
        std::function<int64_t()> dataStart;
        std::function<int64_t()> dataEnd;
        std::function<int64_t()> clickableStart;
        std::function<int64_t()> clickableEnd;
        std::function<int()> alignmentOffset;
        std::function<DocumentViews *()> views;
        std::function<ViewOptions &()> viewOptions;
        // The display follows the current record (the setting taken at load).
        std::function<bool()> autoSwitchToTrackView;
        std::function<bool()> filtersApplied;
        std::function<void()> forgetPeak;
        // A record was edited by hand: the processing state rises to where a finished recording stays
        // ready to save.
        std::function<void()> markCorrected;
        std::function<void()> markModified;
    };

    explicit RecordList(Context context);
    RecordList(const RecordList &) = delete;
    RecordList &operator=(const RecordList &) = delete;

    // The main array (a head record, the records in position order, a tail record) and the scratch
    // array a re-scan fills.
    ClickArray &Clicks() { return clicks_; }
    const ClickArray &Clicks() const { return clicks_; }
    ClickArray &ScratchClicks() { return scratchClicks_; }

    // Inserts a record at its place in position order (after those at the same position) and lists
    // it; its index.
    int InsertRecord(const Click &click);
    // Inserts or removes the record at index, keeping the current record and the list in step.
    void InsertRecordAt(int index, const Click &click);
    void RemoveRecordAt(int index);

    // Applies every correction of an array; the cancel mark takes the index where a cancel stopped.
    bool ApplyCorrections(ClickArray &clicks, Progress *progress);
    // After a scan's ApplyCorrections: its found corrections whose repair wrote nothing leave the
    // array, so the list holds only what was done. Returns how many left.
    int DropDeclinedCorrections(ClickArray &clicks);
    // Applies again the corrections inside a range after the range was restored.
    void RepairRange(int64_t start, int64_t end, Progress *progress);
    bool UndoCorrection(int index);
    bool EditCorrection(int index, int32_t width, int64_t position);
    bool RemoveCurrentClick();
    // Removes every record of the selected block except track boundaries and, on request, cut
    // markers and user corrections, restoring the originals; the block is selected again.
    void RemoveCorrectionsInBlock(bool keepCuts, bool keepUser, Progress *progress);
    bool RestoreOriginal(int64_t length, Progress *progress);
    void FillCorrectionList();
    bool IsListTooLong();
    // Records between two spliced positions, less those hidden under the cuts between them.
    int CountCorrectionsBetween(int64_t a, int64_t b);
    // "Remove Corrections" of the Block menu, after asking.
    void OnRemoveCorrections();
    // The delete key: the block's corrections, or else the current correction.
    void OnDelete();
    // "Insert Cue": a preset marker at p; false (with a beep) outside the clickable range.
    bool InsertMarker(int64_t position);

    // Makes a record current (-1: the free cursor record; else clamped to the records proper, hidden
    // corrections skipped); the record's position.
    int64_t SelectClick(int index);
    // SelectClick, then the correction list scrolls to the record; the frame-aligned key.
    int64_t GoToClick(int index);
    void MoveCursor(int64_t position);
    // Selects the block [start, end] (start = end drops it, re-selecting the current record).
    void SetBlock(int64_t start, int64_t end);
    void SetBlockRange(int64_t start, int64_t end);
    void ClearBlock();
    void SetBlockAndZoom(int64_t start, int64_t end);
    void SetScrolling(bool scrolling);
    void SwitchDisplayForMarker();

    // The correction edit tool: the current record was moved from saved.
    // Commit: a correction becomes a user correction; a track boundary moves its track (fade and
    // silence handles at the given positions), refused (false, said) beyond its neighbours.
    bool CommitEdit(const Click &saved, int64_t fadeHandle, int64_t silenceHandle);
    // Abort: the current record back to saved, its repair made again.
    void AbortEdit(const Click &saved);

    // The range a cut of the selected block takes, and its cross-fade; false (said) when nothing would
    // be left to cut.
    bool GetCutRange(int64_t &start, int64_t &end, int &splice) const;
    // Cut and splice of the selected block, and its undo on the current cut marker.
    bool OnCutAndSplice();
    bool OnUndoCut();
    // Removes a cut with its marker; the later markers are renumbered.
    void RemoveCut(int index);
    // Under the cuts: temporary markers go, corrections are hidden, boundaries move to the cut's start.
    void MarkCorrectionsUnderCuts();
    void InsertCutMarkers();
    // After the cuts changed: the tracks follow, the views take the new end.
    void RebuildAfterCut();
    // The range of margin around a record's base position, kept inside the data.
    void GetClickRange(const Click &click, int64_t margin, int64_t &start, int64_t &end) const;

private:
    DocumentViews *Views() const { return c_.views(); }
    // Cut markers numbered 0, 4, 8 ... in position order.
    void RenumberCutMarkers();

    Context c_;
    ClickArray clicks_;
    ClickArray scratchClicks_;
};
