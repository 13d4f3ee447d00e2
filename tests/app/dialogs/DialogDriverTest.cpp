// The dialog driver's control lookup: a control found by id but of another type is a failure, not a
// cast, so a test with a wrong id cannot drive some other control.
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

namespace {

class ControlLookupTest : public ::testing::Test {
protected:
    enum { ListId = wxID_HIGHEST + 1, BoxId, RadioId, MissingId };

    void SetUp() override {
        dialog_ = new wxDialog(nullptr, wxID_ANY, L"Lookup");
        auto *column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxChoice(dialog_, ListId));
        column->Add(new wxCheckBox(dialog_, BoxId, L"Box"));
        column->Add(new wxRadioButton(dialog_, RadioId, L"Radio"));
        dialog_->SetSizerAndFit(column);
    }
    void TearDown() override {
        dialog_->Destroy();
        guitest::Pump();
    }

    wxDialog *dialog_ = nullptr;
};

TEST_F(ControlLookupTest, TheRightTypeIsFound) {
    EXPECT_EQ(guitest::Control<wxChoice>(dialog_, ListId), dialog_->FindWindow(ListId));
    EXPECT_EQ(guitest::Control<wxCheckBox>(dialog_, BoxId), dialog_->FindWindow(BoxId));
    // A base class of the control's own type matches too.
    EXPECT_EQ(guitest::Control<wxControl>(dialog_, RadioId), dialog_->FindWindow(RadioId));
}

TEST_F(ControlLookupTest, AnotherTypeOrAMissingIdFails) {
    wxCheckBox *box = nullptr;
    EXPECT_NONFATAL_FAILURE(box = guitest::Control<wxCheckBox>(dialog_, ListId),
                            "is a wxChoice, not a wxCheckBox");
    EXPECT_EQ(box, nullptr);
    wxChoice *list = nullptr;
    EXPECT_NONFATAL_FAILURE(list = guitest::Control<wxChoice>(dialog_, MissingId), "no control");
    EXPECT_EQ(list, nullptr);
    // Choosing a check box as if it were a radio button fails and leaves it alone.
    EXPECT_NONFATAL_FAILURE(guitest::Choose(dialog_, BoxId), "not a wxRadioButton");
    EXPECT_FALSE(guitest::Control<wxCheckBox>(dialog_, BoxId)->GetValue());
}

} // namespace
