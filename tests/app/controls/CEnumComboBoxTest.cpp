// The enumeration drop-down in a real window: filled from the enumeration's name table, selected by
// value, read back as a value.
#include "app/controls/CEnumComboBox.h"
#include "lookup/models/DiscogsEnums.h"
#include "settings/WebImportOptions.h"
#include "tests/app/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

namespace {

class EnumComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_ = new wxDialog(nullptr, wxID_ANY, L"Release format");
        format_ = new CEnumComboBox<ReleaseFormat>(dialog_, 1409);
        download_ = new CEnumComboBox<ImageDownloadMode>(dialog_, 1410);
        auto *column = new wxBoxSizer(wxVERTICAL);
        column->Add(format_, 0, wxEXPAND | wxALL, 8);
        column->Add(download_, 0, wxEXPAND | wxALL, 8);
        dialog_->SetSizerAndFit(column);
        dialog_->Show();
        guitest::PumpUntil([this] { return dialog_->IsShownOnScreen(); });
    }
    void TearDown() override { dialog_->Destroy(); }

    wxDialog *dialog_ = nullptr;
    CEnumComboBox<ReleaseFormat> *format_ = nullptr;
    CEnumComboBox<ImageDownloadMode> *download_ = nullptr;
};

} // namespace

TEST_F(EnumComboBoxTest, FillsFromTheNameTableAndSelectsByValue) {
    // Empty until asked for a value: the first one fills it.
    EXPECT_EQ(format_->GetCount(), 0u);
    EXPECT_EQ(format_->GetValue(), 0);
    format_->SetValue(2);
    const wxString names[] = {L"", L"CD", L"Vinyl", L"Cassette", L"Shellac", L"Acetate", L"VHS", L"Betamax"};
    ASSERT_EQ(format_->GetCount(), std::size(names));
    for (unsigned i = 0; i < std::size(names); ++i)
        EXPECT_EQ(format_->GetString(i), names[i]) << i;
    EXPECT_EQ(format_->GetStringSelection(), L"Vinyl");
    guitest::SaveScreenshot(dialog_, "enum-combo-box");

    struct Case {
        int value;
        int row; // wxNOT_FOUND: nothing selected
        int read;
    } cases[] = {{7, 7, 7}, {0, 0, 0}, {3, 3, 3}, {8, wxNOT_FOUND, 0}, {-1, wxNOT_FOUND, 0}};
    for (const Case &c : cases) {
        format_->SetValue(c.value);
        EXPECT_EQ(format_->GetSelection(), c.row) << c.value;
        EXPECT_EQ(format_->GetValue(), c.read) << c.value;
    }
    // Filling happens once: a second value does not add the names again.
    EXPECT_EQ(format_->GetCount(), std::size(names));

    // Each enumeration fills its own list from its own table.
    download_->SetValue(static_cast<int>(ImageDownloadMode::All));
    EXPECT_EQ(download_->GetValue(), static_cast<int>(ImageDownloadMode::All));
    EXPECT_EQ(download_->GetStringSelection(), wxString(EnumNameTable<ImageDownloadMode>::Get().GetWideName(
                                                   static_cast<int>(ImageDownloadMode::All))));
}
