/*
 * Runs the dialogs for filtering, amplifying and channel balance, and starts the processing on the
 * document once the user accepts. Each command reads the document's present state to prepare its
 * dialog, returns without processing if the dialog is cancelled, and otherwise stores the choice
 * where there is a setting for it before handing the work to CPellar3Doc. The filter dialog also
 * gets a player that forwards its test playback to the waveform view.
 */
#include "app/FilterCommands.h"

#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/base/CommandTables.h"
#include "app/dialogs/AmplifyDlg.h"
#include "app/dialogs/CBalanceDlg.h"
#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/CNormaliseDlg.h"
#include "app/dialogs/FilterTestPlayer.h"
#include "app/progress/StatusBarProgress.h"
#include "app/views/CClickView.h"
#include "foundation/Format.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"

#include <algorithm>
#include <cmath>

namespace {

// The filter test plays through the main window's waveform view, looked up at each call since the
// view may come and go while the dialog is open.
class WaveViewPlayer : public FilterTestPlayer {
public:
    bool IsPlaying() const override {
        const CClickView *view = View();
        // With no view nothing can be playing, so the answer is false.
        return view && view->IsPlaying();
    }
    void StopPlayback() override {
        if (CClickView *view = View())
            view->StopPlayback();
    }
    void SetKeepPlaying(bool keep) override {
        if (CClickView *view = View())
            view->SetKeepPlaying(keep);
    }
    void SetExistingFilter(bool on) override {
        if (CClickView *view = View())
            view->SetExistingFilter(on);
    }
    bool PlayFilterTest(int mode, bool loop) override {
        CClickView *view = View();
        // False also when there is no view, so the dialog learns that no test was started.
        return view && view->PlayFilterTest(mode, loop);
    }

private:
    // Null while there is no main window, so every caller tests the result. The pointer must not
    // be kept between calls.
    static CClickView *View() {
        CMainFrame *frame = CMainFrame::Get();
        return frame ? frame->GetClickView() : nullptr;
    }
};

} // namespace

namespace filter_commands {

bool Handles(int id) {
    return id == cmd::Filters || id == cmd::Amplify || id == cmd::ChannelBalance;
}

void OnFilters(GuiDocument &document) {
    CPellar3Doc &doc = document.GetDoc();
    ApplicationSettings &app = document.GetAppSettings();
    // A reference to the runner's own settings: assigning to it after the dialog changes what the
    // next filter run uses. Until then the dialog works on copy, so cancelling leaves these alone.
    FilterOptions &filters = doc.GetFilterRunner().GetFilterSettings();
    FilterOptions copy(filters);
    copy = filters;
    // A sourceStart of 0 is taken to mean that there is no noise profile. One is captured first,
    // and the test is then repeated because the capture may not have produced any.
    if (doc.GetFilterState().GetNoiseProfile(0).sourceStart == 0)
        doc.CaptureNoiseProfile(false, 1);
    if (doc.GetFilterState().GetNoiseProfile(0).sourceStart == 0) {
        // Without a profile there is nothing to reduce hum or hiss against.
        copy.HumEnabled = false;
        copy.HissSubtractValue = 0;
    }
    WaveViewPlayer player;
    CFilterDlg dialog(CMainFrame::Get(), app.options.Filters, &doc, false, copy, &player);
    if (dialog.ShowModal() != wxID_OK)
        return;
    filters = dialog.settings;
    filters.Save(false);
    // Tested once more, as the dialog had the document in the meantime. Save has already been
    // called, so clearing HissEnabled affects this run's settings and not what was saved.
    if (doc.GetFilterState().GetNoiseProfile(0).sourceStart == 0)
        filters.HissEnabled = false;
    doc.ApplyFilters(static_cast<int>(filters.Replace));
}

void OnAmplify(GuiDocument &document) {
    CPellar3Doc &doc = document.GetDoc();
    ProcessingOptions &processing = document.GetAppSettings().options.Settings;
    const double larger = std::max(doc.GetReader().leftGain, doc.GetReader().rightGain);
    // Both gains at exactly 1 mean the level has not been changed yet. The dialog then starts from
    // the stored percentage, so 150 is offered as 1.5; otherwise it starts from the larger present
    // gain.
    const bool unchanged = doc.GetReader().leftGain == 1.0f && doc.GetReader().rightGain == 1.0f;
    AmplifyDlg dialog(larger, unchanged ? processing.AmplifyPercent / 100.0 : larger, doc, CMainFrame::Get());
    // Captures the dialog by reference, which holds because it is called while that dialog exists.
    // On cancel levelDb keeps its old value.
    dialog.askLevel = [&dialog](int peak, double &levelDb) {
        CNormaliseDlg ask(peak, true, &dialog);
        if (ask.ShowModal() != wxID_OK)
            return false;
        levelDb = ask.GetLevel();
        return true;
    };
    if (dialog.ShowModal() != wxID_OK)
        return;
    const int percent = dialog.GetRelativeGain();
    // The percentage is remembered only for a recording that started at gain 1, and even when it
    // is 100, which is then no work to do.
    if (unchanged) {
        processing.AmplifyPercent = percent;
        processing.Save(false);
    }
    if (percent == 100)
        return;
    std::unique_ptr<Progress> progress = document.CreateProgressDialog(L"Amplifying");
    if (progress)
        progress->SetConfirmCancel(1);
    doc.Amplify(percent / 100.0, progress.get());
    // Destroys the progress object before the views are redrawn, so it no longer stands over them.
    progress.reset();
    document.UpdateAllViews();
}

void OnChannelBalance(GuiDocument &document) {
    CPellar3Doc &doc = document.GetDoc();
    double factor = 1, estimate = 0;
    if (!doc.GetLevels().GetBalanceEstimate(factor, estimate))
        return;
    CBalanceDlg dialog(CMainFrame::Get());
    dialog.SetText(estimate > 0
                       ? Format(L"Estimated Correction Required:\nRight %+4.1f dB", std::fabs(estimate))
                       : Format(L"Estimated Correction Required:\nLeft %+4.1f dB", std::fabs(estimate)));
    if (dialog.ShowModal() != wxID_OK)
        return;
    bool autoBalance = dialog.autoBalance;
    // Accepting with no balance and no auto-balance would do nothing, so the user is asked. No is
    // the default button.
    if (!autoBalance && dialog.balance == 0 &&
        ShowMessageBox(L"No balance value has been selected, Do you want to Auto-Balance?",
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        autoBalance = true;
    // An entered balance is applied whatever its size, but an automatic one only when the estimate
    // is beyond 0.1 dB either way.
    if (dialog.balance != 0 || (autoBalance && std::fabs(estimate) > 0.1)) {
        StatusBarProgress progress(L"Adjusting Balance");
        // Auto-balance takes precedence over an entered value. An entered 4 becomes 10^(4/40),
        // about 1.26, and -4 about 0.79.
        doc.AdjustBalance(autoBalance ? factor : std::pow(10.0, dialog.balance / 40.0), false, &progress);
    }
    document.UpdateAllViews();
}

} // namespace filter_commands
