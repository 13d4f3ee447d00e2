// Selection, cursor and navigation: which record is current, the selected block, the track-marker
// walks and the display choice that follows the current record.
#include "document/CPellar3Doc.h"

#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "document/PublishedFormat.h"
#include "settings/ViewOptions.h"

#include <algorithm>

namespace {

bool IsEndMarker(const Click &click) {
    return click.width < 0 && (click.width & 1) != 0;
}

} // namespace

void CPellar3Doc::NotifySelectionChanged() {
    if (selectionUpdateDepth_ > 0) {
        selectionChangePending_ = true;
        return;
    }
    selectionChangePending_ = false;
    if (views_)
        views_->SelectionChanged();
}

void CPellar3Doc::EndSelectionUpdate() {
    if (--selectionUpdateDepth_ > 0 || !selectionChangePending_)
        return;
    NotifySelectionChanged();
}

const Click *CPellar3Doc::GetFadeEditorRecord() const {
    return currentClick_ && currentIndex_ >= 1 && currentClick_->IsTrackMarker() ? currentClick_.get()
                                                                                 : nullptr;
}

int64_t CPellar3Doc::GoToClick(int index) {
    SelectClick(index);
    if (!currentClick_)
        return 0;
    const int64_t key = GetListKey(*currentClick_);
    if (views_)
        views_->ScrollCorrectionListTo(key);
    return start_ + ((ListKeyPosition(key) - start_) / 4) * 4;
}

void CPellar3Doc::MoveCursor(int64_t position) {
    if (position < 0 || position > end_)
        return;
    if (position < clickableStart_ || position > clickableEnd_ || HasBlock() || scrolling_) {
        freeCursor_.position = position;
        freeCursor_.type = ClickTypeMarker;
        SelectClick(-1);
        return;
    }
    BeginSelectionUpdate();
    if (IsTempMarkerCurrent())
        RemoveCurrentClick();
    const int index = clicks_.FindPosition(position);
    if (index >= 1 && index + 1 < clicks_.GetCount() && clicks_[index].position == position)
        SelectClick(index);
    else
        InsertMarker(position);
    EndSelectionUpdate();
}

void CPellar3Doc::SetBlockRange(int64_t start, int64_t end) {
    SetBlock(start, end);
    if (views_)
        views_->UpdateAllViews();
}

void CPellar3Doc::ClearBlock() {
    SetBlock(10, 10);
    if (views_)
        views_->UpdateAllViews();
}

void CPellar3Doc::SetBlockAndZoom(int64_t start, int64_t end) {
    if (views_ && (views_->IsPlaying() || views_->IsAdjusting()))
        return;
    BeginSelectionUpdate();
    if (IsTempMarkerCurrent())
        RemoveCurrentClick();
    freeCursor_.position = (start / 8 + end / 8) * 4 + alignmentOffset_;
    freeCursor_.type = ClickTypeMarker;
    SelectClick(-1);
    SetBlock(start, end);
    EndSelectionUpdate();
    ZoomToBlock(start, end);
}

void CPellar3Doc::ZoomToBlock(int64_t start, int64_t end) {
    if (!views_)
        return;
    const int64_t c = views_->GetClientWidth() / 50;
    const bool wave = IsWaveDisplaySelected();
    int scale;
    if (views_->IsNoiseProfileMode()) {
        scale = wave ? 11 : 3;
    } else if (wave) {
        const auto &steps = published_format::GetWaveZoomSteps();
        int i = 2;
        while (i < 20 && end - start >= c * steps[size_t(i)])
            ++i;
        scale = i - 1;
    } else {
        const auto &steps = published_format::GetTrackZoomSteps();
        int i = 2;
        while (i < 7 && end - start >= c * steps[size_t(i)])
            ++i;
        scale = i - 1;
    }
    views_->SetHorizontalScale(scale);
}

int CPellar3Doc::FindTrackMarker(int start, int step) {
    const int count = clicks_.GetCount();
    if (count < 3 || step == 0)
        return 0;
    int i = std::clamp(start, 0, count - 1);
    for (; i > 0 && i < count - 1 && clicks_[i].position != 0; i += step) {
        const Click &click = clicks_[i];
        if (!click.IsTrackMarker())
            continue;
        if (!gapless_ || IsEndMarker(click) || click.width == -2 || click.width == -3)
            break;
    }
    if (i <= 0 || i >= count - 1 || !clicks_[i].IsTrackMarker())
        return 0;
    if (currentClick_ && currentClick_->position == clicks_[i].position && IsEndMarker(clicks_[i]))
        return 0;
    return i;
}

int CPellar3Doc::FindNextTrackMarker() {
    const int from = currentIndex_ == -1 ? clicks_.FindPosition(freeCursor_.position) : currentIndex_ + 1;
    return FindTrackMarker(from, +1);
}

int CPellar3Doc::FindPreviousTrackMarker() {
    const int count = clicks_.GetCount();
    if (count < 3)
        return 0;
    int i = currentIndex_ == -1 ? clicks_.FindPosition(freeCursor_.position) : currentIndex_ - 1;
    i = std::clamp(i, 0, count - 1);
    for (; i > 0 && i < count - 1 && clicks_[i].position != 0; --i) {
        const Click &click = clicks_[i];
        if (!click.IsTrackMarker())
            continue;
        if (!gapless_ || IsEndMarker(click) || click.width == -2)
            break;
    }
    if (i <= 0 || i >= count - 1 || !clicks_[i].IsTrackMarker())
        return 0;
    if (currentClick_ && clicks_[i].position > currentClick_->position)
        return 0;
    return i;
}

void CPellar3Doc::SetScrolling(bool scrolling) {
    scrolling_ = scrolling;
    if (!scrolling && currentIndex_ == -1)
        MoveCursor(freeCursor_.position);
}

bool CPellar3Doc::IsWaveDisplaySelected() const {
    return views_ ? views_->IsWaveDisplaySelected() : waveDisplay_;
}

void CPellar3Doc::SetWaveDisplay(bool wave) {
    const bool changed = wave != IsWaveDisplaySelected();
    waveDisplay_ = wave;
    if (!views_)
        return;
    views_->SetWaveDisplay(wave);
    const ViewOptions &view = settings_.GetViewOptions();
    const int scale = wave ? view.WaveScale : view.TrackScale;
    if (changed || scale != views_->GetHorizontalScale())
        views_->SetHorizontalScale(scale);
}

void CPellar3Doc::SwitchDisplayForMarker() {
    if (!GetFadeEditorRecord())
        return;
    if (autoSwitchToTrackView_)
        SetWaveDisplay(false);
    ViewOptions &view = settings_.GetViewOptions();
    if (IsWaveDisplaySelected())
        view.WaveScale = 13;
    else
        view.TrackScale = 4;
}
