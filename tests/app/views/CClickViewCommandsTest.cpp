// The waveform view's keys and commands that reach the tool windows, the document and the sound card,
// driven through the real main window (keys, mouse, menu commands) and the fake sound card.
#include "app/base/CommandTables.h"
#include "app/controls/CQuorvBar.h"
#include "app/dialogs/CCutDlg.h"
#include "app/dialogs/CEditDlg.h"
#include "app/playback/PlaybackEngine.h"
#include "app/views/CPellar3View.h"
#include "app/views/CPellar3ViewScale.h"
#include "platform/audio/FakeAudioBackend.h"
#include "settings/ScanOptions.h"
#include "settings/ViewOptions.h"
#include "tests/app/views/ClickViewFixture.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

namespace {

class ClickViewCommandsTest : public guitest::ClickViewTest {
protected:
    void TearDown() override {
        if (view_)
            view_->SetAudioBackend(nullptr);
        ClickViewTest::TearDown();
    }
    void UseFakeCard() {
        card_.AddDevice(AudioDirection::Output, {L"Speakers", 2, {}, {}, false});
        view_->SetAudioBackend(&card_);
        doc_->GetDoc().GetSettings().GetGlobalOptions().OutputDevice = 0;
    }
    // A user correction at position with a width code, current.
    void MakeCorrection(int64_t position, int32_t code) {
        CPellar3Doc &doc = doc_->GetDoc();
        doc.MoveCursor(position);
        const int index = doc.GetCurrentIndex();
        ASSERT_GE(index, 1);
        doc.GetRecords().Clicks()[index].type = ClickTypeUser;
        ASSERT_TRUE(doc.EditCorrection(index, code, 0));
        doc.SelectClick(doc.GetCurrentIndex());
    }
    Click &Current() { return *doc_->GetDoc().GetSelection().Current().get(); }
    // A sine at 100 mV a division (a canvas of 5000 pixels, the zero line at 2000), ten seconds in;
    // the scroll bar beside the view.
    wxScrollBar *OpenTallCanvas() {
        OpenSine(30);
        CPellar3Doc &doc = doc_->GetDoc();
        doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 10);
        frame_->SetVerticalScaleIndex(3);
        guitest::Pump();
        return view_ ? frame_->GetWaveFrame()->GetVerticalScrollBar() : nullptr;
    }
    static CEditDlg *EditWindow() {
        for (wxWindow *window : wxTopLevelWindows)
            if (auto *edit = dynamic_cast<CEditDlg *>(window))
                return edit;
        return nullptr;
    }
    // The main window's Delete command, as its accelerator sends it.
    void DeleteCommand() {
        wxCommandEvent event(wxEVT_MENU, WxIdOf(cmd::Delete));
        event.SetEventObject(frame_);
        frame_->ProcessWindowEvent(event);
        guitest::Pump();
    }
    // The Delete key as the user presses it over the view (the main window's accelerator).
    void PressDelete() {
        view_->SetFocus();
        guitest::Pump();
        wxUIActionSimulator sim;
        sim.Char(WXK_DELETE);
        guitest::Pump();
    }

    // The waveform frame's scroll bar moved as the user moves it.
    void Scroll(wxEventType type, int position = 0) {
        wxScrollBar *bar = frame_->GetWaveFrame()->GetScrollBar();
        ASSERT_NE(bar, nullptr);
        if (type == wxEVT_SCROLL_THUMBTRACK)
            bar->SetThumbPosition(position);
        wxScrollEvent event(type, bar->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(event);
    }

    template <class Window> static Window *TopLevel() {
        for (wxWindow *window : wxTopLevelWindows)
            if (auto *found = dynamic_cast<Window *>(window))
                return found;
        return nullptr;
    }
    static void Press(wxWindow *button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // The fake card plays until the view has seen the end (false if it never came).
    bool PlayOut() {
        for (int i = 0; i < 4000 && view_->IsPlaying(); ++i) {
            card_.Advance(4410);
            view_->OnPlaybackTimer();
        }
        return !view_->IsPlaying();
    }

    // The control bar's channel button pressed.
    void ToggleChannel(wxToggleButton *button) {
        button->SetValue(!button->GetValue());
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, button->GetId());
        event.SetInt(button->GetValue());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // The spectrogram's colour at a row of a column as a palette index (-1: not a palette colour).
    static int PaletteAt(const wxImage &image, int x, int y) {
        const auto &palette = lowerview::SpectrogramPalette();
        for (size_t i = 0; i < palette.size(); ++i)
            if (palette[i].r == image.GetRed(x, y) && palette[i].g == image.GetGreen(x, y) &&
                palette[i].b == image.GetBlue(x, y))
                return int(i);
        return -1;
    }
    static wxImage DrawLower(CPellar3View &lower) {
        const wxSize size = lower.GetClientSize();
        wxBitmap bitmap(size.x, size.y);
        {
            wxMemoryDC dc(bitmap);
            lower.Render(dc, size);
        }
        return bitmap.ConvertToImage();
    }

    FakeAudioBackend card_;
};

TEST_F(ClickViewCommandsTest, EnterAndEscInAdjustModeCloseTheEditWindow) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t at = doc.GetRecording().start + int64_t(44100) * 4 * 10;
    doc.MoveCursor(at);
    ASSERT_EQ(Current().type, ClickTypeTemp);
    Settle(50);
    // Insert, widen, Enter: the edit window applies and goes; the inserted correction stays.
    Key(WXK_INSERT);
    ASSERT_TRUE(view_->IsAdjustMode());
    CEditDlg *edit = EditWindow();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->IsShown());
    Key(WXK_UP);
    const int32_t code = Current().GetWidthCode();
    Key(WXK_RETURN);
    EXPECT_FALSE(view_->IsAdjustMode());
    EXPECT_FALSE(edit->IsShown());
    EXPECT_EQ(Current().type, ClickTypeUser);
    EXPECT_EQ(Current().GetWidthCode(), code);
    const Click accepted = Current();
    // A left-over Abort would put the temporary marker back: there is none to press.
    guitest::Pump();
    EXPECT_EQ(Current().type, ClickTypeUser);

    // Adjust again, widen, Esc: the window aborts and goes; the accepted correction is as it was.
    Draw(50);
    Key(WXK_INSERT);
    ASSERT_TRUE(view_->IsAdjustMode());
    ASSERT_TRUE(edit->IsShown());
    Key(WXK_UP);
    Key(WXK_UP);
    EXPECT_EQ(Current().GetWidthCode(), code + 8);
    Key(WXK_ESCAPE);
    EXPECT_FALSE(view_->IsAdjustMode());
    EXPECT_FALSE(edit->IsShown());
    EXPECT_EQ(Current().width, accepted.width);
    EXPECT_EQ(Current().position, accepted.position);
    EXPECT_EQ(Current().type, ClickTypeUser);
    guitest::SaveScreenshot(frame_, "waveform-view-adjust-closed");
}

TEST_F(ClickViewCommandsTest, DeleteKeyFollowsRemoveCurrentsRulesRealClick) {
    OpenSine(30);
    UseFakeCard();
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t at = doc.GetRecording().start + int64_t(44100) * 4 * 8;
    MakeCorrection(at, 40);
    Settle(100);
    const int count = doc.GetRecords().Clicks().GetCount();

    // It asks first; Cancel keeps the correction.
    prompter_.asked.clear();
    prompter_.answers = {IDCANCEL};
    PressDelete();
    ASSERT_EQ(prompter_.asked.size(), 1u);
    EXPECT_EQ(prompter_.asked[0].caption, L"Remove Correction");
    EXPECT_NE(prompter_.asked[0].text.find(L"Really Remove?"), std::wstring::npos);
    EXPECT_EQ(doc.GetRecords().Clicks().GetCount(), count);

    // Not in adjust mode, not while playing, not with filters applied: nothing asked, nothing gone.
    ASSERT_TRUE(view_->RunCommand(cmd::AdjustInsert));
    prompter_.asked.clear();
    DeleteCommand();
    EXPECT_TRUE(prompter_.asked.empty());
    EXPECT_EQ(doc.GetRecords().Clicks().GetCount(), count);
    Key(WXK_RETURN);
    ASSERT_FALSE(view_->IsAdjustMode());
    Draw(100);
    ASSERT_TRUE(view_->Audition(1));
    DeleteCommand();
    EXPECT_TRUE(prompter_.asked.empty());
    EXPECT_EQ(doc.GetRecords().Clicks().GetCount(), count);
    view_->StopPlayback();
    doc.GetFilterState().Applied().hum = true;
    Draw(100);
    DeleteCommand();
    EXPECT_TRUE(prompter_.asked.empty());
    EXPECT_EQ(doc.GetRecords().Clicks().GetCount(), count);
    doc.GetFilterState().Applied().hum = false;

    Draw(100);
    // OK removes it and leaves the cursor there.
    prompter_.answers = {IDOK};
    PressDelete();
    ASSERT_EQ(prompter_.asked.size(), 1u);
    EXPECT_EQ(Current().type, ClickTypeTemp);
    EXPECT_EQ(Current().position, at);

    // A cue asks its own question and leaves the cue list.
    Draw(100);
    ASSERT_TRUE(view_->RunCommand(cmd::InsertCue));
    ASSERT_EQ(doc.GetTrackList().CuePositions().size(), 1u);
    Draw(100);
    prompter_.asked.clear();
    prompter_.answers = {IDOK};
    PressDelete();
    ASSERT_EQ(prompter_.asked.size(), 1u);
    EXPECT_EQ(prompter_.asked[0].caption, L"Remove Cue Marker");
    EXPECT_TRUE(doc.GetTrackList().CuePositions().empty());
}

TEST_F(ClickViewCommandsTest, ScrollBarThumbAndStepsFollowTheDisplayTimeline) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    auto at = [&](int seconds) { return doc.GetRecording().start + int64_t(44100) * 4 * seconds; };
    doc.MoveCursor(at(20));
    frame_->SetHorizontalScaleStep(8);
    guitest::Pump();
    const int64_t s = frame_->GetFramesPerDivision();
    ASSERT_GT(s, 0);
    wxScrollBar *bar = frame_->GetWaveFrame()->GetScrollBar();
    ASSERT_GT(bar->GetPageSize(), 100);
    // The thumb at a frame puts that frame in the middle of the view.
    Scroll(wxEVT_SCROLL_THUMBTRACK, 44100 * 10 + int(doc.GetRecording().start / 4));
    EXPECT_NEAR(double(doc.GetSelection().Current().get()->GetBasePosition()), double(at(10)), 4);
    // Far left is the start of the side.
    Scroll(wxEVT_SCROLL_THUMBTRACK, 0);
    EXPECT_EQ(doc.GetSelection().Current().get()->GetBasePosition(), doc.GetRecording().start);

    // Two seconds cut out before the cursor: a step goes one division on from where the view is.
    doc.SetBlock(at(2), at(4));
    ASSERT_TRUE(doc.OnCutAndSplice());
    guitest::Pump();
    doc.MoveCursor(at(10));
    const int64_t display = doc.FileToSplicedPosition(at(10));
    Scroll(wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(doc.GetSelection().Current().get()->GetBasePosition(),
              doc.SplicedToFilePosition(display + 4 * s));
    Scroll(wxEVT_SCROLL_PAGEUP);
    EXPECT_EQ(doc.GetSelection().Current().get()->GetBasePosition(),
              doc.SplicedToFilePosition(display - 16 * s));
    // Pages near the end stop at the end of the data.
    doc.MoveCursor(doc.GetRecording().end - 8 * s);
    Scroll(wxEVT_SCROLL_PAGEDOWN);
    const int64_t end =
        doc.GetRecording().end - (doc.GetRecording().end - doc.GetRecording().alignmentOffset) % 4;
    EXPECT_EQ(doc.GetSelection().Current().get()->GetBasePosition(), end);
    guitest::SaveScreenshot(frame_, "waveform-view-scrolled-to-end");
}

TEST_F(ClickViewCommandsTest, CutPreviewButtonsComeBackWhenThePreviewEnds) {
    OpenSine(30);
    UseFakeCard();
    CPellar3Doc &doc = doc_->GetDoc();
    CentreOn(doc.GetRecording().start + int64_t(44100) * 4 * 10, 0);
    doc_->EnsureToolWindows();
    Settle(500);
    Drag(300, 500);
    ASSERT_TRUE(doc.GetSelection().HasBlock());
    ASSERT_TRUE(view_->RunCommand(cmd::CutAndSplice));
    CCutDlg *cut = TopLevel<CCutDlg>();
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(cut->IsShown());
    wxWindow *withCut = cut->FindWindow(CCutDlg::PreviewCut);
    wxWindow *withoutCut = cut->FindWindow(CCutDlg::PreviewNoCut);
    for (wxWindow *button : {withCut, withoutCut}) {
        SCOPED_TRACE(button->GetId());
        ASSERT_TRUE(button->IsEnabled());
        Press(button);
        ASSERT_TRUE(view_->IsPlaying());
        EXPECT_FALSE(withCut->IsEnabled());
        EXPECT_FALSE(withoutCut->IsEnabled());
        ASSERT_TRUE(PlayOut());
        EXPECT_TRUE(withCut->IsEnabled());
        EXPECT_TRUE(withoutCut->IsEnabled());
    }
    guitest::SaveScreenshot(cut, "cut-window-after-preview");
    Press(cut->FindWindow(wxID_CANCEL));
}

TEST_F(ClickViewCommandsTest, ChannelButtonsDuringPlaybackReachTheSoundAndTheLowerView) {
    OpenSine(30);
    UseFakeCard();
    CPellar3Doc &doc = doc_->GetDoc();
    doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 10);
    Settle(50);
    CPellar3View *lower = frame_->GetLowerView();
    ASSERT_NE(lower, nullptr);
    lower->SetDisplay(CPellar3View::kSpectrogram);
    guitest::Pump();
    ASSERT_TRUE(view_->RunCommand(cmd::PlayFromCursor));
    ASSERT_TRUE(view_->IsPlaying());
    card_.Advance(4410);
    view_->OnPlaybackTimer();
    const int64_t computed = lower->GetColumnsComputed();
    // The right channel off: what is played from then on has a silent right side.
    ToggleChannel(frame_->GetControlBar()->right);
    ASSERT_TRUE(view_->IsPlaying());
    EXPECT_FALSE(view_->GetPlaybackEngine()->GetRange().rightOn);
    card_.played.clear();
    card_.Advance(4410);
    view_->OnPlaybackTimer();
    ASSERT_GE(card_.played.size(), size_t(4 * 1000));
    int left = 0, right = 0;
    for (size_t i = 0; i + 3 < card_.played.size(); i += 4) {
        left = std::max(left, std::abs(int(int16_t(card_.played[i] | card_.played[i + 1] << 8))));
        right = std::max(right, std::abs(int(int16_t(card_.played[i + 2] | card_.played[i + 3] << 8))));
    }
    EXPECT_GT(left, 5000);
    EXPECT_EQ(right, 0);
    // The spectrogram below is drawn again from the channels now shown.
    EXPECT_TRUE(guitest::PumpUntil([&] { return lower->GetColumnsComputed() > computed; }, 3));
    guitest::SaveScreenshot(frame_, "main-window-right-channel-off-playing");
    view_->StopPlayback();
    ToggleChannel(frame_->GetControlBar()->right);
}

TEST_F(ClickViewCommandsTest, SpectrogramReadsTheDisplayTimelineAndTheShownChannels) {
    // Left: 2 kHz for 12 seconds, then 8 kHz; right: silence.
    const int rate = 44100;
    std::vector<uint8_t> audio;
    for (int i = 0; i < rate * 30; ++i) {
        const double hz = i < rate * 12 ? 2000 : 8000;
        const auto v = static_cast<int16_t>(12000 * std::sin(i * 2 * M_PI * hz / rate));
        audio.insert(audio.end(), {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), 0, 0});
    }
    path_ = folder_ / "tones.wav";
    ASSERT_TRUE(test_support::WriteWaveFile(path_, 1, 2, rate, 16, audio));
    CPellar3Doc &doc = doc_->GetDoc();
    ASSERT_TRUE(doc.OpenAudioFile(path_.wstring()));
    view_ = dynamic_cast<CClickView *>(frame_->GetWaveFrame()->GetView());
    auto at = [&](int seconds) { return doc.GetRecording().start + int64_t(rate) * 4 * seconds; };
    // Six seconds cut out: 8 seconds on the display are 14 in the file.
    doc.SetBlock(at(6), at(12));
    ASSERT_TRUE(doc.OnCutAndSplice());
    doc.MoveCursor(at(14));
    guitest::Pump();
    CPellar3View *lower = frame_->GetLowerView();
    const int width = lower->GetClientSize().x;
    lower->SetShownSpan(width, int64_t(width) * 20);
    lower->SetDisplay(CPellar3View::kSpectrogram);
    guitest::Pump();
    // Row of a frequency: 2 bins of 44100 / 512 Hz per row, from the bottom.
    auto row = [&](double hz) { return 127 - int(hz / (double(rate) / 512)) / 2; };
    const int x = width / 2 + 20;
    wxImage image = DrawLower(*lower);
    EXPECT_GT(PaletteAt(image, x, row(8000)), PaletteAt(image, x, row(2000)) + 10)
        << PaletteAt(image, x, row(8000)) << " " << PaletteAt(image, x, row(2000));
    guitest::SaveScreenshot(frame_, "lower-spectrogram-after-cut");
    // Only the silent right channel shown: nothing but black.
    ToggleChannel(frame_->GetControlBar()->left);
    guitest::Pump();
    image = DrawLower(*lower);
    EXPECT_LE(PaletteAt(image, x, row(8000)), 0);
    ToggleChannel(frame_->GetControlBar()->left);
}

TEST_F(ClickViewCommandsTest, VerticalScaleSetsTheCanvasAndTheCanvasScrolls) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 10);
    guitest::Pump();
    struct Row {
        int step, value, canvas, zeroLine;
    };
    // The spin of the control bar, one step at a time: canvas (10000 / V) x 50, zero line 200000 / V.
    wxSpinButton *spin = frame_->GetControlBar()->verticalSpin;
    frame_->SetVerticalScaleIndex(5);
    for (const Row &r : {Row{4, 200, 2500, 1000}, Row{3, 100, 5000, 2000}, Row{4, 200, 2500, 1000}}) {
        SCOPED_TRACE(r.step);
        const int before = spin->GetValue();
        spin->SetValue(r.step);
        wxSpinEvent event(r.step < before ? wxEVT_SPIN_DOWN : wxEVT_SPIN_UP, spin->GetId());
        event.SetPosition(r.step);
        event.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(frame_->GetVerticalScaleValue(), r.value);
        const VerticalLayout &layout = view_->GetVerticalLayout();
        EXPECT_EQ(layout.canvasHeight, r.canvas);
        EXPECT_EQ(layout.zeroLine, r.zeroLine);
        // The traces' middle is in the window's middle.
        const int h = view_->GetClientSize().y;
        EXPECT_EQ(layout.scrollY, layout.zeroLine + 100 / 2 + 25 - h / 2 - 25);
    }
    // The canvas scrolls by lines and pages.
    const int top = view_->GetVerticalLayout().scrollY;
    for (auto [type, move] : {std::pair{wxEVT_SCROLLWIN_LINEDOWN, 10},
                              {wxEVT_SCROLLWIN_PAGEDOWN, 110},
                              {wxEVT_SCROLLWIN_LINEUP, 100}}) {
        wxScrollWinEvent event(type, 0, wxVERTICAL);
        event.SetEventObject(view_);
        view_->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(view_->GetVerticalLayout().scrollY, top + move);
    }
    guitest::Pump();
    guitest::SaveScreenshot(frame_, "waveform-view-vertical-200");
}

// The first row of the view's picture mostly in the scale pen's white: the first trace's zero line
// (-1 when none is in the window).
int ZeroLineRow(CClickView &view) {
    wxBitmap bitmap;
    view.Render(bitmap, view.GetClientSize());
    const wxImage image = bitmap.ConvertToImage();
    for (int y = 0; y < image.GetHeight(); ++y) {
        int white = 0;
        for (int x = 0; x < image.GetWidth(); ++x)
            white += image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
        if (white > image.GetWidth() / 2)
            return y;
    }
    return -1;
}

TEST_F(ClickViewCommandsTest, VerticalScrollBarShowsAndMovesTheCanvas) {
    wxScrollBar *bar = OpenTallCanvas();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShownOnScreen());
    EXPECT_GE(bar->GetScreenPosition().x, view_->GetScreenPosition().x + view_->GetSize().x);
    const VerticalLayout &layout = view_->GetVerticalLayout();
    const int h = view_->GetClientSize().y;
    ASSERT_EQ(layout.canvasHeight, 5000);
    EXPECT_EQ(bar->GetRange(), 5000);
    EXPECT_EQ(bar->GetThumbSize(), h);
    EXPECT_EQ(bar->GetThumbPosition(), layout.scrollY);
    EXPECT_EQ(ZeroLineRow(*view_), layout.zeroLine - layout.scrollY);

    // The bar's lines are 10 pixels, its pages 100, its thumb goes anywhere on the canvas; the zero
    // line moves in the window by as much.
    struct Row {
        wxEventType type;
        int position, expected;
    };
    const int start = layout.scrollY;
    for (const Row &r : {Row{wxEVT_SCROLL_LINEDOWN, 0, start + 10},
                         Row{wxEVT_SCROLL_PAGEDOWN, 0, start + 110}, Row{wxEVT_SCROLL_LINEUP, 0, start + 100},
                         Row{wxEVT_SCROLL_THUMBTRACK, 1950, 1950}, Row{wxEVT_SCROLL_BOTTOM, 0, 5000 - h},
                         Row{wxEVT_SCROLL_TOP, 0, 0}, Row{wxEVT_SCROLL_THUMBRELEASE, 1800, 1800}}) {
        SCOPED_TRACE(r.expected);
        if (r.type == wxEVT_SCROLL_THUMBTRACK || r.type == wxEVT_SCROLL_THUMBRELEASE)
            bar->SetThumbPosition(r.position);
        wxScrollEvent event(r.type, bar->GetId(), r.position, wxVERTICAL);
        event.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(layout.scrollY, r.expected);
        EXPECT_EQ(bar->GetThumbPosition(), r.expected);
        const int y = layout.zeroLine - layout.scrollY;
        EXPECT_EQ(ZeroLineRow(*view_), y >= 0 && y < h ? y : -1);
    }
    guitest::Pump();
    guitest::SaveScreenshot(frame_, "waveform-view-vertical-scrolled");

    // A coarser scale shrinks the canvas and the bar with it.
    frame_->SetVerticalScaleIndex(5);
    guitest::Pump();
    EXPECT_EQ(bar->GetRange(), 1000);
    EXPECT_EQ(bar->GetThumbPosition(), layout.scrollY);
    EXPECT_LE(layout.scrollY, std::max(0, 1000 - h));
}

TEST_F(ClickViewCommandsTest, VerticalScrollBarTakesAMouseClickRealClick) {
    wxScrollBar *bar = OpenTallCanvas();
    ASSERT_NE(bar, nullptr);
    const int before = view_->GetVerticalLayout().scrollY;
    // A click low in the trough moves the canvas down (by a page or to the place, as the theme has it).
    wxUIActionSimulator sim;
    sim.MouseMove(bar->ClientToScreen(wxPoint(bar->GetClientSize().x / 2, bar->GetClientSize().y - 8)));
    guitest::Pump();
    sim.MouseClick();
    ASSERT_TRUE(guitest::PumpUntil([&] { return view_->GetVerticalLayout().scrollY > before; }, 5));
    guitest::Pump();
    const VerticalLayout &layout = view_->GetVerticalLayout();
    EXPECT_EQ(bar->GetThumbPosition(), layout.scrollY);
    const int y = layout.zeroLine - layout.scrollY;
    EXPECT_EQ(ZeroLineRow(*view_), y >= 0 && y < view_->GetClientSize().y ? y : -1);
    guitest::SaveScreenshot(frame_, "waveform-view-vertical-clicked");
}

TEST_F(ClickViewCommandsTest, AdjustBackgroundSuspendedPaintAndInsertWidth) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t at = doc.GetRecording().start + int64_t(44100) * 4 * 10;
    ViewOptions &options = settings_->options.View;
    // In adjust mode the background takes the adjust colours; a marker inserted with the scan's normal
    // width starts at code 100 (then one Up).
    struct Row {
        int background;
        CorrectionWidth width;
        wxColour colour;
    };
    for (const Row &r : {Row{0, CorrectionWidth::Normal, wxColour(0, 150, 150)},
                         Row{1, CorrectionWidth::Narrow, wxColour(150, 200, 200)},
                         Row{2, CorrectionWidth::Normal, wxColour(0, 150, 150)}}) {
        SCOPED_TRACE(r.background);
        options.Background = static_cast<ViewBackground>(r.background);
        settings_->options.Settings.Scan.ZoDidok.CorWidth = r.width;
        doc.MoveCursor(at);
        ASSERT_EQ(Current().type, ClickTypeTemp);
        const int32_t marker = Current().GetWidthCode();
        Settle(50);
        EXPECT_EQ(ClickViewTest::At(Draw(50), 5, 5), CClickView::BackgroundColour(r.background));
        ASSERT_TRUE(view_->RunCommand(cmd::AdjustInsert));
        EXPECT_EQ(Current().GetWidthCode(), (r.width == CorrectionWidth::Normal ? 100 : marker) + 4);
        EXPECT_EQ(ClickViewTest::At(Draw(50), 5, 5), r.colour);
        if (r.background == 1)
            guitest::SaveScreenshot(frame_, "waveform-view-adjust-white");
        view_->EndAdjust(false);
        EXPECT_EQ(ClickViewTest::At(Draw(50), 5, 5), CClickView::BackgroundColour(r.background));
    }
    options.Background = static_cast<ViewBackground>(0);
    settings_->options.Settings.Scan.ZoDidok.CorWidth = CorrectionWidth::Normal;

    // While a cut rebuilds the records the view keeps its last picture; after it, it draws anew.
    doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 20);
    view_->Refresh();
    guitest::Pump();
    const int64_t shown = view_->GetPaintedGeometry().centre;
    DocumentViews &views = *doc_;
    views.SuspendDrawing(true);
    EXPECT_TRUE(view_->IsPaintSuspended());
    doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 5);
    view_->Refresh();
    guitest::Pump();
    EXPECT_EQ(view_->GetPaintedGeometry().centre, shown);
    views.SuspendDrawing(false);
    EXPECT_TRUE(guitest::PumpUntil([&] { return view_->GetPaintedGeometry().centre != shown; }, 3));
}

TEST_F(ClickViewCommandsTest, OverviewSignatureBlockBandAndCursorLine) {
    OpenSine(30, 20);
    CPellar3Doc &doc = doc_->GetDoc();
    CPellar3View *lower = frame_->GetLowerView();
    lower->SetDisplay(CPellar3View::kOverview);
    std::vector<int> &counts = doc.GetRecording().clickCounts;
    ASSERT_GT(counts.size(), 10u);
    std::fill(counts.begin(), counts.end(), 0);
    counts[5] = 60;  // y 40 - 20 = 20
    counts[6] = 200; // above 35 x 3: y 5
    doc.Flags().signature = true;
    doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 2);
    guitest::Pump();
    const wxSize size = lower->GetClientSize();
    wxImage image = DrawLower(*lower);
    const wxColour red(255, 0, 0);
    int64_t start = doc.GetRecording().start;
    const double bpp = double(doc.GetRecording().end - start) / size.x;
    auto xOf = [&](int64_t position) { return int(std::floor((position - start) / bpp)); };
    // The line reaches 40 - 60 / 3 over block 5 and 5 over block 6, and lies at 40 elsewhere.
    auto redRows = [&](int x) {
        std::vector<int> rows;
        for (int y = 0; y < 50; ++y)
            if (ClickViewTest::At(image, x, y) == red)
                rows.push_back(y);
        return rows;
    };
    ASSERT_FALSE(redRows(xOf(6 * 0x40000)).empty());
    EXPECT_EQ(redRows(xOf(6 * 0x40000)).front(), 20);
    EXPECT_EQ(redRows(xOf(7 * 0x40000)).front(), 5);
    EXPECT_EQ(redRows(xOf(2 * 0x40000)).front(), 40);
    // The block band is the inverse of what lies under it.
    const wxImage plain = image;
    doc.SetBlock(doc.GetRecording().start + int64_t(44100) * 4 * 10,
                 doc.GetRecording().start + int64_t(44100) * 4 * 14);
    image = DrawLower(*lower);
    const int inside = xOf(doc.GetRecording().start + int64_t(44100) * 4 * 12);
    for (int y : {91, 105, 119}) {
        const wxColour was = ClickViewTest::At(plain, inside, y), now = ClickViewTest::At(image, inside, y);
        EXPECT_EQ(now, wxColour(255 - was.Red(), 255 - was.Green(), 255 - was.Blue())) << y;
    }
    EXPECT_EQ(ClickViewTest::At(image, inside, 85), ClickViewTest::At(plain, inside, 85));
    guitest::SaveScreenshot(frame_, "lower-overview-signature-block");
    // Right of the panel the cursor line starts below it.
    const int panelLeft = lower->GetPanel()->GetPosition().x;
    ASSERT_LT(panelLeft, size.x - 4);
    doc.SetBlock(0, 0);
    doc.MoveCursor(doc.GetRecording().start + int64_t(double(size.x - 2) * bpp));
    lower->SetCursorPosition(-1, false);
    image = DrawLower(*lower);
    const int cursor = xOf(doc.FileToSplicedPosition(doc.GetSelection().Current().get()->position));
    ASSERT_GE(cursor, panelLeft);
    EXPECT_NE(ClickViewTest::At(image, cursor, 60), wxColour(32, 32, 32));
    EXPECT_EQ(ClickViewTest::At(image, cursor, 20), ClickViewTest::At(image, cursor - 1, 20));
}

TEST_F(ClickViewCommandsTest, ADeviceThatWillNotResetSaysSoWhenPlaybackStops) {
    OpenSine(30);
    UseFakeCard();
    CPellar3Doc &doc = doc_->GetDoc();
    doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 10);
    Settle(50);
    card_.resetErrors[L"Speakers"] = L"Device unavailable";
    ASSERT_TRUE(view_->RunCommand(cmd::PlayFromCursor));
    prompter_.asked.clear();
    Key(WXK_ESCAPE);
    EXPECT_FALSE(view_->IsPlaying());
    ASSERT_EQ(prompter_.asked.size(), 1u);
    EXPECT_EQ(prompter_.asked[0].text, L"Stop/Reset:Device unavailable");
    // A device that resets cleanly says nothing.
    card_.resetErrors.clear();
    ASSERT_TRUE(view_->RunCommand(cmd::PlayFromCursor));
    Key(WXK_ESCAPE);
    EXPECT_EQ(prompter_.asked.size(), 1u);
}

} // namespace
