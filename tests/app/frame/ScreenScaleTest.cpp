// The panes the program draws itself keep their sizes in logical pixels at any screen scale: GTK
// already scales every logical pixel, so nothing may be scaled a second time. ctest runs the tests
// named *AtScreenScale* twice: as they are, and all together with GDK_SCALE=2 on a display of twice the
// pixels ("Scale2.AtScreenScale").
#include "app/controls/CFaderButton.h"
#include "app/controls/CScaleButton.h"
#include "app/views/CClickList.h"
#include "tests/app/ShellWindowFixture.h"

#include <cstdlib>
#include <string>

namespace guitest {
namespace {

int ExpectedScale() {
    const char *scale = std::getenv("GDK_SCALE");
    return scale && *scale ? std::atoi(scale) : 1;
}

TEST_F(ShellWindowTest, AtScreenScaleCustomPanesKeepTheirLogicalSizes) {
    const int scale = ExpectedScale();
    frame_->SetSize(wxSize(1000, 700));
    Pump();
    frame_->LayoutViews();
    Pump();
    // The run is really at the scale it is named after.
    ASSERT_DOUBLE_EQ(frame_->GetContentScaleFactor(), scale);

    CClickList *list = frame_->GetClickList();
    wxWindow *caption = frame_->GetListCaption();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(caption, nullptr);
    const wxSize text = list->GetTextExtent(L"Time         Mag.");
    // The header is two lines of the list's text, and the rows start right below it.
    EXPECT_EQ(caption->GetSize().y, 2 * text.y);
    EXPECT_EQ(list->GetPosition().y, caption->GetPosition().y + caption->GetSize().y);

    // The track bar above the waveform and the time-scale strip below it are 20 logical pixels high,
    // the height they draw.
    EXPECT_EQ(frame_->GetFaderStrip()->GetSize().y, 20);
    EXPECT_EQ(frame_->GetScaleStrip()->GetSize().y, 20);

    SaveScreenshot(frame_, "main-window-scale" + std::to_string(scale));
}

} // namespace
} // namespace guitest
