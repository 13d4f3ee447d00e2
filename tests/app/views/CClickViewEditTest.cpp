// The waveform view's interaction driven by simulated mouse and key events on the real window: the
// document changes as the user meant, and cancelling the adjustment puts the record back.
#include "app/base/CommandTables.h"
#include "settings/ViewOptions.h"
#include "tests/app/views/ClickViewFixture.h"

#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

namespace {

using guitest::ClickViewTest;

class ClickViewEditTest : public ClickViewTest {
protected:
    // A user correction at position with a width code, current.
    int MakeCorrection(int64_t position, int32_t code) {
        CPellar3Doc &doc = doc_->GetDoc();
        doc.MoveCursor(position);
        const int index = doc.GetCurrentIndex();
        EXPECT_GE(index, 1);
        doc.GetRecords().Clicks()[index].type = ClickTypeUser;
        EXPECT_TRUE(doc.EditCorrection(index, code, 0));
        doc.SelectClick(doc.GetCurrentIndex());
        return doc.GetCurrentIndex();
    }
    Click &Current() { return *doc_->GetDoc().GetSelection().Current().get(); }
};

TEST_F(ClickViewEditTest, InsertAdjustWithKeysAndMouseThenCancelRestores) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t at = 44100 * 4 * 10;
    doc.MoveCursor(at);
    ASSERT_EQ(Current().type, ClickTypeTemp);
    Settle(50);
    std::wstring caption, instruction;
    view_->onAdjustStarted = [&](const std::wstring &c, const std::wstring &i) {
        caption = c;
        instruction = i;
    };
    // Insert: the temporary marker becomes a user correction a normal width wide, widened once.
    ASSERT_TRUE(view_->RunCommand(cmd::AdjustInsert));
    EXPECT_TRUE(view_->IsAdjustMode());
    EXPECT_EQ(caption, L"Insert Correction");
    EXPECT_EQ(instruction, L"Use the Mouse and/or Cursor Keys\nto adjust Width or Position");
    EXPECT_EQ(Current().type, ClickTypeUser);
    EXPECT_EQ(Current().GetWidthCode(), 104);
    const int64_t placed = Current().position;

    // Keys in adjust mode: width by 4 within 0..300, place by a frame, a division, a hundredth of
    // the window.
    struct Row {
        int key;
        bool shift, ctrl;
        int32_t startCode, code;
        int64_t move;
    };
    const int64_t fpd = 50;
    const Row rows[] = {
        {WXK_UP, false, false, 104, 108, 0},       {WXK_DOWN, false, false, 108, 104, 0},
        {WXK_UP, false, false, 298, 300, 0},       {WXK_UP, false, false, 300, 300, 0},
        {WXK_DOWN, false, false, 3, 0, 0},         {WXK_RIGHT, false, false, 40, 40, 4},
        {WXK_RIGHT, true, false, 40, 40, fpd * 4}, {WXK_LEFT, false, true, 40, 40, -8 * fpd * 4},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.key);
        ASSERT_TRUE(doc.EditCorrection(doc.GetCurrentIndex(), r.startCode, 0));
        const int64_t before = Current().position;
        Key(r.key, r.shift, r.ctrl);
        EXPECT_EQ(Current().GetWidthCode(), r.code);
        EXPECT_EQ(Current().position, before + r.move);
    }
    // Shift+click moves the correction under the mouse.
    Draw(50);
    const int64_t target = view_->FilePositionFromX(500);
    Mouse(wxEVT_LEFT_DOWN, 500, true, true);
    Mouse(wxEVT_LEFT_UP, 500, false);
    EXPECT_EQ(Current().position, target);
    // Accepted (Enter): the correction stays.
    Key(WXK_RETURN);
    EXPECT_FALSE(view_->IsAdjustMode());
    const Click accepted = Current();
    EXPECT_NE(accepted.position, placed);

    // Adjust again by grabbing the edge of the band and dragging it; Esc puts everything back.
    ASSERT_TRUE(doc.EditCorrection(doc.GetCurrentIndex(), 20, 0));
    const Click before = Current();
    const wxImage image = Draw(50);
    const int edge = view_->GetHighlightRight();
    ASSERT_GT(edge, 400);
    Mouse(wxEVT_LEFT_DOWN, edge, true);
    ASSERT_TRUE(view_->IsAdjustMode());
    EXPECT_EQ(caption, L"User Adjust Mode");
    const int centre = 400;
    struct DragRow {
        int x;
        int32_t code;
    };
    // Width code min(4 x (d x fpd / 25), 300) for d pixels from the centre.
    for (const DragRow &r : {DragRow{centre + 10, 80}, DragRow{centre - 3, 24}, DragRow{centre + 60, 300}}) {
        Mouse(wxEVT_MOTION, r.x, true);
        EXPECT_EQ(Current().GetWidthCode(), r.code) << r.x;
    }
    Mouse(wxEVT_LEFT_UP, centre + 60, false);
    Key(WXK_ESCAPE);
    EXPECT_FALSE(view_->IsAdjustMode());
    EXPECT_EQ(Current().width, before.width);
    EXPECT_EQ(Current().position, before.position);
    view_->Refresh();
    guitest::Pump();
    guitest::SaveScreenshot(frame_, "waveform-view-adjust");
}

TEST_F(ClickViewEditTest, ShrinkRemoveChannelsAndCues) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t at = 44100 * 4 * 8;
    MakeCorrection(at, 100);
    Settle(100);
    // Shrink: code 100 becomes (100 / 12) x 4 = 32, in adjust mode.
    std::wstring caption;
    view_->onAdjustStarted = [&](const std::wstring &c, const std::wstring &) { caption = c; };
    ASSERT_TRUE(view_->RunCommand(cmd::ShrinkCorrection));
    EXPECT_EQ(Current().GetWidthCode(), 32);
    EXPECT_EQ(caption, L"Shrink Correction");
    view_->EndAdjust(true);

    // One channel only: no question, the flag toggles and the record becomes the user's.
    Draw(100);
    prompter_.asked.clear();
    ASSERT_TRUE(view_->IsCommandEnabled(cmd::LeftChannel));
    ASSERT_TRUE(view_->RunCommand(cmd::LeftChannel));
    EXPECT_TRUE(prompter_.asked.empty());
    EXPECT_EQ(Current().width & Click::RightChannelOnly, Click::RightChannelOnly);
    bool checked = true;
    view_->IsCommandEnabled(cmd::LeftChannel, &checked);
    EXPECT_FALSE(checked);

    // Remove Current asks; Cancel keeps the correction, OK removes it and leaves the cursor there.
    const int count = doc.GetRecords().Clicks().GetCount();
    prompter_.answers = {IDCANCEL};
    EXPECT_FALSE(view_->RunCommand(cmd::RemoveCurrent));
    EXPECT_EQ(doc.GetRecords().Clicks().GetCount(), count);
    prompter_.answers = {IDOK};
    ASSERT_TRUE(view_->RunCommand(cmd::RemoveCurrent));
    ASSERT_FALSE(prompter_.asked.empty());
    EXPECT_NE(prompter_.asked.back().text.find(L"Really Remove?"), std::wstring::npos);
    EXPECT_EQ(prompter_.asked.back().caption, L"Remove Correction");
    EXPECT_EQ(Current().type, ClickTypeTemp);
    EXPECT_EQ(Current().position, at);

    // Insert Cue: a cue marker at the cursor, listed; the same place again is refused.
    Draw(100);
    ASSERT_TRUE(view_->RunCommand(cmd::InsertCue));
    EXPECT_EQ(Current().type, ClickTypeCue);
    ASSERT_EQ(doc.GetTrackList().CuePositions().size(), 1u);
    EXPECT_EQ(int64_t(doc.GetTrackList().CuePositions()[0]), Current().position);
    EXPECT_NEAR(double(Current().position), double(at), 8);
    EXPECT_FALSE(view_->RunCommand(cmd::InsertCue));
    EXPECT_EQ(doc.GetTrackList().CuePositions().size(), 1u);
    // Removing the cue takes it off the list too.
    Draw(100);
    prompter_.answers = {IDOK};
    ASSERT_TRUE(view_->RunCommand(cmd::RemoveCurrent));
    EXPECT_NE(prompter_.asked.back().text.find(L"Cue Marker"), std::wstring::npos);
    EXPECT_EQ(prompter_.asked.back().caption, L"Remove Cue Marker");
    EXPECT_TRUE(doc.GetTrackList().CuePositions().empty());

    // Find by type: the cues one after the other, then a beep at the end.
    auto &options = settings_->options.View;
    options.FindSelection = FindSelectionMode::Cue;
    for (int64_t p : {at + 40000, at + 80000}) {
        doc.MoveCursor(p);
        Draw(100);
        ASSERT_TRUE(view_->InsertCue());
    }
    doc.MoveCursor(at);
    EXPECT_TRUE(view_->Find(true));
    EXPECT_EQ(Current().type, ClickTypeCue);
    EXPECT_NEAR(double(Current().position), double(at + 40000), 8);
    EXPECT_TRUE(view_->Find(true));
    EXPECT_NEAR(double(Current().position), double(at + 80000), 8);
    EXPECT_FALSE(view_->Find(true));
    EXPECT_TRUE(view_->Find(false));
    EXPECT_NEAR(double(Current().position), double(at + 40000), 8);
}

TEST_F(ClickViewEditTest, BlocksAreDraggedMovedResizedAndHeldToTheirLimits) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    CentreOn(44100 * 4 * 10, 0);
    Settle(50);
    // A new block from the drag.
    Drag(450, 550);
    ASSERT_TRUE(doc.GetSelection().HasBlock());
    EXPECT_EQ(doc.GetSelection().GetBlockStart(), view_->FilePositionFromX(451));
    EXPECT_EQ(doc.GetSelection().GetBlockEnd(), view_->FilePositionFromX(551));
    EXPECT_EQ(view_->ContextMenuId(), 130);
    EXPECT_TRUE(view_->IsCommandEnabled(cmd::PlayBlockCorrected));
    EXPECT_FALSE(view_->IsCommandEnabled(cmd::RemoveCurrent));
    const wxImage image = Draw(50);
    guitest::SaveScreenshot(frame_, "waveform-view-block-drag");

    struct Row {
        const char *what;
        int from, to;
        int left, right;
    };
    const int l = view_->XFromFilePosition(doc.GetSelection().GetBlockStart());
    const int r = view_->XFromFilePosition(doc.GetSelection().GetBlockEnd());
    const Row rows[] = {
        // Inside: the whole block moves by the mouse's movement.
        {"move", (l + r) / 2, (l + r) / 2 + 40, l + 40, r + 40},
        // On the right edge: that edge follows.
        {"right edge", r + 40, r + 100, l + 40, r + 100},
        // On the left edge: that edge follows.
        {"left edge", l + 40, l + 10, l + 10, r + 100},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Drag(row.from, row.to);
        ASSERT_TRUE(doc.GetSelection().HasBlock());
        EXPECT_NEAR(double(view_->XFromFilePosition(doc.GetSelection().GetBlockStart())), row.left, 2);
        EXPECT_NEAR(double(view_->XFromFilePosition(doc.GetSelection().GetBlockEnd())), row.right, 2);
    }
    // A click well outside the block cancels it.
    Mouse(wxEVT_LEFT_DOWN, 50, true);
    Mouse(wxEVT_LEFT_UP, 50, false);
    EXPECT_FALSE(doc.GetSelection().HasBlock());
    EXPECT_FALSE(view_->HasBlock());
    EXPECT_EQ(view_->ContextMenuId(), 106);
    std::unique_ptr<wxMenu> menu = view_->MakeContextMenu();
    EXPECT_EQ(menu->FindItem(WxIdOf(cmd::AdjustInsert))->GetItemLabelText(), L"Adjust/Insert Correction");
    EXPECT_EQ(menu->GetMenuItemCount(), 14u);

    // With the cut window open a block of 4 pixels or less is not taken.
    view_->SetCutWindowOpen(true);
    Drag(300, 304);
    EXPECT_FALSE(doc.GetSelection().HasBlock());
    view_->SetCutWindowOpen(false);

    // Profile capture: a click gives a tenth of a second; the edge stays between 0.1 and 1 second
    // (44 and 441 pixels at 5000 frames a division).
    view_->SetProfileCapture(true);
    Settle(5000);
    Mouse(wxEVT_LEFT_DOWN, 100, true);
    EXPECT_EQ(view_->GetDragRight() - view_->GetDragLeft(), 44100 * 5 / 5000);
    Mouse(wxEVT_LEFT_UP, 100, false);
    ASSERT_TRUE(doc.GetSelection().HasBlock());
    EXPECT_NEAR(double(doc.GetSelection().GetBlockEnd() - doc.GetSelection().GetBlockStart()), 44100 * 4 / 10,
                800);
    const int pl = view_->XFromFilePosition(doc.GetSelection().GetBlockStart());
    const int pr = view_->XFromFilePosition(doc.GetSelection().GetBlockEnd());
    struct Limit {
        int to, expected;
    };
    for (const Limit &limit : {Limit{pl + 600, pr}, Limit{pl + 200, pl + 200}, Limit{pl + 20, pl + 200}}) {
        const int from = view_->XFromFilePosition(doc.GetSelection().GetBlockEnd());
        Mouse(wxEVT_LEFT_DOWN, from, true);
        Mouse(wxEVT_MOTION, limit.to, true);
        Mouse(wxEVT_LEFT_UP, limit.to, false);
        EXPECT_NEAR(double(view_->XFromFilePosition(doc.GetSelection().GetBlockEnd())), limit.expected, 2)
            << limit.to;
    }
    view_->SetProfileCapture(false);
}

TEST_F(ClickViewEditTest, TrackBoundaryDraggedToASectorAndPutBackOnCancel) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    SplitTracks();
    SelectTrackMarker(-3);
    const Click original = Current();
    const int64_t trackEnd = doc.GetTrackList().Tracks()[1].end;
    Settle(50);
    // The handle at the centre: the gap and the boundary's label are drawn, the highlight runs right.
    EXPECT_EQ(view_->GetHighlightLeft(), 400);
    Mouse(wxEVT_LEFT_DOWN, 401, true);
    ASSERT_TRUE(view_->IsAdjustMode());
    Mouse(wxEVT_MOTION, 500, true);
    EXPECT_EQ(Current().type, 100);
    const wxImage dragged = Draw(50);
    guitest::SaveScreenshot(frame_, "waveform-view-boundary");
    Mouse(wxEVT_LEFT_UP, 500, false);
    EXPECT_EQ(Current().type, 0);
    const int64_t moved = doc.SplicedToFilePosition(doc.FileToSplicedPosition(original.position) + 100 * 4);
    EXPECT_EQ(Current().position, moved / 2352 * 2352 + doc.GetRecording().start % 4);
    EXPECT_EQ((Current().position - doc.GetRecording().start % 4) % 2352, 0);
    EXPECT_EQ(doc.GetTrackList().Tracks()[1].end, doc.FileToSplicedPosition(Current().position));
    // The edit window's cancel puts the boundary back.
    view_->EndAdjust(false);
    EXPECT_EQ(Current().position, original.position);
    EXPECT_EQ(doc.GetTrackList().Tracks()[1].end, trackEnd);
}

TEST_F(ClickViewEditTest, UpDownWalkTheListedRowsAndHeldKeysActTheirRepeatCount) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    auto at = [&](int seconds) { return doc.GetRecording().start + int64_t(44100) * 4 * seconds; };
    // Magnitudes 5 are below the list's threshold: the list leaves them out.
    doc_->SetListFilter(21, 1165);
    ReplaceRecords({Click(at(2), 8, 50), Click(at(3), 8, 5), Click(at(4), 8, 60), Click(at(5), 8, 5),
                    Click(at(6), 8, 70), Click(at(7), 8, 80)});
    doc.SelectClick(1);
    Settle(100);
    struct Row {
        int key;
        bool shift;
        int index;
    };
    // Down and Up step through the rows shown; with Shift through every record.
    const Row rows[] = {{WXK_DOWN, false, 3}, {WXK_DOWN, true, 4},  {WXK_UP, false, 3},
                        {WXK_UP, true, 2},    {WXK_DOWN, false, 3}, {WXK_DOWN, false, 5}};
    for (const Row &r : rows) {
        Key(r.key, r.shift);
        EXPECT_EQ(doc.GetCurrentIndex(), r.index) << r.key << " " << r.shift;
    }

    // From the free cursor Shift goes to the record after it, or back to the one before.
    for (auto [key, index] : {std::pair{WXK_DOWN, 4}, {WXK_UP, 3}}) {
        CentreOn(at(4) + 400, 0);
        Settle(100);
        ASSERT_EQ(doc.GetCurrentIndex(), -1);
        Key(key, true);
        EXPECT_EQ(doc.GetCurrentIndex(), index) << key;
    }

    // A held Down: the first press acts at once, the repeats that piled up act together after.
    doc.SelectClick(1);
    Settle(100);
    Key(WXK_DOWN);
    for (int n = 0; n < 2; ++n) {
        guitest::KeyPress repeat(WXK_DOWN, view_, true);
        view_->GetEventHandler()->ProcessEvent(repeat);
    }
    EXPECT_EQ(doc.GetCurrentIndex(), 3);
    guitest::Pump();
    EXPECT_EQ(doc.GetCurrentIndex(), 6);

    // A held Right moves the cursor by as many divisions as it was pressed; another key first takes
    // the waiting repeats.
    doc.MoveCursor(at(10));
    Settle(100);
    const int64_t division = 100 * 4;
    const int64_t before = Current().GetBasePosition();
    Key(WXK_RIGHT);
    for (int n = 0; n < 3; ++n) {
        guitest::KeyPress repeat(WXK_RIGHT, view_, true);
        view_->GetEventHandler()->ProcessEvent(repeat);
    }
    EXPECT_EQ(Current().GetBasePosition(), before + division);
    Key(WXK_LEFT);
    EXPECT_EQ(Current().GetBasePosition(), before + 3 * division);
    guitest::Pump();
    EXPECT_EQ(Current().GetBasePosition(), before + 3 * division);
}

TEST_F(ClickViewEditTest, PointerOverTheViewShowsItsTimeRealClick) {
    OpenSine(30);
    CPellar3Doc &doc = doc_->GetDoc();
    doc.MoveCursor(doc.GetRecording().start + int64_t(44100) * 4 * 10);
    for (int step = 1; step <= 20 && frame_->GetFramesPerDivision() != 50; ++step)
        frame_->SetHorizontalScaleStep(step);
    guitest::Pump();
    ASSERT_EQ(frame_->GetFramesPerDivision(), 50);
    const int width = view_->GetClientSize().x;
    wxUIActionSimulator sim;
    // 100 pixels right of the centre at a frame per pixel: 101 frames (2 ms) after 10 seconds.
    sim.MouseMove(view_->ClientToScreen(wxPoint(width / 2 + 100, 100)));
    ASSERT_TRUE(guitest::PumpUntil([&] { return doc.Flags().hoverPosition != 0; }));
    EXPECT_EQ(doc.Flags().hoverPosition, view_->FilePositionFromX(width / 2 + 100));
    wxStatusBar *bar = frame_->GetStatusBar();
    EXPECT_TRUE(guitest::PumpUntil([&] {
        return bar->GetStatusText(CMainFrame::kTracksPane) == L" 00:10:002";
    })) << bar->GetStatusText(CMainFrame::kTracksPane);
    // Far left of the data's start the time stops at the start.
    doc.MoveCursor(doc.GetRecording().start + 400);
    view_->Refresh();
    guitest::Pump();
    sim.MouseMove(view_->ClientToScreen(wxPoint(5, 100)));
    ASSERT_TRUE(guitest::PumpUntil([&] { return doc.Flags().hoverPosition == doc.GetRecording().start; }));
    EXPECT_TRUE(guitest::PumpUntil([&] {
        return bar->GetStatusText(CMainFrame::kTracksPane) == L" 00:00:000";
    })) << bar->GetStatusText(CMainFrame::kTracksPane);
}

} // namespace
