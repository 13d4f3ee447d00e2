#pragma once
// The selection over the correction records: which record is current (a record of the main array,
// the free cursor record, or none), the selected block and the records it spans, the cursor read-out,
// the walks from track marker to track marker, and the display choice that follows the current record.
//
// Nested changes tell the views once, at the end of the outermost.
#include "records/ClickArray.h"

#include <cstdint>
#include <functional>

class DocumentViews;
class ViewOptions;

class Selection {
public:
    // What the selection reaches of the rest of the document.
    struct Context {
        ClickArray &clicks;
        std::function<DocumentViews *()> views;
        std::function<ViewOptions &()> viewOptions;
        // Whether the sides are gapless: the walks then pass over the joins between tracks.
        std::function<bool()> gapless;
    };

    // The current record, looked up through its index on every use: a pointer kept across changes of
    // the array would dangle once the array grows or shrinks.
    class CurrentRecord {
    public:
        explicit CurrentRecord(Selection &selection) : s_(selection) {}
        Click *get() const {
            const int index = s_.currentIndex_;
            if (index == -1)
                return &s_.freeCursor_;
            return index >= 1 && index < s_.c_.clicks.GetCount() ? &s_.c_.clicks[index] : nullptr;
        }
        operator Click *() const { return get(); }
        Click *operator->() const { return get(); }
        Click &operator*() const { return *get(); }
        // Makes a record current by its address (null: none).
        CurrentRecord &operator=(Click *record);

    private:
        Selection &s_;
    };

    // The key of a record in the correction list: twice its position, plus 1 for a track-start marker
    // so that it differs from the previous track's end at the same position (and from a record one
    // byte further on).
    static int64_t GetListKey(const Click &click) {
        return 2 * click.position + (click.width < 0 && click.width % 2 == 0 ? 1 : 0);
    }
    static int64_t ListKeyPosition(int64_t key) { return key >> 1; }

    explicit Selection(Context context) : c_(std::move(context)) {}
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

    // No record current, no block, the cursor read-out at 0.
    void Reset();

    // The current record.
    int GetCurrentIndex() const { return currentIndex_; }
    CurrentRecord &Current() { return current_; }
    const CurrentRecord &Current() const { return current_; }
    // Makes a record current: 0 none, -1 the free cursor record, else an index of the main array.
    void SetCurrentRecord(int index) {
        currentIndex_ = index >= 1 && index < c_.clicks.GetCount() ? index : (index == -1 ? -1 : 0);
    }
    Click &GetFreeCursor() { return freeCursor_; }
    // A record of the main array, the free cursor record for -1, null beyond the last record.
    Click *GetClick(int index);
    bool IsTempMarkerCurrent() const;
    // The record that the fade editor strip shows (a track boundary), or null.
    const Click *GetFadeEditorRecord() const;

    // The selected block, in positions, and the first and last records it spans.
    bool HasBlock() const { return blockStart_ != blockEnd_; }
    int64_t GetBlockStart() const { return blockStart_; }
    int64_t GetBlockEnd() const { return blockEnd_; }
    int GetBlockFirst() const { return blockFirst_; }
    int GetBlockLast() const { return blockLast_; }
    // The bounds alone (the records spanned stay as they are).
    void SetBlockBounds(int64_t start, int64_t end) { blockStart_ = start, blockEnd_ = end; }
    void SetBlockRecords(int first, int last) { blockFirst_ = first, blockLast_ = last; }
    // No block.
    void DropBlock() { SetBlockBounds(0, 0), SetBlockRecords(0, 0); }

    // Where the cursor read-out stands: the current record's spliced position.
    int64_t GetCursorPosition() const { return cursorPosition_; }
    void SetCursorPosition(int64_t position) { cursorPosition_ = position; }
    bool IsScrolling() const { return scrolling_; }
    void SetScrollingFlag(bool scrolling) { scrolling_ = scrolling; }

    // Tells the views of a selection change, or defers it to the end of the outermost update.
    void NotifyChanged();
    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();

    // The index of the track-boundary marker reached from start by step (0: none).
    int FindTrackMarker(int start, int step) const;
    int FindNextTrackMarker() const;
    int FindPreviousTrackMarker() const;

    // The display: the waveform (true) or the track view, as the views show it (as last chosen when
    // there are no views).
    bool IsWaveDisplaySelected() const;
    // Switches the display and brings the horizontal scale to the one kept for it.
    void SetWaveDisplay(bool wave);
    // The horizontal scale that shows [start, end) across the views.
    void ZoomToBlock(int64_t start, int64_t end);

private:
    Context c_;
    Click freeCursor_;
    int currentIndex_ = 0;
    CurrentRecord current_{*this};
    int64_t blockStart_ = 0;
    int64_t blockEnd_ = 0;
    int blockFirst_ = 0;
    int blockLast_ = 0;
    int64_t cursorPosition_ = 0;
    bool scrolling_ = false;
    bool waveDisplay_ = true;
    int updateDepth_ = 0;
    bool changePending_ = false;
};
