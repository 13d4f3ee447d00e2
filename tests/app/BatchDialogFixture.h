#pragma once
// A shown batch dialog over a real main window, for the tests of the dialog and of its progress.
#include "app/batch/CBatchDlg.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace guitest {

class BatchDialogFixture : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        dialog_ = new CBatchDlg(frame_);
        ASSERT_NE(dialog_->GetLog(), nullptr);
        dialog_->Show();
    }
    void TearDown() override {
        dialog_->Destroy();
        MainFrameTest::TearDown();
    }

    CBatchDlg *dialog_ = nullptr;
};

} // namespace guitest
