// The end of the correction edit tool: the item moved or resized in the waveform view is committed
// (a correction becomes the user's own, a moved track boundary moves its track) or put back.
#include "document/CPellar3Doc.h"
#include "document/DocumentViews.h"
#include "foundation/Prompt.h"

#include <algorithm>

// Ends an edit of the selected record in clicks_, where saved holds the record as it was before
// the edit. AbortEdit puts that state back, while CommitEdit makes the new one final. CommitEdit
// takes two ways: a track marker, known by its negative width, changes the track times and the
// marker of the neighbouring track, and a correction becomes a user correction whose repair is
// made again at its new place. Both leave the first and last entries of clicks_ alone and finish
// by selecting the record and refreshing the views.
void CPellar3Doc::AbortEdit(const Click &saved) {
    if (selection_.GetCurrentIndex() >= 1 && selection_.GetCurrentIndex() + 1 < clicks_.GetCount()) {
        // A boundary moves back alone (negative width); a correction gets its repair made again.
        EditCorrection(selection_.GetCurrentIndex(), saved.width, saved.position);
        // EditCorrection is given only width and position, so offset, rank and type are restored
        // here. The index is read again after that call and must still name a real record.
        if (selection_.GetCurrentIndex() >= 1) {
            Click &current = clicks_[selection_.GetCurrentIndex()];
            current.offset = saved.offset;
            current.rank = saved.rank;
            current.type = saved.type;
        }
    }
    SelectClick(selection_.GetCurrentIndex());
    if (views_)
        views_->UpdateAllViews();
}

bool CPellar3Doc::CommitEdit(const Click &saved, int64_t fadeHandle, int64_t silenceHandle) {
    if (selection_.GetCurrentIndex() < 1 || selection_.GetCurrentIndex() + 1 >= clicks_.GetCount())
        return false;
    ForgetPeak();
    // The view still lists the row under the key from before the edit. It is removed only when the
    // new key differs, so a record whose key is unchanged keeps its row.
    const int64_t savedKey = GetListKey(saved);
    const auto dropSavedRow = [&](const Click &now) {
        if (views_ && GetListKey(now) != savedKey)
            views_->RemoveCorrectionRows({savedKey});
    };
    // A copy, since the marker branch removes the record from clicks_ and later inserts this value
    // again.
    Click moved = clicks_[selection_.GetCurrentIndex()];
    int select = selection_.GetCurrentIndex();
    if (moved.IsTrackMarker()) {
        // An even width marks a track start and an odd one a track end: -6 is the start of track
        // 3, and -7 gives (7 - 1) / 2, the end of track 3.
        const bool isStart = moved.width % 2 == 0;
        // The handles come from the view, which shows the timeline with the cuts taken out.
        const int i = isStart ? -moved.width / 2 : (-moved.width - 1) / 2;
        const int lastTrack = trackList_.Tracks().GetCount() - 1;
        if (i < 1 || i > lastTrack)
            return false;
        const int64_t c = moved.GetBasePosition();
        const int64_t spliced = FileToSplicedPosition(c);
        // The boundary lies between tracks k - 1 and k. Moving the end of track 2 out of 4 gives k
        // = 3, so it must stay after the start of track 2 and before the end of track 3. At the
        // outer ends entry 0 sets the limits, and the extra 1 lets the boundary stand exactly on
        // them.
        const int k = isStart ? i : i + 1;
        const int64_t lower = k - 1 > 0 ? trackList_.Tracks()[k - 1].start : trackList_.Tracks()[0].start - 1;
        const int64_t upper = k <= lastTrack ? trackList_.Tracks()[k].end : trackList_.Tracks()[0].end + 1;
        if (spliced <= lower || spliced >= upper) {
            EditCorrection(selection_.GetCurrentIndex(), moved.width, saved.position);
            SelectClick(selection_.GetCurrentIndex());
            ShowMessageBox(L"Track Boundary Move Failed.\nTrack has moved into adjacent track space",
                           MB_OK | MB_ICONWARNING);
            return false;
        }
        dropSavedRow(moved);
        Track &track = trackList_.Tracks()[i];
        // A handle dragged to the wrong side of the boundary gives a length of 0, not a negative
        // one.
        const auto length = [](int64_t n) { return static_cast<int>(std::max<int64_t>(n, 0)); };
        selection_.BeginUpdate();
        const int at = selection_.GetCurrentIndex();
        RemoveRecordAt(at);
        if (!isStart) {
            track.fadeOut = length(spliced - fadeHandle);
            track.silenceOut = length(silenceHandle - spliced);
            track.end = spliced;
            select = InsertRecord(moved);
            if (i < lastTrack) {
                Track &next = trackList_.Tracks()[i + 1];
                // An end moved past the next start pushes that start along. Moved back, it leaves
                // a gap, which the gapless case below closes.
                next.start = std::max(next.start, spliced);
                // The next track's start marker follows the moved end.
                for (int n = select + 1; n + 1 < clicks_.GetCount(); ++n)
                    if (clicks_[n].width == -2 * (i + 1)) {
                        RemoveRecordAt(n);
                        break;
                    }
                if (trackList_.IsGapless())
                    next.start = track.end;
                // Tracks hold spliced positions and records hold file positions, so the time is
                // converted before the marker is made.
                InsertRecord(Click(SplicedToFilePosition(next.start), -2 * (i + 1), ClickTypeClick));
            }
        } else {
            track.fadeIn = length(fadeHandle - spliced);
            track.silenceIn = length(spliced - silenceHandle);
            track.start = spliced;
            if (i > 1) {
                Track &previous = trackList_.Tracks()[i - 1];
                previous.end = std::min(previous.end, spliced);
                // After the removal, the index at names the entry that followed the marker. The
                // limit of GetCount() - 2 keeps the search off the last entry.
                for (int n = std::min(at, clicks_.GetCount() - 2); n >= 1; --n)
                    if (clicks_[n].width == -2 * (i - 1) - 1) {
                        RemoveRecordAt(n);
                        break;
                    }
                if (trackList_.IsGapless())
                    previous.end = track.start;
                InsertRecord(Click(SplicedToFilePosition(previous.end), -2 * (i - 1) - 1, ClickTypeClick));
            }
            // Inserted last, so that changes to the previous track's marker cannot shift the index
            // kept in select.
            select = InsertRecord(moved);
        }
        UpdateTrackTexts();
        RebuildTracksMenu();
        selection_.EndUpdate();
    } else {
        RemoveCuePosition(moved.position);
        Click &current = clicks_[selection_.GetCurrentIndex()];
        current.type = ClickTypeUser;
        // A user correction is no longer a detected click.
        const int64_t block = saved.position / recording_.clickCountBlockSize;
        // The block comes from the position before the move, where the click was counted. The
        // tests keep the index inside the vector and the count from going below zero.
        if (block >= 0 && size_t(block) < recording_.clickCounts.size() &&
            recording_.clickCounts[size_t(block)] > 0)
            --recording_.clickCounts[size_t(block)];
        dropSavedRow(current);
        // The repair follows the record where it now stands.
        EditCorrection(selection_.GetCurrentIndex(), current.width, current.position);
        select = selection_.GetCurrentIndex();
        if (views_)
            views_->UpdateCorrectionRow(GetListKey(clicks_[select]), select);
    }
    SelectClick(select);
    // Correcting: a finished recording stays ready to save.
    processingState_ = std::max(processingState_, static_cast<int>(StateProcessingAborted));
    if (views_)
        views_->UpdateAllViews();
    modified_ = true;
    return true;
}
