// What the waveform view tells the lower view: the spectrogram's columns that hold data and where the
// play cursor is.
#include "app/CMainFrame.h"
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "document/CPellar3Doc.h"

namespace {
CPellar3View *LowerView() {
    CMainFrame *frame = CMainFrame::Get();
    return frame ? frame->GetLowerView() : nullptr;
}
} // namespace

void CClickView::UpdateOverviewRange() {
    CPellar3View *lower = LowerView();
    if (!lower || !DocumentAlive() || !CurrentRecord())
        return;
    int left = 0, right = 0;
    GetGeometry().DataColumns(DataStartDisplay(), DataEndDisplay(), left, right);
    lower->SetDataRange(left, right);
}

void CClickView::FollowPlayCursor(int64_t position) {
    CPellar3View *lower = LowerView();
    if (!lower || !DocumentAlive())
        return;
    // While playing only the line moves; the span box follows the current record again at the end.
    lower->SetCursorPosition(position, !IsPlaying());
}
