// The document's side of applying, removing and undoing corrections, the selection they keep, and the
// Block menu's "Remove Corrections".
#include "document/CPellar3Doc.h"

#include "document/DocumentViews.h"
#include "foundation/Prompt.h"

#include <algorithm>

bool CPellar3Doc::AreFiltersApplied() const {
    const AppliedFilters &f = appliedFilters_;
    return filtered_ || f.rumble || f.hissPasses != 0 || f.hum || f.treble != 0 ||
           !f.graphicProfileName.empty();
}

bool CPellar3Doc::ApplyCorrections(ClickArray &clicks, Progress *progress) {
    const bool completed = editor_.ApplyCorrections(clicks, progress);
    cancelMark_ = editor_.GetCancelMark();
    return completed;
}

int CPellar3Doc::DropDeclinedCorrections(ClickArray &clicks) {
    return editor_.DropDeclined(clicks);
}

void CPellar3Doc::RepairRange(int64_t start, int64_t end, Progress *progress) {
    editor_.RepairRange(start, end, progress);
}

bool CPellar3Doc::UndoCorrection(int index) {
    return editor_.UndoCorrection(index);
}

bool CPellar3Doc::EditCorrection(int index, int32_t width, int64_t position) {
    return editor_.EditCorrection(index, width, position);
}

bool CPellar3Doc::RemoveCurrentClick() {
    return editor_.RemoveCurrentClick();
}

void CPellar3Doc::RemoveCorrectionsInBlock(bool keepCuts, bool keepUser, Progress *progress) {
    if (blockLast_ < blockFirst_)
        return;
    editor_.RemoveCorrectionsInBlock(blockFirst_, blockLast_, keepCuts, keepUser, progress);
    scratchClicks_.RemoveAll();
    SetBlock(blockStart_, blockEnd_);
}

bool CPellar3Doc::RestoreOriginal(int64_t length, Progress *progress) {
    return editor_.RestoreOriginal(length, progress);
}

bool CPellar3Doc::RemoveCuePosition(int64_t position) {
    const auto it = std::find(cuePositions_.begin(), cuePositions_.end(), static_cast<uint32_t>(position));
    if (it == cuePositions_.end())
        return false;
    cuePositions_.erase(it);
    return true;
}

void CPellar3Doc::FillCorrectionList() {
    editor_.FillCorrectionList();
}

bool CPellar3Doc::IsListTooLong() {
    return editor_.IsListTooLong();
}

int CPellar3Doc::CountCorrectionsBetween(int64_t a, int64_t b) {
    const int64_t from = SplicedToFilePosition(a);
    const int64_t to = SplicedToFilePosition(b);
    int count = clicks_.FindPosition(to) - clicks_.FindPosition(from);
    // The records under a cut are not on the spliced timeline.
    for (const ExcludeBlock &block : excludeBlocks_) {
        if (block.start <= from || block.start >= to)
            continue;
        const int first = std::max(clicks_.FindPosition(block.start - block.splice), 1);
        const int last = std::min(clicks_.FindPosition(block.end + block.splice) - 1, clicks_.GetCount() - 2);
        if (last >= first)
            count -= last - first + 1;
    }
    return count;
}

void CPellar3Doc::OnRemoveCorrections() {
    if (!HasBlock())
        return;
    if (ShowMessageBox(L"All corrections in the block will be permanently removed and \nthe original "
                       L"waveform restored.\nReally Remove?",
                       MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    if (views_)
        views_->SetClickViewBusy(true);
    RemoveCorrectionsInBlock(true, true, nullptr);
    if (views_) {
        views_->SetClickViewBusy(false);
        views_->UpdateAllViews();
    }
}

void CPellar3Doc::OnDelete() {
    if (HasBlock() && !AreFiltersApplied()) {
        OnRemoveCorrections();
        return;
    }
    // The view asks first and knows adjust mode, playback, splices and cues.
    if (views_)
        views_->DeleteCurrent();
}

Click *CPellar3Doc::GetClick(int index) {
    if (index == -1)
        return &freeCursor_;
    if (index < 0 || index > clicks_.GetCount() - 1)
        return nullptr;
    return &clicks_[index];
}

bool CPellar3Doc::IsTempMarkerCurrent() const {
    return currentIndex_ >= 1 && currentClick_ && currentClick_->type == ClickTypeTemp;
}

int64_t CPellar3Doc::SelectClick(int index) {
    BeginSelectionUpdate();
    // The record being adjusted stays current.
    if (views_ && views_->IsAdjusting())
        index = currentIndex_;
    // The temporary marker lives only while it is current.
    if (IsTempMarkerCurrent() && index != currentIndex_) {
        const int marker = currentIndex_;
        if (RemoveCurrentClick() && index > marker)
            --index;
    }
    if (index == -1) {
        SetCurrentRecord(-1);
    } else {
        SetBlock(0, 0);
        const int last = clicks_.GetCount() - 2;
        if (last < 1) {
            SetCurrentRecord(0);
        } else {
            index = std::clamp(index, 1, last);
            while (index < last && clicks_[index].type < ClickTypeExcludeBlock)
                ++index;
            SetCurrentRecord(index);
            if (currentClick_->type == ClickTypePreset)
                currentClick_->type = ClickTypeTemp;
        }
    }
    if (currentClick_) {
        const Click &current = *currentClick_;
        if (autoSwitchToTrackView_ && current.type != ClickTypeExcludeBlock && current.type != ClickTypeTemp)
            SetWaveDisplay(current.width >= 0);
        const int track = current.width < -1 ? current.width / -2 : GetTrackAt(current.position);
        if (currentTrack_ != 0)
            currentTrack_ = track;
        cursorPosition_ = FileToSplicedPosition(current.position);
    }
    NotifySelectionChanged();
    EndSelectionUpdate();
    return currentClick_ ? currentClick_->position : 0;
}

void CPellar3Doc::SetBlock(int64_t start, int64_t end) {
    BeginSelectionUpdate();
    if (start == end) {
        blockStart_ = blockEnd_ = 0;
        blockFirst_ = blockLast_ = 0;
        if (start != 0 && currentClick_)
            SelectClick(currentIndex_);
        NotifySelectionChanged();
        EndSelectionUpdate();
        return;
    }
    blockStart_ = std::max(start, start_);
    blockEnd_ = std::min(end, end_);
    // Inside a block the cursor is the free cursor record, at the current record's place.
    if (currentClick_ && currentIndex_ != -1)
        freeCursor_.position = currentClick_->position;
    freeCursor_.type = ClickTypeMarker;
    SelectClick(-1);
    const int last = clicks_.GetCount() - 2;
    const int firstIndex = std::max(clicks_.FindPosition(blockStart_), 1);
    const int lastIndex = std::min(last, clicks_.FindPosition(blockEnd_) - 1);
    int groupFirst = 0, groupLast = 0;
    blockFirst_ = firstIndex;
    if (firstIndex <= last) {
        editor_.GetGroup(clicks_, firstIndex, groupFirst, groupLast);
        blockFirst_ = groupFirst;
    }
    blockLast_ = lastIndex;
    if (lastIndex >= 1) {
        editor_.GetGroup(clicks_, lastIndex, groupFirst, groupLast);
        blockLast_ = groupLast;
    }
    NotifySelectionChanged();
    EndSelectionUpdate();
}
