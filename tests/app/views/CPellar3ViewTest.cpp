// The lower view: its palette and mappings (silence and loud input kept in range, the overview scale
// never below one byte per pixel, the refusal below one frame per pixel), then the three displays in
// the main window over a real recording and over silence, driven through the panel's controls.
#include "app/views/CPellar3View.h"
#include "app/controls/CQuorvBar.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/views/LowerViewMouse.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <cstdlib>
#include <limits>
#include <memory>

#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

using namespace lowerview;

TEST(LowerViewScaleTest, PaletteEndpointsAndGainSteps) {
    // The three entries pin both ends of the palette and its second step: black at 0, a jump to
    // yellow at 1, red at 127.
    const auto &palette = SpectrogramPalette();
    EXPECT_EQ(palette[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(palette[1], (Rgb{245, 255, 0}));
    EXPECT_EQ(palette[127], (Rgb{255, 0, 10}));
    struct Case {
        int value;
        double gain;
        int index;
    };
    // The product is truncated, then held at 127: 3 x 0.5 is 1.5 and gives 1, 84 x 1.5 gives 126,
    // and 255 x 1.5 would be 382 but stays at 127, the last index checked above.
    for (const Case &c : {Case{85, 1.5, 127}, Case{84, 1.5, 126}, Case{255, 1.5, 127}, Case{1, 0.5, 0},
                          Case{3, 0.5, 1}, Case{100, 1.0, 100}, Case{0, 1.5, 0}})
        EXPECT_EQ(PaletteIndex(c.value, c.gain), c.index) << c.value << " x " << c.gain;
}

TEST(LowerViewScaleTest, SilenceAndLoudnessStayInRange) {
    // A magnitude of zero has no logarithm, so it maps to 0 dB, which puts silence on row 120.
    // Rows count downwards: a magnitude of 10 rises to row 100, and infinity stops at the top row,
    // 0.
    EXPECT_EQ(Decibels(0.0), 0.0);
    EXPECT_EQ(SpectrumY(0.0), 120);
    EXPECT_EQ(SpectrumY(10.0), 100);
    EXPECT_EQ(SpectrumY(std::numeric_limits<double>::infinity()), 0);
    // The byte is held between 0 and 255 before it can wrap: -400 gives 0 and 1e9 gives 255. With
    // a second argument of 0, even a value of 500 gives 0.
    EXPECT_EQ(SpectrogramByte(-400.0, 2), 0);
    EXPECT_EQ(SpectrogramByte(4 * 120.0, 2), 120);
    EXPECT_EQ(SpectrogramByte(1e9, 1), 255);
    EXPECT_EQ(SpectrogramByte(500.0, 0), 0);
}

TEST(LowerViewScaleTest, OverviewScaleAndSpectrogramColumns) {
    // A track narrower in bytes than the view is still one byte per pixel at least.
    EXPECT_EQ(BytesPerPixel(400, 1000), 1.0);
    // An empty track in a view without width must still give a usable scale, not a division by
    // zero.
    EXPECT_EQ(BytesPerPixel(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(BytesPerPixel(3000, 1000), 3.0);
    // From 8 to 64 the argument times the result stays 128, as in 16 x 8 or 32 x 4. Outside that
    // range the result is held at 16 below and at 2 above.
    for (auto [f, m] : {std::pair{1, 16}, {8, 16}, {16, 8}, {32, 4}, {64, 2}, {1000, 2}})
        EXPECT_EQ(ColumnWidth(f), m) << f;
    // Whole-number division: 500 frames over 1000 pixels give 0, the value the refusal below
    // relies on. A width of zero gives 0 as well.
    EXPECT_EQ(FramesPerPixel(500, 1000), 0);
    EXPECT_EQ(FramesPerPixel(4000, 1000), 4);
    EXPECT_EQ(FramesPerPixel(4000, 0), 0);
    EXPECT_TRUE(SpectrogramRefused(500, FramesPerPixel(500, 1000)));
    // A scale of 100 frames per pixel is fine in itself, so here it is the length of 50000000 that
    // causes the refusal.
    EXPECT_TRUE(SpectrogramRefused(50000000, 100));
    EXPECT_FALSE(SpectrogramRefused(1000, 1));
}

namespace {

class LowerViewTest : public guitest::ShellWindowTest {
protected:
    // A failed ASSERT leaves this helper but not the test that called it, so callers check
    // HasFatalFailure() before they touch view_. The silent variant writes six seconds of zeros: 4
    // bytes a frame x 44100 x 6.
    void Open(bool silent) {
        const auto wave = folder_ / "side.wav";
        if (silent)
            ASSERT_TRUE(test_support::WriteWaveFile(wave, test_support::kWavePcm, 2, 44100, 16,
                                                    std::vector<uint8_t>(4 * 44100 * 6, 0)));
        else
            ASSERT_TRUE(guitest::WriteClickyRecording(wave));
        ASSERT_TRUE(OpenStartFile(*doc_, wave.wstring()));
        view_ = frame_->GetLowerView();
        ASSERT_NE(view_, nullptr);
        CPellar3Doc &doc = doc_->GetDoc();
        // Opening may leave no current record, and the tests need one. The cursor is then put
        // three seconds in, 4 x 44100 x 3 = 529200 bytes after the start of the data.
        if (!doc.GetSelection().Current().get())
            doc.MoveCursor(doc.GetRecording().start + 4 * 44100 * 3);
        ASSERT_NE(doc.GetSelection().Current().get(), nullptr);
        guitest::Pump();
    }
    wxImage Draw() {
        const wxSize size = view_->GetClientSize();
        wxBitmap bitmap(size.x, size.y);
        wxMemoryDC dc(bitmap);
        view_->Render(dc, size);
        // The bitmap has to be released from the DC before it is converted, because wx does not
        // allow other use of a bitmap while it is selected.
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }
    // Moves the real pointer, so the control must be visible on the screen. Six pixels from the
    // left edge lands on a radio's button, and the pump between move and click lets the control
    // see the pointer first.
    void ClickControl(wxWindow *control) {
        wxUIActionSimulator sim;
        sim.MouseMove(control->GetScreenRect().GetLeftTop() + wxPoint(6, control->GetSize().y / 2));
        guitest::Pump();
        sim.MouseClick();
        guitest::Pump();
    }

    test_support::TempFolder folder_{"quorvane-lower"};
    CPellar3View *view_ = nullptr;
};

} // namespace

TEST_F(LowerViewTest, ThreeDisplaysOfARecordingRealClick) {
    Open(false);
    if (HasFatalFailure())
        return;
    view_->SetDisplay(CPellar3View::kOverview);
    guitest::Pump();
    // With one track both radios are disabled.
    EXPECT_FALSE(view_->GetPanel()->GetAll()->IsEnabled());
    EXPECT_FALSE(view_->GetPanel()->GetOne()->IsEnabled());
    guitest::SaveScreenshot(frame_, "lower-overview");

    view_->SetDisplay(CPellar3View::kSpectrum);
    guitest::Pump();
    // The spectrum display reuses the first radio under another label; clicking it there switches
    // the original curve on.
    EXPECT_EQ(view_->GetPanel()->GetAll()->GetLabel(), L"Original");
    ClickControl(view_->GetPanel()->GetAll());
    EXPECT_TRUE(view_->GetShowOriginal());
    guitest::SaveScreenshot(frame_, "lower-spectrum");

    // Spectrogram: 20 frames per pixel over the view's width.
    const int width = view_->GetClientSize().x;
    view_->SetShownSpan(width, int64_t(width) * 20);
    view_->SetDisplay(CPellar3View::kSpectrogram);
    guitest::Pump();
    wxImage image = Draw();
    EXPECT_FALSE(view_->WasRefused());
    // The picture lies beside the control panel, its columns under the waveform's: nothing is drawn
    // under the panel.
    const int panelLeft = view_->GetPanel()->GetPosition().x;
    // Guards the loop below: a panel at or past the right edge would leave no columns to check,
    // and the test would pass without looking at a pixel.
    ASSERT_GT(panelLeft, width / 2);
    ASSERT_LT(panelLeft, width);
    for (int x = panelLeft; x < width; x += 7)
        for (int y : {5, 64, 120})
            ASSERT_EQ(image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y), 3 * 32)
                << x << "," << y;
    const int64_t computed = view_->GetColumnsComputed();
    // Without a count above zero, the comparison after the gain change would also hold if nothing
    // had ever been computed.
    EXPECT_GT(computed, 0);
    // A gain change repaints from the cached columns.
    view_->GetPanel()->GetGain()->SetValue(15);
    // SetValue() moves the slider without sending an event, so the event is sent by hand. The
    // slider counts tenths: 15 is a gain of 1.5.
    wxCommandEvent slide(wxEVT_SLIDER, view_->GetPanel()->GetGain()->GetId());
    slide.SetInt(15);
    view_->GetPanel()->GetGain()->ProcessWindowEvent(slide);
    EXPECT_DOUBLE_EQ(view_->GetGain(), 1.5);
    Draw();
    EXPECT_EQ(view_->GetColumnsComputed(), computed);
    guitest::SaveScreenshot(frame_, "lower-spectrogram");

    // Zoomed in below one frame per pixel it refuses.
    view_->SetShownSpan(width, width / 2);
    Draw();
    EXPECT_TRUE(view_->WasRefused());
}

TEST_F(LowerViewTest, SilenceDrawsEveryDisplayRealClick) {
    Open(true);
    if (HasFatalFailure())
        return;
    // Centred inside the data, so that every column holds some.
    doc_->GetDoc().MoveCursor(doc_->GetDoc().GetRecording().start + 4 * 44100 * 3);
    const int width = view_->GetClientSize().x;
    // Eight frames per pixel keeps the span short: 1000 pixels would cover 8000 frames, about 0.18
    // s, well inside the six seconds around the cursor.
    view_->SetShownSpan(width, int64_t(width) * 8);
    for (int display : {CPellar3View::kOverview, CPellar3View::kSpectrum, CPellar3View::kSpectrogram}) {
        view_->SetDisplay(display);
        const wxImage image = Draw();
        EXPECT_TRUE(image.IsOk());
    }
    // Silent columns are the palette's black.
    const wxImage image = Draw();
    EXPECT_EQ(image.GetRed(width / 4, 64), 0);
    EXPECT_EQ(image.GetGreen(width / 4, 64), 0);
    guitest::SaveScreenshot(frame_, "lower-spectrogram-silence");
}

namespace {

// left is the state of the button after the event, so a release passes false.
void Mouse(wxWindow *window, wxEventType type, int x, bool left) {
    guitest::LowerViewMouse(window, type, x, left);
}

} // namespace

TEST_F(LowerViewTest, DragSelectsABlockAndAClickMovesTheCursor) {
    Open(false);
    if (HasFatalFailure())
        return;
    CPellar3Doc &doc = doc_->GetDoc();
    view_->SetDisplay(CPellar3View::kOverview);
    const int width = view_->GetClientSize().x;
    // The drag below runs from x 100 to x 160 and has to stay inside the view.
    ASSERT_GT(width, 200);
    // Positions from x are whole frames of the data.
    for (int x : {0, 17, width / 2, width - 1})
        EXPECT_EQ((view_->PositionFromX(x) - doc.GetRecording().start) % 4, 0) << x;
    EXPECT_LT(view_->PositionFromX(10), view_->PositionFromX(100));

    // A drag wider than 3 pixels becomes the block.
    Mouse(view_, wxEVT_LEFT_DOWN, 100, true);
    EXPECT_TRUE(view_->IsDragging());
    Mouse(view_, wxEVT_MOTION, 160, true);
    Mouse(view_, wxEVT_LEFT_UP, 160, false);
    guitest::Pump();
    EXPECT_FALSE(view_->IsDragging());
    ASSERT_TRUE(doc.GetSelection().HasBlock());
    // The view works in spliced positions while the block is kept in file positions, so both ends
    // are converted before comparing.
    EXPECT_EQ(doc.GetSelection().GetBlockStart(), doc.SplicedToFilePosition(view_->PositionFromX(100)));
    EXPECT_EQ(doc.GetSelection().GetBlockEnd(), doc.SplicedToFilePosition(view_->PositionFromX(160)));
    // Clears the block, so that the HasBlock() check after the click cannot see the one from this
    // drag.
    doc.SetBlock(0, 0);

    // Narrower it is a click: the record near it, or the cursor, moves there.
    const int x = width / 3;
    Mouse(view_, wxEVT_LEFT_DOWN, x, true);
    Mouse(view_, wxEVT_MOTION, x + 2, true);
    Mouse(view_, wxEVT_LEFT_UP, x + 2, false);
    guitest::Pump();
    EXPECT_FALSE(doc.GetSelection().HasBlock());
    ASSERT_NE(doc.GetSelection().Current().get(), nullptr);
    // The position is taken where the button is released, two pixels right of the press.
    const int64_t wanted = view_->PositionFromX(x + 2);
    // A click may pick a record up to one division away, so the current record need not lie
    // exactly at the click; the 4 allows one more frame.
    EXPECT_LE(std::llabs(doc.FileToSplicedPosition(doc.GetSelection().Current().get()->position) - wanted),
              frame_->GetFramesPerDivision() + 4);

    // The spectrum display takes no drags.
    view_->SetDisplay(CPellar3View::kSpectrum);
    Mouse(view_, wxEVT_LEFT_DOWN, 100, true);
    EXPECT_FALSE(view_->IsDragging());
    Mouse(view_, wxEVT_LEFT_UP, 100, false);
    view_->SetDisplay(CPellar3View::kOverview);
}

TEST_F(LowerViewTest, HoverNamesTheTrackAndTheTrackRadioShowsOneTrack) {
    Open(false);
    if (HasFatalFailure())
        return;
    CPellar3Doc &doc = doc_->GetDoc();
    ASSERT_TRUE(doc.SplitTrackAt(doc.GetRecording().start + 4 * 44100 * 6));
    // Track 0 stands for the whole recording, so the overview spans both tracks and the pointer
    // can reach either.
    doc.GetTrackList().SetCurrentTrack(0);
    view_->SetDisplay(CPellar3View::kOverview);
    // Laid out again after the split, since the radios are enabled according to the number of
    // tracks.
    view_->LayoutControlPanel();
    EXPECT_TRUE(view_->GetPanel()->GetOne()->IsEnabled());

    const int width = view_->GetClientSize().x;
    Mouse(view_, wxEVT_MOTION, width / 5, false);
    EXPECT_EQ(view_->GetHoveredTrack(), 1);
    // Hovered tracks are numbered from 1 and index Tracks() directly.
    EXPECT_EQ(view_->GetToolTipText(), doc.GetTrackList().Tracks()[1].GetLabel(1));
    EXPECT_NE(doc.Flags().hoverPosition, 0);
    Mouse(view_, wxEVT_MOTION, width - width / 5, false);
    EXPECT_EQ(view_->GetHoveredTrack(), 2);
    Mouse(view_, wxEVT_LEAVE_WINDOW, 0, false);
    // A hover position of 0 means that the pointer is not over the view.
    EXPECT_EQ(doc.Flags().hoverPosition, 0);

    // "Track n": the overview of the track under the current record, the read-out from its start.
    doc.MoveCursor(doc.GetRecording().start + 4 * 44100 * 9);
    wxCommandEvent radio(wxEVT_RADIOBUTTON, view_->GetPanel()->GetOne()->GetId());
    radio.SetEventObject(view_->GetPanel()->GetOne());
    view_->GetPanel()->GetOne()->ProcessWindowEvent(radio);
    EXPECT_EQ(doc.GetTrackList().GetCurrentTrack(), 2);
    EXPECT_EQ(view_->GetPanel()->GetOne()->GetLabel(), L"Track 2");
    // Three seconds after the second track's start, which lies at 6 s rounded to a sector.
    const wxString readout = frame_->GetControlBar()->cursor->GetValue();
    // Rounding the boundary can leave the difference just below three seconds, so a read-out of
    // two seconds and a fraction is accepted too.
    EXPECT_TRUE(readout.StartsWith(L"00:02:") || readout.StartsWith(L"00:03:")) << readout;
    guitest::SaveScreenshot(frame_, "lower-overview-track");
    wxCommandEvent all(wxEVT_RADIOBUTTON, view_->GetPanel()->GetAll()->GetId());
    view_->GetPanel()->GetAll()->ProcessWindowEvent(all);
    EXPECT_EQ(doc.GetTrackList().GetCurrentTrack(), 0);
}

TEST_F(LowerViewTest, StopMarkerAndContextMenu) {
    Open(false);
    if (HasFatalFailure())
        return;
    view_->SetDisplay(CPellar3View::kOverview);
    const int x = view_->GetClientSize().x / 4;
    // The marker is given as a position, and converting it back to a column may shift it, so the
    // loop accepts pure green one pixel either side of x.
    view_->SetStopMarker(view_->PositionFromX(x));
    const wxImage image = Draw();
    bool green = false;
    for (int dx = -1; dx <= 1; ++dx)
        green = green || (image.GetGreen(x + dx, 60) == 255 && image.GetRed(x + dx, 60) == 0);
    EXPECT_TRUE(green);
    // -1 takes the marker away again.
    view_->SetStopMarker(-1);

    // The menu belongs to the caller, as it is not attached to a window here.
    std::unique_ptr<wxMenu> menu(CPellar3View::CreateContextMenu());
    // The order matters, and an id of 0 stands for a separator.
    const std::vector<std::pair<int, const wchar_t *>> items = {{33020, L"Overview"},
                                                                {32905, L"Spectrum"},
                                                                {33019, L"Spectrogram"},
                                                                {0, L""},
                                                                {32860, L"Show Signature"},
                                                                {0, L""},
                                                                {32798, L"Play Track From Start"},
                                                                {32799, L"Play Track From Cursor"},
                                                                {32908, L"Split Track"},
                                                                {0, L""},
                                                                {32918, L"Properties..."}};
    // Separators count as items; a mismatch must stop the test here, before the loop asks for a
    // position that does not exist.
    ASSERT_EQ(menu->GetMenuItemCount(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        wxMenuItem *item = menu->FindItemByPosition(i);
        if (items[i].first == 0) {
            EXPECT_TRUE(item->IsSeparator()) << i;
            continue;
        }
        // Menu ids are wx ids, so they are translated back to command numbers before comparing.
        EXPECT_EQ(CommandOf(item->GetId()), items[i].first);
        EXPECT_EQ(item->GetItemLabelText(), items[i].second);
    }
}
