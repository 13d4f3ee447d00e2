#pragma once
// Applies the corrections of a list pass by pass, re-applies a group after an edit, and removes single
// corrections or all corrections of a block, restoring the original samples under them. Overlapping
// corrections form a group: whenever one member changes, the originals under the whole group come
// back and the remaining members are applied again in rank order, so the result never depends on the
// order of edits.
#include "records/Click.h"

#include <cstdint>
#include <functional>
#include <vector>

class CTrackArray;
class ClickArray;
class ClickInterpolator;
class DocumentViews;
class FilterState;
class InputFileReader;
class Progress;
struct Recording;
class Selection;

class CorrectionEditor {
public:
    // The longest group span that one undo or edit restores.
    static constexpr int64_t MaxGroupSpan = 40960;

    // What the editor reaches of the rest of the document.
    struct Context {
        ClickInterpolator &engine;
        InputFileReader &reader;
        // The main array: its changes reach the correction list, the current record and the state.
        ClickArray &clicks;
        Selection &selection;
        // Corrections are not changed one at a time under applied filters; a restore forgets them.
        FilterState &filterState;
        const CTrackArray &tracks;
        // The cues of the tracks, put back as records where a block's corrections are removed.
        const std::vector<uint32_t> &cuePositions;
        // The click counts per block and the clickable range.
        Recording &recording;
        std::function<DocumentViews *()> views;
        // The most records the correction list shows.
        std::function<int()> listLimit;
        std::function<void(int)> setProcessingState;
        // The record made current and shown; the block selected and shown.
        std::function<int64_t(int)> selectClick;
        std::function<void(int64_t, int64_t)> setBlock;
        std::function<void()> markModified;
    };

    explicit CorrectionEditor(Context context);

    // Whether the repair engine runs over a record: clicks, user corrections and hidden ones of those.
    // Cues, presets, temporary and other markers change no audio.
    static bool IsRepairable(const Click &click);

    // Applies every correction of an array in rank passes; the main array moves the processing state
    // to 4 and, when every repair was made, to 5. A cancel stops after the current record; false then,
    // and false too (with the reader's error reported) when a repair could not read or write.
    [[nodiscard]] bool ApplyCorrections(ClickArray &clicks, Progress *progress);
    // The index where the last apply was cancelled, 0 when it completed.
    int GetCancelMark() const { return cancelMark_; }
    // Takes out of the array the found corrections whose repair wrote nothing in the last
    // ApplyCorrections over it (the user's own stay): the list shows what was done. The click counts
    // follow; for the main array the list and the "Clicks:" pane too. Returns how many left.
    int DropDeclined(ClickArray &clicks);
    // Applies again the corrections inside a range after the range was restored.
    void RepairRange(int64_t start, int64_t end, Progress *progress);

    // Restores the originals under a record's group and re-applies the other members.
    [[nodiscard]] bool UndoCorrection(int index);
    // A new width and/or position for a record (width < 0: only the position moves).
    [[nodiscard]] bool EditCorrection(int index, int32_t width, int64_t position);
    // Removes a record after undoing it; false, with nothing changed, when the undo fails, and for
    // track boundaries and cut markers.
    [[nodiscard]] bool RemoveClick(int index);
    // RemoveClick of the document's current record.
    [[nodiscard]] bool RemoveCurrentClick();
    // Removes every record of first .. last except track boundaries and, on request, cut markers and
    // user corrections, restoring the originals. When the originals cannot be read every record stays
    // (its repair made again), the error is reported and false returned.
    [[nodiscard]] bool RemoveCorrectionsInBlock(int first, int last, bool keepCuts, bool keepUser,
                                                Progress *progress);

    // Copies the originals back from the data start for length positions (0xFFFFFFFF: to the data
    // end) and forgets the applied filters.
    [[nodiscard]] bool RestoreOriginal(int64_t length, Progress *progress);

    // Refills the correction list, raising its threshold until it fits the list limit.
    void FillCorrectionList();
    // Whether the records the list would show exceed the list limit.
    bool IsListTooLong();

    // The run of records whose extents chain into record index's.
    void GetGroup(const ClickArray &clicks, int index, int &first, int &last) const;
    // The group of record index and the extent it spans.
    void GetGroupSpan(const ClickArray &clicks, int index, int &first, int &last, int64_t &start,
                      int64_t &end) const;

private:
    bool RefuseWhileFiltered();
    // Copies the originals (times the channel gains) back over [start, end].
    [[nodiscard]] bool RestoreSpan(int64_t start, int64_t end);
    // Repairs the listed indices in ascending rank, each pass in index order.
    [[nodiscard]] bool ApplyInRankPasses(ClickArray &clicks, std::vector<int> indices, Progress *progress);
    void ReportReaderError(Progress *progress);
    void CountRemoved(const Click &click);
    // Moves the record at index to its place in position order; its new index.
    int KeepInOrder(int index);

    Context c_;
    ClickInterpolator &engine_;
    int cancelMark_ = 0;
    // Repairs of the last rank passes that failed reading or writing the working copy.
    int failures_ = 0;
    // Found corrections of the last ApplyCorrections whose repair changed nothing, and their array.
    std::vector<int> declined_;
    const ClickArray *declinedArray_ = nullptr;
    bool collecting_ = false;
};
