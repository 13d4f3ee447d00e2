// The selection's own state and the choices that need nothing else of the document.
#include "document/Selection.h"

#include "document/DocumentViews.h"
#include "document/PublishedFormat.h"
#include "settings/ViewOptions.h"

#include <algorithm>

namespace {

// Negative widths are track markers, and the odd ones are ends: -3 is the end of track 1, -2 its
// start.
bool IsEndMarker(const Click &click) {
    return click.width < 0 && (click.width & 1) != 0;
}

} // namespace

// Turns an address into an index, because only the index survives a change of the array. The free
// cursor record lies outside the array and becomes -1; null or a foreign address becomes 0, no
// record.
Selection::CurrentRecord &Selection::CurrentRecord::operator=(Click *record) {
    int index = 0;
    if (record == &s_.freeCursor_)
        index = -1;
    else if (record && !s_.c_.clicks.IsEmpty()) {
        const Click *first = &s_.c_.clicks[0];
        if (record >= first && record < first + s_.c_.clicks.GetCount())
            index = static_cast<int>(record - first);
    }
    s_.SetCurrentRecord(index);
    return *this;
}

void Selection::Reset() {
    currentIndex_ = 0;
    DropBlock();
}

// Index 0 gives the array's first record here, whereas the current record treats 0 as none.
Click *Selection::GetClick(int index) {
    if (index == -1)
        return &freeCursor_;
    if (index < 0 || index > c_.clicks.GetCount() - 1)
        return nullptr;
    return &c_.clicks[index];
}

// The index test leaves out the free cursor record, whatever its type.
bool Selection::IsTempMarkerCurrent() const {
    return currentIndex_ >= 1 && current_ && current_->type == ClickTypeTemp;
}

void Selection::NotifyChanged() {
    if (updateDepth_ > 0) {
        changePending_ = true;
        return;
    }
    // Cleared before the views are told, so an update they open and close in answer does not send
    // the same change again.
    changePending_ = false;
    if (DocumentViews *views = c_.views())
        views->Notify(change::SelectionMoved{});
}

// Each BeginUpdate needs its EndUpdate. With two nested updates, the inner end lowers the depth to
// 1 and returns; the outer one reaches 0 and tells the views, if a change was noted meanwhile.
void Selection::EndUpdate() {
    if (--updateDepth_ > 0 || !changePending_)
        return;
    NotifyChanged();
}

const Click *Selection::GetFadeEditorRecord() const {
    return current_ && currentIndex_ >= 1 && current_->IsTrackMarker() ? current_.get() : nullptr;
}

void Selection::ZoomToBlock(int64_t start, int64_t end) {
    DocumentViews *views = c_.views();
    if (!views)
        return;
    const int64_t c = views->GetClientWidth() / 50;
    const bool wave = IsWaveDisplaySelected();
    int scale;
    if (views->IsNoiseProfileMode()) {
        scale = wave ? 11 : 3;
    } else if (wave) {
        // Looks for the first step, from index 2, whose span exceeds the block and takes the scale
        // below it. The result stays between 1 and 19, and an empty block gives 1.
        const auto &steps = published_format::GetWaveZoomSteps();
        int i = 2;
        while (i < 20 && end - start >= c * steps[size_t(i)])
            ++i;
        scale = i - 1;
    } else {
        const auto &steps = published_format::GetTrackZoomSteps();
        // The same search over the track view's own steps, with results from 1 to 6.
        int i = 2;
        while (i < 7 && end - start >= c * steps[size_t(i)])
            ++i;
        scale = i - 1;
    }
    views->SetHorizontalScale(scale);
}

int Selection::FindTrackMarker(int start, int step) const {
    const int count = c_.clicks.GetCount();
    // Two records are just the array's ends, with no marker between them, and a step of 0 would
    // never leave the loop.
    if (count < 3 || step == 0)
        return 0;
    int i = std::clamp(start, 0, count - 1);
    for (; i > 0 && i < count - 1 && c_.clicks[i].position != 0; i += step) {
        const Click &click = c_.clicks[i];
        if (!click.IsTrackMarker())
            continue;
        // Without gaps, the start markers after track 1 are passed over, so a join is visited
        // once, at the end marker of the track before it.
        if (!c_.gapless() || IsEndMarker(click) || click.width == -2 || click.width == -3)
            break;
    }
    if (i <= 0 || i >= count - 1 || !c_.clicks[i].IsTrackMarker())
        return 0;
    // An end marker at the current record's own position would be no move at all.
    if (current_ && current_->position == c_.clicks[i].position && IsEndMarker(c_.clicks[i]))
        return 0;
    return i;
}

int Selection::FindNextTrackMarker() const {
    const int from = currentIndex_ == -1 ? c_.clicks.FindPosition(freeCursor_.position) : currentIndex_ + 1;
    return FindTrackMarker(from, +1);
}

int Selection::FindPreviousTrackMarker() const {
    const int count = c_.clicks.GetCount();
    if (count < 3)
        return 0;
    // With no current record this gives -1, which the clamp turns into 0, so the loop does not run
    // and the answer is none.
    int i = currentIndex_ == -1 ? c_.clicks.FindPosition(freeCursor_.position) : currentIndex_ - 1;
    i = std::clamp(i, 0, count - 1);
    for (; i > 0 && i < count - 1 && c_.clicks[i].position != 0; --i) {
        const Click &click = c_.clicks[i];
        if (!click.IsTrackMarker())
            continue;
        if (!c_.gapless() || IsEndMarker(click) || click.width == -2)
            break;
    }
    if (i <= 0 || i >= count - 1 || !c_.clicks[i].IsTrackMarker())
        return 0;
    // From the free cursor the walk may begin on a record beyond it, and such a marker does not
    // count as a previous one.
    if (current_ && c_.clicks[i].position > current_->position)
        return 0;
    return i;
}

bool Selection::IsWaveDisplaySelected() const {
    const DocumentViews *views = c_.views();
    return views ? views->IsWaveDisplaySelected() : waveDisplay_;
}

void Selection::SetWaveDisplay(bool wave) {
    // Has to be asked first: without views the answer comes from waveDisplay_, which the next
    // statement overwrites.
    const bool changed = wave != IsWaveDisplaySelected();
    waveDisplay_ = wave;
    DocumentViews *views = c_.views();
    if (!views)
        return;
    views->SetWaveDisplay(wave);
    const ViewOptions &view = c_.viewOptions();
    const int scale = wave ? view.WaveScale : view.TrackScale;
    // The scale is sent after a switch even if its number is the same, since each display has its
    // own zoom steps.
    if (changed || scale != views->GetHorizontalScale())
        views->SetHorizontalScale(scale);
}
