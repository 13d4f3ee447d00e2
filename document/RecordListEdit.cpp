// The end of the correction edit tool: the item moved or resized in the waveform view is committed
// (a correction becomes the user's own, a moved track boundary moves its track) or put back.
#include "document/RecordList.h"

#include "document/CorrectionEditor.h"
#include "document/CutList.h"
#include "document/DocumentViews.h"
#include "document/Selection.h"
#include "document/TrackList.h"
#include "foundation/Prompt.h"

#include <algorithm>

// Puts the record back as saved held it before the edit. EditCorrection restores width and
// position; offset, rank and type have to be put back by hand afterwards. The first and last
// records of the array are never edited, hence the test on both ends.
void RecordList::AbortEdit(const Click &saved) {
    if (c_.selection.GetCurrentIndex() >= 1 && c_.selection.GetCurrentIndex() + 1 < clicks_.GetCount()) {
        // A boundary moves back alone (negative width); a correction gets its repair made again.
        EditCorrection(c_.selection.GetCurrentIndex(), saved.width, saved.position);
        // The index is tested again because it is looked up afresh after EditCorrection.
        if (c_.selection.GetCurrentIndex() >= 1) {
            Click &current = clicks_[c_.selection.GetCurrentIndex()];
            current.offset = saved.offset;
            current.rank = saved.rank;
            current.type = saved.type;
        }
    }
    SelectClick(c_.selection.GetCurrentIndex());
    if (DocumentViews *views = Views())
        views->Notify(change::ViewsUpdate{});
}

// Takes saved as the record was before the edit; the two handles are positions in the spliced
// timeline. True means the edit was committed. False means there was nothing to commit or the
// boundary was refused.
bool RecordList::CommitEdit(const Click &saved, int64_t fadeHandle, int64_t silenceHandle) {
    if (c_.selection.GetCurrentIndex() < 1 || c_.selection.GetCurrentIndex() + 1 >= clicks_.GetCount())
        return false;
    c_.forgetPeak();
    const int64_t savedKey = Selection::GetListKey(saved);
    // The views find a list row by its key, so the old row has to go only when the edit has
    // changed that key.
    const auto dropSavedRow = [&](const Click &now) {
        if (Views() && Selection::GetListKey(now) != savedKey)
            Views()->Notify(change::CorrectionRecordRemoved{saved});
    };
    // A copy, because the record is taken out of the array below and inserted again from this
    // value.
    Click moved = clicks_[c_.selection.GetCurrentIndex()];
    int select = c_.selection.GetCurrentIndex();
    if (moved.IsTrackMarker()) {
        // Track i has the start marker -2i and the end marker -2i - 1. Width -4 is thus the start
        // of track 2, and -5 gives (5 - 1) / 2 = 2, its end.
        const bool isStart = moved.width % 2 == 0;
        // The handles come from the view, which shows the timeline with the cuts taken out.
        const int i = isStart ? -moved.width / 2 : (-moved.width - 1) / 2;
        // Entry 0 of the tracks is the whole side, so the real tracks run from 1 to lastTrack.
        const int lastTrack = c_.tracks.Tracks().GetCount() - 1;
        if (i < 1 || i > lastTrack)
            return false;
        const int64_t c = moved.GetBasePosition();
        const int64_t spliced = c_.cuts.FileToSplicedPosition(c);
        // The boundary lies between tracks k - 1 and k and must stay strictly after the start of
        // the one and before the end of the other. At the outer ends the side's limits are widened
        // by 1, so track 1 may start exactly where the side starts and the last track may end
        // exactly where it ends.
        const int k = isStart ? i : i + 1;
        const int64_t lower = k - 1 > 0 ? c_.tracks.Tracks()[k - 1].start : c_.tracks.Tracks()[0].start - 1;
        const int64_t upper = k <= lastTrack ? c_.tracks.Tracks()[k].end : c_.tracks.Tracks()[0].end + 1;
        if (spliced <= lower || spliced >= upper) {
            EditCorrection(c_.selection.GetCurrentIndex(), moved.width, saved.position);
            SelectClick(c_.selection.GetCurrentIndex());
            ShowMessageBox(L"Track Boundary Move Failed.\nTrack has moved into adjacent track space",
                           MB_OK | MB_ICONWARNING);
            return false;
        }
        dropSavedRow(moved);
        Track &track = c_.tracks.Tracks()[i];
        // A handle on the wrong side of the boundary gives a negative distance, which becomes 0.
        const auto length = [](int64_t n) { return static_cast<int>(std::max<int64_t>(n, 0)); };
        // The removals and insertions up to EndUpdate reach the views as one selection change.
        c_.selection.BeginUpdate();
        const int at = c_.selection.GetCurrentIndex();
        RemoveRecordAt(at);
        if (!isStart) {
            // With the end at 100000, the fade handle at 92000 and the silence handle at 104000,
            // the fade is 8000 long and the silence 4000.
            track.fadeOut = length(spliced - fadeHandle);
            track.silenceOut = length(silenceHandle - spliced);
            track.end = spliced;
            select = InsertRecord(moved);
            if (i < lastTrack) {
                Track &next = c_.tracks.Tracks()[i + 1];
                next.start = std::max(next.start, spliced);
                // The next track's start marker follows the moved end.
                for (int n = select + 1; n + 1 < clicks_.GetCount(); ++n)
                    if (clicks_[n].width == -2 * (i + 1)) {
                        RemoveRecordAt(n);
                        break;
                    }
                // Without gaps the next track starts exactly at the moved end; otherwise a gap
                // that is still there stays.
                if (c_.tracks.IsGapless())
                    next.start = track.end;
                // Tracks keep spliced positions and records keep file positions, so the start is
                // converted back.
                InsertRecord(Click(c_.cuts.SplicedToFilePosition(next.start), -2 * (i + 1), ClickTypeClick));
            }
        } else {
            track.fadeIn = length(fadeHandle - spliced);
            track.silenceIn = length(spliced - silenceHandle);
            track.start = spliced;
            if (i > 1) {
                Track &previous = c_.tracks.Tracks()[i - 1];
                previous.end = std::min(previous.end, spliced);
                for (int n = std::min(at, clicks_.GetCount() - 2); n >= 1; --n)
                    if (clicks_[n].width == -2 * (i - 1) - 1) {
                        RemoveRecordAt(n);
                        break;
                    }
                if (c_.tracks.IsGapless())
                    previous.end = track.start;
                InsertRecord(
                    Click(c_.cuts.SplicedToFilePosition(previous.end), -2 * (i - 1) - 1, ClickTypeClick));
            }
            // Inserted after the previous track's end marker, so that insertion cannot shift the
            // index kept in select.
            select = InsertRecord(moved);
        }
        c_.tracks.UpdateTrackTexts();
        c_.tracks.RebuildTracksMenu();
        c_.selection.EndUpdate();
    } else {
        c_.tracks.RemoveCuePosition(moved.position);
        Click &current = clicks_[c_.selection.GetCurrentIndex()];
        current.type = ClickTypeUser;
        // A user correction is no longer a detected click.
        const int64_t block = saved.position / c_.clickCountBlockSize();
        if (block >= 0 && size_t(block) < c_.clickCounts.size() && c_.clickCounts[size_t(block)] > 0)
            --c_.clickCounts[size_t(block)];
        dropSavedRow(current);
        // The repair follows the record where it now stands.
        EditCorrection(c_.selection.GetCurrentIndex(), current.width, current.position);
        select = c_.selection.GetCurrentIndex();
        if (DocumentViews *views = Views())
            views->Notify(change::CorrectionRowUpdated{Selection::GetListKey(clicks_[select]), select});
    }
    SelectClick(select);
    c_.markCorrected();
    if (DocumentViews *views = Views())
        views->Notify(change::ViewsUpdate{});
    c_.markModified();
    return true;
}
