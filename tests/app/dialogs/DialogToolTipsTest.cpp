// The tool tips of the filter dialog, the graphic filter editor, Track Properties and the re-scan for
// tracks dialog: the pointer rests on each control in turn and the control's tip is read back.
#include "app/dialogs/CFilterDlg.h"
#include "app/dialogs/CGraphDlg.h"
#include "app/dialogs/CTrackDlg.h"
#include "app/dialogs/CTrackPropertiesDlg.h"
#include "audio/metadata/AlbumInfo.h"
#include "records/CTrackArray.h"
#include "settings/FilterOptions.h"
#include "settings/OptionsStoreJson.h"
#include "settings/SavedFilters.h"
#include "settings/TrackOptions.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace {

// One expected tip: the control's id and the exact text. The text points at a string literal, so
// nothing has to be freed.
struct Tip {
    int id;
    const wchar_t *text;
};

// True when the control is the window under the point (a group box's frame around it counts as none).
bool Contains(wxWindow *outer, wxWindow *inner) {
    // The box is accepted just when it shares the control's parent, which makes it a sibling drawn
    // around the control. A group box from elsewhere in the window tree still counts as covering
    // it.
    if (dynamic_cast<wxStaticBox *>(inner) && inner->GetParent() == outer->GetParent())
        return true;
    // The window under the pointer can be an inner part of a composite control, so the search
    // climbs from it through its parents until it meets the control.
    for (wxWindow *w = inner; w; w = w->GetParent())
        if (w == outer)
            return true;
    // Also the answer for a null window, when no window of this program is under the point: the
    // cast gives null and the loop does not run.
    return false;
}

// Rests the pointer on the middle of each control and reads the tip it shows.
void HoverEach(wxDialog &dialog, const std::vector<Tip> &tips, const std::string &screenshot) {
    // Taken before the pointer moves, so the picture shows the dialog as it opened.
    guitest::SaveScreenshot(&dialog, screenshot);
    wxUIActionSimulator pointer;
    for (const Tip &tip : tips) {
        wxWindow *control = dialog.FindWindow(tip.id);
        // An ASSERT here leaves HoverEach at once, so a missing or hidden control also ends the
        // checks of the tips after it. The EXPECTs further down let the loop go on.
        ASSERT_NE(control, nullptr) << tip.id;
        // Being visible is required, being enabled is not, so a greyed control can be in the list
        // too.
        ASSERT_TRUE(control->IsShownOnScreen()) << tip.id;
        // Screen coordinates, because MouseMove, wxGetMousePosition and wxFindWindowAtPoint work
        // in them. Integer division rounds the middle down: a control at x 100 with width 81 is
        // entered at 140.
        const wxRect rect = control->GetScreenRect();
        const wxPoint middle(rect.x + rect.width / 2, rect.y + rect.height / 2);
        pointer.MouseMove(middle);
        // The simulated move goes through the display server and arrives later, so the position is
        // polled. Without the wait the next check could still see the pointer on the previous
        // control.
        EXPECT_TRUE(guitest::PumpUntil([&] { return wxGetMousePosition() == middle; }, 3)) << tip.id;
        // Lets the events caused by the move be handled before the window under the pointer and
        // the tip are read.
        guitest::Pump();
        EXPECT_TRUE(Contains(control, wxFindWindowAtPoint(middle))) << tip.id << " lies under another window";
        // GetToolTipText gives the text attached to the control, so the check does not depend on
        // the tip window having popped up after its delay.
        EXPECT_EQ(control->GetToolTipText(), tip.text) << tip.id;
    }
}

// No button is pressed, not even OK, whose tip is read like the others: RunModal cancels the
// dialog when the hovering is done. The control ids come from the dialog class, so a renumbered
// control needs no change here.
TEST(DialogToolTipsRealClick, FilterDialogTipsEveryControlItNames) {
    auto store = std::make_shared<OptionsStoreJson>();
    // The filters are declared before the options and the dialog that are given them, so they are
    // destroyed after both.
    SavedFilters filters(store);
    FilterOptions source(&filters);
    CFilterDlg dialog(nullptr, filters, nullptr, false, source);
    guitest::RunModal(dialog, [&] {
        HoverEach(dialog,
                  {
                      {CFilterDlg::HissCheck, L"enable the hiss filter"},
                      {CFilterDlg::HissSlider, L"set the strength of the hiss filter"},
                      {CFilterDlg::TrebleCheck, L"enable the treble filter"},
                      {CFilterDlg::TrebleSlider, L"set the strength of the treble filter"},
                      {CFilterDlg::HumCheck, L"enable the hum filter"},
                      {CFilterDlg::RumbleCheck, L"enable the rumble filter"},
                      {CFilterDlg::GraphicCheck, L"enable the graphic filter/equaliser"},
                      {CFilterDlg::SavedList, L"select the graphic filter to be applied"},
                      {CFilterDlg::NewEdit, L"create a new graphic filter or edit the selected one"},
                      {CFilterDlg::Graph, L"thumbnail of selected graphic filter"},
                      {CFilterDlg::Replace, L"replace the existing filter (if present)"},
                      {CFilterDlg::Superimpose, L"superimpose on any existing filter(s)"},
                      {CFilterDlg::SaveSettings, L"remember filter settings between sessions"},
                      {CFilterDlg::Test, L"test the selected filter"},
                      {wxID_OK, L"apply the selected filter"},
                  },
                  "filter-dialog-apply");
    });
}

TEST(DialogToolTipsRealClick, GraphicEditorTipsEveryControlItNames) {
    // The prompter is not handed to the dialog; it takes effect by existing, so it has to be in
    // scope for the whole modal run.
    guitest::TestPrompter prompter;
    auto store = std::make_shared<OptionsStoreJson>();
    SavedFilters filters(store);
    CGraphDlg dialog(filters);
    // The rate is set before Initialise, and both come before the dialog is shown, so the editor
    // is complete when the pointer reaches its first control.
    dialog.profile.SetRateInUse(44100);
    dialog.Initialise();
    guitest::RunModal(dialog, [&] {
        HoverEach(
            dialog,
            {
                {CGraphDlg::Graph, L"click left button to add, right button to remove points"},
                {CGraphDlg::Spin, L"adjust the vertical scale"},
                {CGraphDlg::LfExpand, L"expand the scale to show the bottom 10% of the frequency range"},
                {wxID_CANCEL, L"finished editing; return to main filter window"},
                {CGraphDlg::FilterList, L"select a filter to edit"},
                {CGraphDlg::Update, L"save changes to the selected filter"},
                {CGraphDlg::DeleteFilter, L"delete the selected filter"},
                {CGraphDlg::UndoChanges, L"undo changes to selected filter"},
                {CGraphDlg::NameEdit, L"enter a name for your new filter"},
                {CGraphDlg::Save, L"save your new filter"},
            },
            "graphic-editor-tips");
    });
}

TEST(DialogToolTipsRealClick, TrackDialogsTipEveryControlTheyName) {
    guitest::TestPrompter prompter;
    CTrackArray tracks;
    AlbumInfo album{tracks};
    // Bytes in a second of 16-bit stereo sound at 44100 Hz: 44100 * 4 = 176400. The positions
    // below are byte offsets into a wave file.
    constexpr int64_t second = 44100 * 4;
    // The sound starts after a 44-byte header and lasts 40 seconds, so it ends at 44 + 40 * 176400
    // = 7056044.
    tracks.Reset(44, 44 + 40 * second, second, album, true);
    // The split at 20 seconds, 44 + 20 * 176400 = 3528044, is snapped to a sector before it is
    // used as a track boundary, which gives the dialog two tracks to list.
    tracks.SplitTrack(1, tracks.SnapToSector(44 + 20 * second));
    TrackOptions options;
    CTrackPropertiesDlg::Source source;
    // The source holds plain pointers, so tracks and album must outlive the properties dialog.
    source.tracks = &tracks;
    source.album = &album;
    CTrackPropertiesDlg properties(options, source, 1, L"");
    guitest::RunModal(properties, [&] {
        HoverEach(
            properties,
            {
                {CTrackPropertiesDlg::AlbumTitle, L"enter the album title for all tracks."},
                {CTrackPropertiesDlg::Genre, L"enter the genre for all tracks."},
                {CTrackPropertiesDlg::AlbumButton, L"Edit album properties"},
                {CTrackPropertiesDlg::ImportButton, L"import album details from online DISCOGS catalogue"},
                {CTrackPropertiesDlg::EditButton, L"edit the properties of the selected track."},
                {CTrackPropertiesDlg::UseArtist, L"copy the default artist to the selected track"},
                {CTrackPropertiesDlg::UseTimings,
                 L"copy the default fade and silence times to the selected track"},
                {CTrackPropertiesDlg::Change, L"change the default artist and fade/silence timings"},
                {CTrackPropertiesDlg::List, L"select tracks here"},
                {wxID_OK, L"save changes and exit"},
            },
            "track-properties-tips");
    });

    // The second dialog is made once the first modal run has ended, so the two do not cover each
    // other while the pointer rests on their controls.
    CTrackDlg rescan;
    guitest::RunModal(rescan, [&] {
        HoverEach(rescan,
                  {
                      {CTrackDlg::AutoDetect, L"automatically detect tracks"},
                      {CTrackDlg::UserAssisted, L"provide a target number of tracks to find"},
                      {CTrackDlg::RemoveAll, L"remove all track markers"},
                      {CTrackDlg::TargetCount, L"enter the target number of tracks to find"},
                      {CTrackDlg::Gapless, L"use for recordings without gaps between tracks"},
                      {wxID_OK, L"scan for tracks"},
                  },
                  "rescan-tracks-tips");
    });
}

} // namespace
