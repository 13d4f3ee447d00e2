#include "app/controls/CSliderCtrlEx.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

TEST(CSliderCtrlExTest, SnapsDownUpAndToTheNearestTick) {
    const std::vector<int> ticks = {32, 40, 48};
    struct Row {
        int value, mode, expected;
    };
    const Row rows[] = {
        {43, 2, 40}, {45, 2, 48}, {44, 2, 48}, {41, 1, 48}, {43, 0, 40},
        {40, 0, 40}, {30, 0, 32}, {30, 2, 32}, {50, 1, 50}, // above every tick stays
    };
    for (const Row &row : rows)
        EXPECT_EQ(CSliderCtrlEx::SnapToTicks(ticks, row.value, row.mode), row.expected) << row.value;
    EXPECT_EQ(CSliderCtrlEx::SnapToTicks({}, 43, 2), 43);
}

class SliderDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_ = new wxDialog(nullptr, wxID_ANY, L"Slider");
        slider_ = new CSliderCtrlEx(dialog_, 1100, 32, 32, 48, wxDefaultPosition, wxSize(200, -1));
        edit_ = new wxTextCtrl(dialog_, 1101);
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(edit_);
        row->Add(slider_, 1);
        dialog_->SetSizerAndFit(row);
        slider_->SetTickValues({32, 40, 48});
        slider_->SetBuddyEdit(edit_, true);
        dialog_->Show();
        guitest::PumpUntil([this] { return dialog_->IsShownOnScreen(); });
    }
    void TearDown() override { dialog_->Destroy(); }
    void Scroll(wxEventType type, int position) {
        // What the control does before it tells: it has moved already.
        slider_->wxSlider::SetValue(position);
        wxScrollEvent event(type, slider_->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(slider_);
        slider_->GetEventHandler()->ProcessEvent(event);
    }

    wxDialog *dialog_ = nullptr;
    CSliderCtrlEx *slider_ = nullptr;
    wxTextCtrl *edit_ = nullptr;
};

TEST_F(SliderDialog, LineStepsSnapInTheirDirectionAndTheBuddyFollows) {
    slider_->SetValue(40);
    Scroll(wxEVT_SCROLL_LINEDOWN, 41);
    EXPECT_EQ(slider_->GetValue(), 48);
    EXPECT_EQ(edit_->GetValue(), L"48");
    Scroll(wxEVT_SCROLL_LINEUP, 47);
    EXPECT_EQ(slider_->GetValue(), 40);
    Scroll(wxEVT_SCROLL_THUMBTRACK, 45);
    EXPECT_EQ(slider_->GetValue(), 48);
    // Dragged onto a tick: nothing to snap, and the buddy follows all the same.
    Scroll(wxEVT_SCROLL_THUMBTRACK, 40);
    EXPECT_EQ(slider_->GetValue(), 40);
    EXPECT_EQ(edit_->GetValue(), L"40");
}

TEST_F(SliderDialog, TypingInTheBuddyMovesTheSliderToTheNearestTick) {
    edit_->SetValue(L"43");
    EXPECT_EQ(slider_->GetValue(), 40);
    EXPECT_EQ(edit_->GetValue(), L"43"); // the buddy keeps what was typed
    edit_->SetValue(L"45");
    EXPECT_EQ(slider_->GetValue(), 48);
    edit_->SetValue(L"99");
    EXPECT_EQ(slider_->GetValue(), 48);
}

TEST_F(SliderDialog, ArrowKeysAndClicksOnTheTroughStepFromTickToTick) {
    // GTK turns the arrow keys into line steps and a click beside the thumb into a page step, after
    // moving the slider by one; the slider then snaps on.
    slider_->SetValue(32);
    Scroll(wxEVT_SCROLL_LINEDOWN, 33); // Right
    EXPECT_EQ(slider_->GetValue(), 40);
    Scroll(wxEVT_SCROLL_PAGEDOWN, 41); // click right of the thumb
    EXPECT_EQ(slider_->GetValue(), 48);
    Scroll(wxEVT_SCROLL_PAGEUP, 47); // click left of the thumb
    EXPECT_EQ(slider_->GetValue(), 40);
    Scroll(wxEVT_SCROLL_LINEUP, 39); // Left
    EXPECT_EQ(slider_->GetValue(), 32);
    EXPECT_EQ(edit_->GetValue(), L"32");
    guitest::SaveScreenshot(dialog_, "slider");
}

// The slider and its buddy box live and go apart: a box handed over to another slider, or left
// behind by a slider destroyed first, reaches no slider it no longer belongs to, and a slider whose
// box went first snaps on without it.
TEST_F(SliderDialog, ABuddyAndItsSliderGoTheirOwnWaysSafely) {
    auto *second = new wxTextCtrl(dialog_, 1102);
    slider_->SetValue(32);
    slider_->SetBuddyEdit(second, true);
    EXPECT_EQ(second->GetValue(), L"32");
    edit_->SetValue(L"48");
    EXPECT_EQ(slider_->GetValue(), 32) << "the former buddy still moves the slider";
    second->SetValue(L"47");
    EXPECT_EQ(slider_->GetValue(), 48);

    // The slider goes first; its box is typed in and then left.
    slider_->Destroy();
    slider_ = nullptr;
    second->SetValue(L"43");
    wxFocusEvent left(wxEVT_KILL_FOCUS, second->GetId());
    left.SetEventObject(second);
    second->GetEventHandler()->ProcessEvent(left);
    EXPECT_EQ(second->GetValue(), L"43");

    // A slider whose box went first.
    auto *slider = new CSliderCtrlEx(dialog_, 1103, 32, 32, 48);
    slider->SetTickValues({32, 40, 48});
    slider->SetBuddyEdit(second, true);
    second->Destroy();
    slider_ = slider;
    Scroll(wxEVT_SCROLL_LINEDOWN, 33);
    EXPECT_EQ(slider->GetValue(), 40);
    slider->SetValue(48);
    EXPECT_EQ(slider->GetValue(), 48);
}

} // namespace
