// The main window's scales: the horizontal and vertical scale of the waveform view, the trace
// separation, and the spin buttons and auto-scale switch of the control bar that set them.
#include "app/CMainFrame.h"

#include "app/GuiDocument.h"
#include "app/controls/CFaderButton.h"
#include "app/controls/CQuorvBar.h"
#include "app/frame/CChildFrame.h"
#include "app/views/CClickView.h"
#include "app/views/CPellar3View.h"
#include "document/PublishedFormat.h"
#include "foundation/Format.h"
#include "settings/ViewOptions.h"

#include <algorithm>

#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

// Millivolts a division of the vertical scale's steps.
const int kVerticalTable[7] = {0, 20, 50, 100, 200, 500, 1000};

// Null without a document, so callers test it before they read or save a setting.
ViewOptions *View() {
    GuiDocument *doc = GuiDocument::Get();
    return doc ? &doc->GetAppSettings().options.View : nullptr;
}

} // namespace

// Walks the waveform zoom table until the visible divisions, 50 pixels each, cover more than the
// recording. A view 1000 pixels wide has 20 divisions; with 1,000,000 frames recorded, a step of
// 50,000 frames only equals the length, so the walk goes on to the next. With no frame, or one
// under 50 pixels wide, the product stays 0 and the result is 20.
int CMainFrame::GetHorizontalScaleCap() const {
    const auto &table = published_format::GetWaveZoomSteps();
    const int64_t divisions = waveFrame_ ? waveFrame_->GetViewClientSize().x / 50 : 0;
    // Frames on the screen against frames in the recording (the data end counts 4 units a frame).
    const int64_t endFrames = dataEnd_ / 4;
    int i = 0;
    while (i < 20 && divisions * table[i] <= endFrames)
        ++i;
    return i;
}

void CMainFrame::SetHorizontalScale(int step, bool waveMode) {
    // Set first, because SetHorizontalScaleStep picks its table, limit and saved setting by the
    // mode.
    waveMode_ = waveMode;
    step = std::min(step, GetHorizontalScaleCap());
    bar_->horizontalSpin->SetValue(step);
    SetHorizontalScaleStep(step);
    bar_->wave->SetValue(waveMode);
    bar_->track->SetValue(!waveMode);
}

bool CMainFrame::OnHorizontalSpin(int position, int delta) {
    GuiDocument *gui = GuiDocument::Get();
    if (dataEnd_ == 0 || (gui && gui->IsAdjusting() && !waveMode_))
        return false;
    const int cap = GetHorizontalScaleCap();
    const int n = position + delta;
    // Step 0 is never accepted. With a cap of 12 in wave mode, going up from 12 gives 13 and is
    // refused.
    if (n <= 0 || n > (waveMode_ ? cap : 7))
        return false;
    SetHorizontalScaleStep(n);
    return true;
}

void CMainFrame::SetHorizontalScaleStep(int step) {
    GuiDocument *gui = GuiDocument::Get();
    if (dataEnd_ == 0 || (!waveMode_ && gui && gui->IsAdjusting()))
        return;
    // This bounds the step to the table only; the limit by recording length is applied by
    // SetHorizontalScale and OnHorizontalSpin before they call here.
    step = std::clamp(step, 1, waveMode_ ? 20 : 7);
    horizontalStep_ = step;
    const int r = published_format::GetSampleRate();
    int64_t v;
    wxString unit, value;
    if (waveMode_) {
        v = published_format::GetWaveZoomSteps()[step];
        // The unit follows the size of a division. At 44,100 frames a second, 5,292,000 frames
        // read as 2.0 minutes, 4,410 as 0.1 seconds, and anything below that as a plain frame
        // count, which one decimal of a second could not tell apart.
        if (v >= int64_t(60) * r) {
            unit = L"H Min/Div";
            value = Format(L"%.1f", double(v) / (60.0 * r));
        } else if (v < r / 10) {
            unit = L"H Smp/Div";
            value = Format(L"%d", int(v));
        } else {
            unit = L"H Sec/Div";
            value = Format(L"%.1f", double(v) / r);
        }
        if (gui) {
            gui->GetAppSettings().options.View.WaveScale = step;
            gui->GetAppSettings().options.Save(false);
        }
    } else {
        v = published_format::GetTrackZoomSteps()[step];
        unit = L"H Sec/Div";
        value = Format(L"%.1f", double(v) / r);
        if (gui) {
            gui->GetAppSettings().options.View.TrackScale = step;
            gui->GetAppSettings().options.View.Save(false);
        }
    }
    bar_->horizontalUnit->SetLabel(unit);
    // ChangeValue, unlike SetValue, sends no text event.
    bar_->horizontalValue->ChangeValue(value);
    framesPerDivision_ = v;
    // The strip's handles are pixel offsets at the view's scale: both take the new one.
    if (CClickView *view = GetClickView())
        view->SetFramesPerDivision(v);
    if (fader_)
        fader_->ShowBoundary(0);
    if (waveFrame_) {
        waveFrame_->GetView()->Refresh();
        if (wxScrollBar *scroll = waveFrame_->GetScrollBar()) {
            // The range reaches half a page beyond both ends, so the cursor can be centred on the
            // first or last frame. With a page of 882,000 and 2,000,000 frames recorded it runs
            // from -441,000 to 2,441,000; after the shift the thumb position equals cursorFrame_.
            const int64_t page = v * (waveFrame_->GetViewClientSize().x / 50);
            const int64_t minimum = -page / 2;
            const int64_t maximum = page / 2 + dataEnd_ / 4;
            // wx scroll bars run from 0: the range is shifted by the minimum.
            scroll->SetScrollbar(int(cursorFrame_ - page / 2 - minimum), int(page), int(maximum - minimum),
                                 int(page));
        }
    }
    if (lowerFrame_)
        lowerFrame_->GetView()->Refresh();
    if (lowerView_)
        lowerView_->RestoreSpectrogram();
}

void CMainFrame::RefreshScale(bool reset) {
    if (reset) {
        if (waveFrame_ && waveFrame_->GetScrollBar())
            waveFrame_->GetScrollBar()->SetScrollbar(0, 0, 0, 0);
        if (fader_) {
            fader_->Hide();
            fader_->ResetBoundary();
        }
        waveMode_ = true;
    } else
        SetHorizontalScaleStep(horizontalStep_);
}

int CMainFrame::GetVisibleFrames() const {
    if (!waveFrame_)
        return 0;
    // Multiplying before dividing counts a partly visible division: 1020 pixels at 441 frames a
    // division give 8996 frames, not 20 whole divisions' 8820.
    return static_cast<int>(waveFrame_->GetViewClientSize().x * framesPerDivision_ / 50);
}

int CMainFrame::GetVerticalScaleIndex() const {
    return bar_->verticalSpin->GetValue();
}

void CMainFrame::SetVerticalScaleIndex(int step) {
    // Entry 0 of the table is 0 millivolts and must not become the scale, so the lowest step is 1.
    step = std::clamp(step, 1, 6);
    bar_->verticalSpin->SetValue(step);
    SetVerticalScaleValue(kVerticalTable[step]);
}

void CMainFrame::SetVerticalScaleValue(int millivolts) {
    const int old = verticalValue_;
    verticalValue_ = millivolts;
    bar_->verticalValue->ChangeValue(Format(L"%d", millivolts));
    // The canvas takes the new scale's height and the traces' zero line stays in view.
    if (CClickView *view = GetClickView()) {
        // Turns the zero line into millivolts at the old scale, 50 pixels a division: 200 at 500
        // mV gives 2000. It has to be worked out before the view takes the new value.
        const int level = old > 0 ? view->GetVerticalLayout().zeroLine * old / 50 : 0;
        view->SetVerticalValue(millivolts);
        view->SetVerticalScale(level);
    }
    if (waveFrame_)
        waveFrame_->GetView()->Refresh();
}

// Sets only the value, as wx has already moved the spin; on false, OnSpin vetoes that move.
bool CMainFrame::OnVerticalSpin(int position, int delta) {
    if (!waveMode_ || autoScale_)
        return false;
    const int n = position + delta;
    if (n < 1 || n > 6)
        return false;
    SetVerticalScaleValue(kVerticalTable[n]);
    return true;
}

// Clamps at the ends instead of refusing. Up from 3 gives 2, shown as "2" and saved as a
// separation of 100.
bool CMainFrame::OnTraceSpin(int position, int delta) {
    // The up arrow lowers the value.
    const int n = std::clamp(position - delta, 0, 8);
    bar_->traceSep->ChangeValue(Format(L"%d", n));
    if (ViewOptions *view = View()) {
        view->TraceSep = 50 * n;
        view->Save(false);
    }
    if (waveFrame_)
        waveFrame_->GetView()->Refresh();
    bar_->traceSpin->SetValue(n);
    return true;
}

void CMainFrame::OnSpin(wxSpinEvent &event) {
    // wx has already moved the spin: recover the position before the step and the step's direction.
    const int delta = event.GetEventType() == wxEVT_SPIN_UP ? 1 : -1;
    // An up event that reports 6 came from 5.
    const int before = event.GetPosition() - delta;
    bool accepted = true;
    switch (event.GetId()) {
    case CQuorvBar::HorizontalSpin:
        accepted = OnHorizontalSpin(before, delta);
        break;
    case CQuorvBar::VerticalSpin:
        accepted = OnVerticalSpin(before, delta);
        break;
    case CQuorvBar::TraceSepSpin:
        OnTraceSpin(before, delta);
        // OnTraceSpin has set the spin itself, against the arrow's direction, so wx's own step is
        // not let through.
        event.Veto();
        return;
    default:
        event.Skip();
        return;
    }
    // The scale has not changed, so the spin must not keep the new position.
    if (!accepted)
        event.Veto();
}

void CMainFrame::OnAutoScale(wxCommandEvent &event) {
    autoScale_ = event.IsChecked();
    // OnVerticalSpin also refuses steps while autoScale_ is set.
    bar_->verticalSpin->Enable(!autoScale_);
    if (waveFrame_)
        waveFrame_->GetView()->SetFocus();
}
