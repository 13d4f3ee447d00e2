/*
 * Keeps the repaired audio in step with the list of corrections. Whole-list work goes through
 * ApplyCorrections, whose declined records DropDeclined can then take out; single changes go
 * through UndoCorrection, EditCorrection and RemoveClick. These measure the group of overlapping
 * extents, copy the originals back over its span and run the remaining repairs again through
 * ApplyInRankPasses. Records are addressed by index in position order, and the first and last
 * record of an array serve only as bounds, so loops run from 1 to GetCount() - 2. An index is
 * therefore good only until a record is inserted, removed or moved.
 */
#include "document/CorrectionEditor.h"

#include "audio/InputFileReader.h"
#include "document/ClickInterpolator.h"
#include "document/DocumentViews.h"
#include "document/FilterState.h"
#include "document/ProcessingState.h"
#include "document/Recording.h"
#include "document/Selection.h"
#include "foundation/Format.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "records/CTrackArray.h"
#include "records/ClickArray.h"

#include <algorithm>

namespace {
// Positions per piece when a dense block is restored whole.
constexpr int64_t RestorePiece = 0x40000;
// Fewer records than this per RestorePiece positions are restored one extent at a time.
constexpr int SparseRecords = 7;
} // namespace

// engine_ is bound from c_ and not from the parameter, which has been moved from by then. This
// relies on c_ being declared before engine_, since members are initialised in declaration order.
// The objects the context refers to must outlive the editor.
CorrectionEditor::CorrectionEditor(Context context) : c_(std::move(context)), engine_(c_.engine) {}

bool CorrectionEditor::IsRepairable(const Click &click) {
    if (click.width < 0)
        return false;
    int type = click.type;
    // Adding the offset judges a hidden record by its type without the hidden mark, so hiding a
    // correction does not take it out of the repairs.
    if (click.IsHidden())
        type += Click::HiddenTypeOffset;
    return type > 0 || type == ClickTypeUser;
}

// True means refused, with the user already told: the caller has to return before it changes a
// record or a sample.
bool CorrectionEditor::RefuseWhileFiltered() {
    if (!c_.filterState.AreFiltersApplied())
        return false;
    // Restoring unfiltered originals into a filtered recording would leave unfiltered patches.
    ShowMessageBox(L"Corrections cannot be changed one at a time while filters are applied.",
                   MB_OK | MB_ICONWARNING);
    return true;
}

// Walks outwards from the record in both directions while extents chain. Extents that only touch
// do not chain: 100 to 120 and 120 to 140 are two groups.
void CorrectionEditor::GetGroup(const ClickArray &clicks, int index, int &first, int &last) const {
    const int lastRecord = clicks.GetCount() - 2;
    const Click &a = clicks[index];
    int i = index;
    // Records are ordered by position, not by extent start, so comparing neighbours alone is not
    // enough. Around a wide record a of 100 to 200, followed by 140 to 150 and 160 to 170, the
    // last two do not overlap each other, yet both lie inside a; the comparison with a itself
    // keeps the walk going.
    while (i > 1 && (clicks[i - 1].GetExtentEnd() > clicks[i].GetExtentStart() ||
                     clicks[i - 1].GetExtentStart() > a.GetExtentStart()))
        --i;
    first = i;
    i = index;
    while (i < lastRecord && !(clicks[i + 1].GetExtentStart() >= clicks[i].GetExtentEnd() &&
                               clicks[i + 1].GetExtentStart() >= a.GetExtentEnd()))
        ++i;
    last = i;
}

void CorrectionEditor::GetGroupSpan(const ClickArray &clicks, int index, int &first, int &last,
                                    int64_t &start, int64_t &end) const {
    GetGroup(clicks, index, first, last);
    start = clicks[first].GetExtentStart();
    end = clicks[first].GetExtentEnd();
    // The outermost members need not reach furthest, as a wide record in the middle can stick out
    // on either side. Every member is therefore measured.
    for (int i = first + 1; i <= last; ++i) {
        start = std::min(start, clicks[i].GetExtentStart());
        end = std::max(end, clicks[i].GetExtentEnd());
    }
}

bool CorrectionEditor::RestoreSpan(int64_t start, int64_t end) {
    InputFileReader &reader = c_.reader;
    start = std::max(start, reader.GetDataStart());
    const int64_t from = reader.PositionToOffset(start);
    // The frame holding end is restored too.
    const int64_t to =
        std::min(reader.PositionToOffset(end) + reader.GetFormat().bytesPerFrame, reader.GetDataEnd());
    // A span with nothing to copy, such as one beyond the end of the data, counts as restored and
    // not as a failure.
    if (to <= from)
        return true;
    return reader.CopyOriginalToWork(from, to - from) != 0;
}

bool CorrectionEditor::ApplyInRankPasses(ClickArray &clicks, std::vector<int> indices, Progress *progress) {
    // The stable sort keeps records of equal rank in the order they were passed in, which the
    // callers make ascending. With ranks 2, 1, 2 for the indices 4, 5, 6 the repairs run 5, 4, 6.
    // A repair works on what the earlier ones left in the audio, so this order decides the result
    // where extents overlap.
    std::stable_sort(indices.begin(), indices.end(),
                     [&clicks](int x, int y) { return clicks[x].rank < clicks[y].rank; });
    InputFileReader &reader = c_.reader;
    for (int index : indices) {
        // The cancel is seen before the record at this index is repaired. Repairs already made
        // stay in the audio, and because of the rank order they are not simply the records with
        // lower indices.
        if (progress && progress->SetPosition(index)) {
            cancelMark_ = index;
            return false;
        }
        // HasFailed and HasWritten are read straight after Repair and tell of that call, so no
        // other repair may come between. A record counts as declined when its repair neither
        // failed nor wrote anything; user corrections and hidden records are not put on that list.
        const Click &click = clicks[index];
        // A failing window is skipped, as every caller goes on; failed reads and writes are counted.
        if (IsRepairable(click) && !engine_.Repair(click) && engine_.HasFailed())
            ++failures_;
        else if (collecting_ && IsRepairable(click) && click.type != ClickTypeUser && !click.IsHidden() &&
                 !engine_.HasWritten() && !engine_.HasFailed())
            declined_.push_back(index);
        reader.ReleasePagesBehind(reader.PositionToOffset(click.position));
    }
    return true;
}

void CorrectionEditor::ReportReaderError(Progress *progress) {
    const std::wstring text = c_.reader.GetErrorText();
    // The text is passed through %s so that a percent sign inside it is not read as a format.
    if (progress)
        progress->ReportError(L"%s", text);
    else
        ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

bool CorrectionEditor::ApplyCorrections(ClickArray &clicks, Progress *progress) {
    const bool main = &clicks == &c_.clicks;
    // Zero can stand for "not cancelled" because the indices handed to the passes begin at 1.
    cancelMark_ = 0;
    failures_ = 0;
    std::vector<int> indices;
    for (int i = 1; i <= clicks.GetCount() - 2; ++i)
        indices.push_back(i);
    // The views may be absent, so the result of this call is tested before use.
    if (DocumentViews *views = c_.views()) {
        const int tracks = c_.tracks.GetCount();
        views->Notify(change::StatusText{change::StatusKind::State, L"Making Corrections..."});
        // Two records per entry of the track array are left out of the number shown. With 108
        // records and 3 entries the panes read "Clicks: 102" and "Tracks: 2".
        views->Notify(change::StatusText{change::StatusKind::Clicks,
                                         Format(L"Clicks: %d", clicks.GetCount() - 2 * tracks)});
        views->Notify(change::StatusText{change::StatusKind::Tracks, Format(L"Tracks: %d", tracks - 1)});
    }
    if (progress) {
        progress->SetRange(0, clicks.GetCount() - 1);
        progress->SetPositionFormat(L"Processing Click Number %u");
    }
    if (main) {
        // The aborted state is set before the first repair and replaced only at the end of a
        // complete run. A cancel or a failed repair thus leaves it standing without any further
        // step.
        c_.setProcessingState(StateProcessingAborted);
        if (c_.selection.GetCurrentIndex() != 0)
            c_.selectClick(c_.selection.GetCurrentIndex());
    }
    // The declined indices mean something only together with the array they were taken from, so
    // its address is kept beside them. collecting_ is on for this one call: the passes that an
    // undo or an edit runs later must not add to the list.
    declined_.clear();
    declinedArray_ = &clicks;
    collecting_ = true;
    bool completed = ApplyInRankPasses(clicks, std::move(indices), progress);
    collecting_ = false;
    // Corrections that never reached the audio must not count as applied.
    if (failures_ > 0) {
        ReportReaderError(progress);
        completed = false;
    }
    if (progress) {
        // The repairs go in rank order, not along the range: the bar shows their end as such.
        if (completed)
            (void)progress->SetPosition(progress->GetRangeMaximum());
        progress->NextTask();
    }
    if (main && completed)
        c_.setProcessingState(StateReadyToSave);
    return completed;
}

// Must follow ApplyCorrections before records are inserted, removed or moved, because the declined
// indices are used as they were noted. The list is emptied here, so a second call returns 0.
int CorrectionEditor::DropDeclined(ClickArray &clicks) {
    if (declinedArray_ != &clicks || declined_.empty()) {
        declined_.clear();
        return 0;
    }
    const bool main = &clicks == &c_.clicks;
    // The indices were noted in rank order, so they are turned into one flag per record; the array
    // can then be closed up in a single pass from front to back.
    std::vector<char> drop(size_t(clicks.GetCount()), 0);
    for (const int index : declined_)
        if (index >= 1 && index <= clicks.GetCount() - 2)
            drop[size_t(index)] = 1;
    declined_.clear();
    int kept = 0, dropped = 0;
    // Kept records slide down over the dropped ones. Of five records with number 2 dropped, 3
    // moves to 2 and 4 to 3, and the size becomes 4. The two bounding records are never flagged
    // and so stay at the ends.
    for (int i = 0; i < clicks.GetCount(); ++i) {
        if (drop[size_t(i)]) {
            // Counted when it was found, in the main array or the re-scan's.
            CountRemoved(clicks[i]);
            ++dropped;
            continue;
        }
        if (kept != i)
            clicks[kept] = clicks[i];
        ++kept;
    }
    clicks.SetSize(kept);
    if (main && dropped > 0) {
        // The indices behind a dropped record have shifted, so the current record is reset before
        // the list is filled again.
        c_.selection.SetCurrentRecord(0);
        FillCorrectionList();
        if (DocumentViews *views = c_.views())
            views->Notify(
                change::StatusText{change::StatusKind::Clicks,
                                   Format(L"Clicks: %d", clicks.GetCount() - 2 * c_.tracks.GetCount())});
    }
    return dropped;
}

void CorrectionEditor::RepairRange(int64_t start, int64_t end, Progress *progress) {
    ClickArray &clicks = c_.clicks;
    // Records closer than e to either end of the range are not repaired here.
    const int64_t e = 4 * int64_t(engine_.GetTransformSize()) - engine_.GetMargin();
    if (progress)
        progress->SetRange(start + e, end - e);
    for (int i = clicks.FindPosition(start + e); i <= clicks.GetCount() - 2; ++i) {
        const Click &click = clicks[i];
        if (click.position > end - e)
            break;
        if (!IsRepairable(click))
            continue;
        if (progress)
            progress->SetPosition(click.position);
        // The position alone does not settle it: a wide record may sit before end - e and still
        // reach past it, and is then passed over.
        if (click.GetExtentEnd() < end - e)
            engine_.Repair(click);
    }
}

// Takes the repair out of the audio but leaves the record in the array; RemoveClick removes it
// afterwards.
bool CorrectionEditor::UndoCorrection(int index) {
    ClickArray &clicks = c_.clicks;
    if (index < 1 || index > clicks.GetCount() - 2 || clicks[index].IsTrackMarker())
        return false;
    // A marker never changed the audio, filtered or not.
    if (!IsRepairable(clicks[index]))
        return true;
    if (RefuseWhileFiltered())
        return false;
    int first = 0, last = 0;
    int64_t start = 0, end = 0;
    GetGroupSpan(clicks, index, first, last, start, end);
    // Checked before any sample is touched, so a refusal changes nothing. A span of exactly
    // MaxGroupSpan is still accepted.
    if (end - start > MaxGroupSpan) {
        ShowMessageBox(L"Unable to remove correction", MB_OK);
        return false;
    }
    if (!RestoreSpan(start, end))
        return false;
    // The restore wiped out the repairs of the whole group. Undoing 5 in a group of 4, 5 and 6
    // brings back the originals under all three, then repairs 4 and 6 again.
    std::vector<int> others;
    for (int i = first; i <= last; ++i)
        if (i != index)
            others.push_back(i);
    // Without a progress nothing can stop the passes.
    (void)ApplyInRankPasses(clicks, std::move(others), nullptr);
    return true;
}

// Swaps the record past its neighbours one at a time, without crossing the first or last record of
// the array. Equal positions are not swapped, so a record stops beside one at the same position.
int CorrectionEditor::KeepInOrder(int index) {
    ClickArray &clicks = c_.clicks;
    const int from = index;
    while (index > 1 && clicks[index - 1].position > clicks[index].position) {
        std::swap(clicks[index - 1], clicks[index]);
        --index;
    }
    while (index < clicks.GetCount() - 2 && clicks[index + 1].position < clicks[index].position) {
        std::swap(clicks[index + 1], clicks[index]);
        ++index;
    }
    // The current record keeps pointing at the same record.
    int current = c_.selection.GetCurrentIndex();
    // Three cases: the current record is the one that moved, or it was passed by a move towards
    // the end, or by one towards the start. When record 3 moves to 6, the former 4, 5 and 6 each
    // go down by one, so a current index of 5 becomes 4.
    if (current == from)
        current = index;
    else if (index > from && current > from && current <= index)
        --current;
    else if (index < from && current >= index && current < from)
        ++current;
    c_.selection.SetCurrentRecord(current);
    return index;
}

bool CorrectionEditor::EditCorrection(int index, int32_t width, int64_t position) {
    ClickArray &clicks = c_.clicks;
    if (index < 1 || index > clicks.GetCount() - 2)
        return false;
    const Click old = clicks[index];
    // The views find the row by the key it had before the edit, so the key is taken before width
    // or position change.
    const int64_t oldKey = Selection::GetListKey(old);
    // A negative width moves the record alone: no samples are restored or repaired, which is why
    // this branch comes before the filter check.
    if (width < 0) {
        clicks[index].position = position;
        index = KeepInOrder(index);
        if (DocumentViews *views = c_.views())
            views->Notify(change::CorrectionRowUpdated{oldKey, index});
        return true;
    }
    if (RefuseWhileFiltered())
        return false;
    // The old group is measured while the record still has its old extent. Afterwards its former
    // neighbours could no longer be found from it.
    int oldFirst = 0, oldLast = 0;
    int64_t start = 0, end = 0;
    GetGroupSpan(clicks, index, oldFirst, oldLast, start, end);
    const int oldIndex = index;
    clicks[index].width = ClickInterpolator::ClampWidth(width);
    if (position > 0) {
        // std::clamp requires its upper bound not to lie below the lower one. Taking the larger of
        // the two ends keeps that true when clickableEnd is less than clickableStart.
        clicks[index].position = std::clamp(position, c_.recording.clickableStart,
                                            std::max(c_.recording.clickableStart, c_.recording.clickableEnd));
        // A record moved past its neighbours goes to its place: every search relies on the order.
        index = KeepInOrder(index);
    }
    int newFirst = 0, newLast = 0;
    int64_t newStart = 0, newEnd = 0;
    GetGroupSpan(clicks, index, newFirst, newLast, newStart, newEnd);
    // The restored span covers the old and the new group and what lies between. A lone record with
    // extent 1000 to 1100 moved to 5000 to 5100 restores 1000 to 5100, which is what the limit is
    // tested against.
    start = std::min(start, newStart);
    end = std::max(end, newEnd);
    if (end - start > MaxGroupSpan) {
        // Only the record has changed so far, not the audio, so putting back its width, position
        // and place undoes the whole edit.
        clicks[index].width = old.width;
        clicks[index].position = old.position;
        if (index != oldIndex)
            KeepInOrder(index);
        if (DocumentViews *views = c_.views())
            views->StopPlayback();
        ShowMessageBox(L"Unable to perform edit", MB_OK);
        return false;
    }
    if (!RestoreSpan(start, end))
        return false;
    Click &click = clicks[index];
    // Both the old and the new group lay under the restored span: all their members are applied again.
    const int first = std::min(oldFirst, newFirst);
    const int last = std::max(oldLast, newLast);
    if (last > first) {
        // A rank of -1 means none given yet. The record gets one more than the highest rank among
        // the other members and is thus repaired last: beside ranks 1 and 3 it becomes 4. A record
        // on its own gets 1.
        if (click.rank == -1) {
            int highest = 0;
            for (int i = first; i <= last; ++i)
                if (i != index)
                    highest = std::max(highest, clicks[i].rank);
            click.rank = highest + 1;
        }
    } else if (click.rank == -1) {
        click.rank = 1;
    }
    std::vector<int> members;
    for (int i = first; i <= last; ++i)
        members.push_back(i);
    // Without a progress nothing can stop the passes.
    (void)ApplyInRankPasses(clicks, std::move(members), nullptr);
    if (DocumentViews *views = c_.views())
        views->Notify(change::CorrectionRowUpdated{oldKey, index});
    c_.markModified();
    return true;
}

void CorrectionEditor::CountRemoved(const Click &click) {
    std::vector<int> &counts = c_.recording.clickCounts;
    // Integer division picks the block: with a block size of 1000, position 2500 falls into block
    // 2. A position outside the table is ignored, and a count already at zero is left there, so no
    // count turns negative.
    const int64_t block = click.position / c_.recording.clickCountBlockSize;
    if (block >= 0 && block < int64_t(counts.size()) && counts[size_t(block)] > 0)
        --counts[size_t(block)];
}

bool CorrectionEditor::RemoveClick(int index) {
    ClickArray &clicks = c_.clicks;
    if (index < 1 || index > clicks.GetCount() - 2)
        return false;
    // A copy, because the key, the type and the position are still needed while the record is
    // being taken out. The undo comes before RemoveAt, since it finds the group through the
    // record's index.
    const Click click = clicks[index];
    // Track boundaries and cut markers belong to the tracks and the cuts, not to the corrections.
    if (click.width < 0 || click.type == ClickTypeExcludeBlock)
        return false;
    // A failed undo would make the repair permanent and invisible: the record stays.
    if (click.type != ClickTypeTemp && !UndoCorrection(index))
        return false;
    CountRemoved(click);
    if (DocumentViews *views = c_.views())
        views->Notify(change::CorrectionRowsRemoved{{Selection::GetListKey(click)}});
    c_.selection.SetCurrentRecord(0);
    clicks.RemoveAt(index);
    // A temporary marker comes and goes with the cursor: it never changed the document.
    if (click.type != ClickTypeTemp)
        c_.markModified();
    return true;
}

bool CorrectionEditor::RestoreOriginal(int64_t length, Progress *progress) {
    InputFileReader &reader = c_.reader;
    // Restoring is what a cancel falls back on: it is not itself cancelled.
    const int confirm = progress ? progress->SetConfirmCancel(0) : 0;
    const int64_t start = reader.GetDataStart();
    // A length beyond the data is cut to what there is. When no bytes are left to copy, that
    // counts as success.
    const int64_t bytes = length == 0xFFFFFFFF
                              ? reader.GetDataEnd() - start
                              : std::min(reader.CountToBytes(length), reader.GetDataEnd() - start);
    const bool ok = bytes <= 0 || reader.CopyOriginalToWork(start, bytes) != 0;
    c_.filterState.Applied() = AppliedFilters();
    if (progress) {
        progress->SetConfirmCancel(confirm);
        progress->NextTask();
    }
    return ok;
}

bool CorrectionEditor::IsListTooLong() {
    const DocumentViews *views = c_.views();
    const ClickArray &clicks = c_.clicks;
    const int threshold = views ? views->GetListThreshold() : -1;
    // At a threshold of -1, also used when there are no views, the types are not looked at and the
    // array's size decides. Otherwise only records above the threshold count: at 2, types from 3
    // up.
    if (threshold == -1)
        return clicks.GetCount() - 1 > c_.listLimit();
    int shown = 0;
    for (int i = 1; i <= clicks.GetCount() - 2; ++i)
        if (clicks[i].type > threshold)
            ++shown;
    return shown > c_.listLimit();
}

void CorrectionEditor::FillCorrectionList() {
    DocumentViews *views = c_.views();
    if (!views)
        return;
    // The list's value for "corrections above the magnitude".
    constexpr int ListSelectionAboveMagnitude = 1165;
    // -2 lies below the -1 that stands for no threshold, so the first round always gets past the
    // test for progress. Still being -2 after the loop, it also tells that nothing was raised and
    // no message is due.
    int raisedFrom = -2;
    while (IsListTooLong()) {
        const int threshold = views->GetListThreshold();
        // A list that does not take the new threshold would never come to fit.
        if (threshold <= raisedFrom)
            break;
        raisedFrom = threshold;
        views->SetListFilter(threshold + 2, ListSelectionAboveMagnitude);
    }
    ClickArray &clicks = c_.clicks;
    views->Notify(change::CorrectionListReset{clicks.GetCount()});
    // The list is drawn once, when every record has been offered.
    views->Notify(change::CorrectionListUpdating{true, clicks.GetCount()});
    for (int i = 1; i <= clicks.GetCount() - 2; ++i)
        views->Notify(change::CorrectionOffered{i});
    views->Notify(change::CorrectionListUpdating{false, 0});
    // The list was emptied and built anew, so the block or the current record is selected again.
    if (c_.selection.HasBlock())
        c_.setBlock(c_.selection.GetBlockStart(), c_.selection.GetBlockEnd());
    else
        c_.selectClick(c_.selection.GetCurrentIndex());
    if (raisedFrom != -2)
        ShowMessageBox(
            Format(L"Only corrections greater than Maginitude %d will be shown in the Correction List",
                   raisedFrom + 1),
            MB_OK);
}

bool CorrectionEditor::RemoveCurrentClick() {
    return RemoveClick(c_.selection.GetCurrentIndex());
}

bool CorrectionEditor::RemoveCorrectionsInBlock(int first, int last, bool keepCuts, bool keepUser,
                                                Progress *progress) {
    ClickArray &clicks = c_.clicks;
    first = std::max(first, 1);
    last = std::min(last, clicks.GetCount() - 2);
    if (last < first)
        return true;
    DocumentViews *views = c_.views();
    if (views)
        views->BeginWaitCursor();
    // The span must be known before records are removed, as the restore and the cues below both
    // use it.
    int64_t start = clicks[first].GetExtentStart();
    int64_t end = clicks[first].GetExtentEnd();
    for (int i = first; i <= last; ++i) {
        start = std::min(start, clicks[i].GetExtentStart());
        end = std::max(end, clicks[i].GetExtentEnd());
    }

    bool restored = true;
    // Chooses between restoring each extent and restoring the whole stretch. The + 1 keeps the
    // divisor above zero for short spans. A hundred records over 300000 positions give 99 / 2 = 49
    // and the stretch is restored whole; eleven over 1000000 give 10 / 4 = 2 and go one at a time.
    const int64_t perPiece = (last - first) / ((end - start) / RestorePiece + 1);
    if (perPiece < SparseRecords) {
        if (progress)
            progress->SetRange(first, last);
        for (int i = first; i <= last && restored; ++i) {
            const Click &click = clicks[i];
            if (progress)
                progress->SetPosition(i);
            // The end is the extent's start mirrored about the position: a record at 1000 whose
            // extent starts at 990 is restored from 990 to 1010.
            if (IsRepairable(click))
                restored =
                    RestoreSpan(click.GetExtentStart(),
                                click.GetExtentStart() + 2 * (click.position - click.GetExtentStart()));
        }
    } else {
        if (progress)
            progress->SetRange(start, end);
        for (int64_t piece = start; piece <= end && restored; piece += RestorePiece) {
            if (progress)
                progress->SetPosition(piece);
            restored = RestoreSpan(piece, std::min(piece + RestorePiece - 4, end));
        }
    }
    if (!restored) {
        // Dropping the records would leave their repairs in the audio unseen: they stay, and what was
        // restored before the failure is repaired again.
        const std::wstring text = c_.reader.GetErrorText();
        std::vector<int> all;
        for (int i = first; i <= last; ++i)
            all.push_back(i);
        // Without a progress nothing can stop the passes.
        (void)ApplyInRankPasses(clicks, std::move(all), nullptr);
        // The repairs above use the same reader and may set an error of their own, so the text
        // saved before them is put back before it is reported.
        c_.reader.SetError(L"%s", text);
        ReportReaderError(progress);
        if (views)
            views->EndWaitCursor();
        return false;
    }
    // Every span is back: the bar ends where the last piece or record fell short of.
    if (progress)
        (void)progress->SetPosition(progress->GetRangeMaximum());

    // Copies and keys are gathered first, since the records are gone after RemoveAt.
    std::vector<Click> kept;
    std::vector<int64_t> keys;
    for (int i = first; i <= last; ++i) {
        const Click &click = clicks[i];
        const bool keep = click.IsTrackMarker() || (keepCuts && click.type == ClickTypeExcludeBlock) ||
                          (keepUser && click.type == ClickTypeUser);
        if (keep) {
            kept.push_back(click);
        } else {
            CountRemoved(click);
            keys.push_back(Selection::GetListKey(click));
        }
    }
    if (views)
        views->Notify(change::CorrectionRowsRemoved{std::move(keys)});

    c_.selection.SetCurrentRecord(0);
    // The whole run is removed and the kept records go back in from first on, in their old order:
    // with first at 5, two kept records land at 5 and 6.
    clicks.RemoveAt(first, last - first + 1);
    for (size_t k = 0; k < kept.size(); ++k)
        clicks.InsertAt(first + int(k), kept[k]);
    // The restore may have taken the repair of a kept user correction out of the audio as well, so
    // it is made again.
    for (size_t k = 0; k < kept.size(); ++k)
        if (IsRepairable(kept[k]))
            engine_.Repair(kept[k]);

    for (uint32_t cue : c_.cuePositions) {
        if (int64_t(cue) <= start || int64_t(cue) >= end)
            continue;
        // The index is looked up anew for each cue, because every insertion shifts the records
        // behind it.
        const int at = clicks.FindPosition(cue);
        clicks.InsertAt(at, Click(cue, 0, ClickTypeCue));
        if (views)
            views->Notify(change::CorrectionRowInserted{at});
    }
    c_.markModified();
    if (views)
        views->EndWaitCursor();
    return true;
}
