/*
 * Plays a test range so the user can hear what the filter does. Play takes the settings from the
 * parent dialog, has preview_ bring the samples of the range into the state wanted, tells the
 * views and then starts player_. EndTests is the way back: it stops playback, restores the samples
 * and returns control to the parent. Samples must not be rewritten while they play, so playback
 * stops before either rewrite.
 */
#include "app/dialogs/CTestFilterDlg.h"

#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/FilterPreview.h"
#include "app/dialogs/FilterTestPlayer.h"
#include "app/progress/CProgressCtrlProgress.h"
#include "document/CPellar3Doc.h"
#include "document/DocumentViews.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CTestFilterDlg::CTestFilterDlg(CFilterDlg &parent, CPellar3Doc &doc, FilterPreview &preview,
                               FilterTestPlayer *player)
    : wxPanel(&parent, wxID_ANY), parent_(parent), doc_(doc), player_(player), preview_(preview) {
    auto *top = new wxBoxSizer(wxHORIZONTAL);
    auto *plays = new wxBoxSizer(wxVERTICAL);
    plays->Add(new wxButton(this, PlayOriginal, L"Play &Original"), 0, wxEXPAND | wxBOTTOM, 2);
    plays->Add(new wxButton(this, PlayFiltered, L"Play &Filtered"), 0, wxEXPAND | wxBOTTOM, 2);
    plays->Add(new wxButton(this, PlayNoise, L"Play &Noise"), 0, wxEXPAND);
    top->Add(plays, 0, wxRIGHT, 8);
    auto *middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(new wxCheckBox(this, Loop, L"&Loop"), 0, wxBOTTOM, 4);
    gauge_ = new wxGauge(this, ProgressBar, 100, wxDefaultPosition, FromDIP(wxSize(120, 14)));
    middle->Add(gauge_, 0, wxEXPAND | wxBOTTOM, 4);
    middle->Add(new wxStaticText(this, wxID_ANY, L"Test Period"), 0);
    auto *periods = new wxBoxSizer(wxHORIZONTAL);
    periods->Add(
        new wxRadioButton(this, ShortPeriod, L"4 Sec.", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
        wxRIGHT, 6);
    periods->Add(new wxRadioButton(this, LongPeriod, L"20 Sec"), 0);
    middle->Add(periods, 0);
    top->Add(middle, 0, wxRIGHT, 8);
    auto *end = new wxButton(this, EndTestsButton, L"End Tests");
    end->SetDefault();
    top->Add(end, 0, wxALIGN_BOTTOM);
    SetSizerAndFit(top);
    progress_ = std::make_unique<CProgressCtrlProgress>(gauge_, L"");

    // Only the starting state comes from the preview's settings; Play reads the radio buttons
    // afresh, so a changed period counts from the next Play.
    const bool longPeriod = preview_.GetSettings().PreviewPeriod == PreviewLength::Long;
    wxDynamicCast(FindWindow(longPeriod ? LongPeriod : ShortPeriod), wxRadioButton)->SetValue(true);
    SetToolTip(L"");
    FindWindow(PlayOriginal)->SetToolTip(L"play the unfiltered wave");
    FindWindow(PlayFiltered)->SetToolTip(L"test apply the filter and play");
    FindWindow(PlayNoise)->SetToolTip(L"play the difference between filtered and unfiltered");
    FindWindow(ShortPeriod)->SetToolTip(L"set test period to 4 seconds");
    FindWindow(LongPeriod)->SetToolTip(L"set test period to 20 seconds");
    end->SetToolTip(L"end tests and return to filter options");

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { Play(Original); }, PlayOriginal);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { Play(Filtered); }, PlayFiltered);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { Play(Noise); }, PlayNoise);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent &) {
            // The flag goes to the parent's settings, the preview's settings and a running
            // playback, so the change is heard without pressing a play button again.
            loop_ = wxDynamicCast(FindWindow(Loop), wxCheckBox)->GetValue();
            parent_.settings.PreviewLoop = loop_;
            preview_.GetSettings().PreviewLoop = loop_;
            if (player_)
                player_->SetKeepPlaying(loop_);
        },
        Loop);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { EndTests(); }, EndTestsButton);
}

// Defined here because the header only forward-declares Progress, and unique_ptr needs the
// complete type to delete it.
CTestFilterDlg::~CTestFilterDlg() = default;

bool CTestFilterDlg::IsPlaying() const {
    return player_ && player_->IsPlaying();
}

void CTestFilterDlg::StopPlaying() {
    if (player_)
        player_->StopPlayback();
}

bool CTestFilterDlg::Play(Button button) {
    // Returning before last_ is set means a failed Exchange leaves Replay on the earlier button.
    if (!parent_.Exchange())
        return false;
    last_ = button;
    parent_.settings.PreviewPeriod = wxDynamicCast(FindWindow(LongPeriod), wxRadioButton)->GetValue()
                                         ? PreviewLength::Long
                                         : PreviewLength::Short;
    const bool superimpose = parent_.settings.Replace == FilterApplyMode::Super;
    // The mode starts as the button's number: 0 original, 1 filtered, 2 noise. "Play Original" in
    // Super mode ends as 1, the same as "Play Filtered", and SetExistingFilter further down tells
    // the two apart.
    int mode = static_cast<int>(button);
    // Handed to Prepare as a callback. "End Tests" is disabled as well, since it would restore the
    // samples and destroy the panel in the middle of the rewrite; it is enabled again below
    // whether or not the callback ran.
    auto stop = [this] {
        FindWindow(EndTestsButton)->Disable();
        // Nothing may play the working copy while it is being rewritten.
        StopPlaying();
    };
    if (button == Original) {
        // The range without the test's filtering: the corrected samples, or the source when the
        // settings replace what was applied.
        preview_.Prepare(parent_.settings, 0, progress_.get(), stop);
        preview_.WriteOriginalBack();
        mode = superimpose ? 1 : 0;
    } else {
        const FilterPreview::Prepared prepared =
            preview_.Prepare(parent_.settings, mode, progress_.get(), stop);
        // Filtering is skipped for a cached result, but an earlier "Play Original" may have put
        // the unfiltered samples back in the document, so the filtered ones are written again.
        if (prepared == FilterPreview::Prepared::Cached)
            preview_.WriteFilteredBack();
    }
    FindWindow(EndTestsButton)->Enable();
    // Sent before the checks that can return false, because the samples may have changed even when
    // nothing is played.
    if (DocumentViews *views = doc_.GetViews())
        views->Notify(change::ViewsUpdate{});
    if (!preview_.HasRange())
        return false;

    if (!player_)
        return false;
    // With the filters superimposed, "Play Original" hears the filter already applied.
    player_->SetExistingFilter(button == Original && mode == 1);
    return player_->PlayFilterTest(mode, loop_);
}

// Goes through the whole of Play, so settings changed since the last press are taken up.
void CTestFilterDlg::Replay() {
    Play(last_);
}

// The order matters: playback stops before Restore rewrites the samples, and the views are told
// once the samples are back.
void CTestFilterDlg::EndTests() {
    StopPlaying();
    if (player_)
        player_->SetExistingFilter(false);
    preview_.Restore();
    if (DocumentViews *views = doc_.GetViews())
        views->Notify(change::ViewsUpdate{});
    CFilterDlg &parent = parent_;
    Hide();
    parent.GetSizer()->Detach(this);
    // The panel's own button handler is still running here, so deletion waits for the event loop.
    // Until then the panel is hidden and out of the parent's sizer, which can be laid out without
    // it.
    CallAfter([this] { Destroy(); });
    parent.OnTestPanelClosed();
}
