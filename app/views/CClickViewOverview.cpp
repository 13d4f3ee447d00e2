// What the waveform view tells the lower view: the spectrogram's columns that hold data and where the
// play cursor is.
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"

void CClickView::UpdateOverviewRange() {
    CPellar3View *lower = host_ ? host_->GetLowerView() : nullptr;
    if (!lower || !DocumentAlive() || !CurrentRecord())
        return;
    int left = 0, right = 0;
    GetGeometry().DataColumns(DataStartDisplay(), DataEndDisplay(), left, right);
    lower->SetDataRange(left, right);
}

void CClickView::FollowPlayCursor(int64_t position) {
    CPellar3View *lower = host_ ? host_->GetLowerView() : nullptr;
    if (!lower || !DocumentAlive())
        return;
    // While playing only the line moves; the span box follows the current record again at the end.
    lower->SetCursorPosition(position, !IsPlaying());
}
