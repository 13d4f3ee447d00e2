/*
 * Shows one tip after another beside a painted heading and remembers whether to do so at start-up.
 * The constructor loads the layout, opens the reader and fetches the first tip; the button then
 * calls ShowNextTip, and CloseDialog saves the check box to the registry.
 */
#include "app/dialogs/CTipDlg.h"

#include "app/base/GuiPrompter.h"
#include "app/dialogs/ShellImages.h"
#include "platform/Registry.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

CTipDlg::CTipDlg(wxWindow *parent, std::shared_ptr<platform::Registry> registry,
                 const std::filesystem::path &tipsFile)
    : registry_(std::move(registry)) {
    // Stored the other way round: 0 or no value means tips are shown, 1 means they are not.
    startUp_ = registry_->GetInt(L"Tip", L"StartUp", 0) == 0;
    // Creates the window and its controls, so every lookup below must come after it.
    wxXmlResource::Get()->LoadDialog(this, parent, "114");
    text_ = XRCCTRL(*this, "1423", wxStaticText);
    box_ = XRCCTRL(*this, "1001", wxCheckBox);
    next_ = XRCCTRL(*this, "1420", wxButton);
    area_ = FindWindow(BitmapArea);
    box_->SetValue(startUp_);
    area_->Bind(wxEVT_PAINT, &CTipDlg::OnPaintBitmapArea, this);
    area_->SetMinSize(wxSize(-1, MakeTipBitmap().GetHeight() + 4));

    reader_ = std::make_unique<TipsReader>(registry_, tipsFile);
    // A missing file disables the button for good, while a read error is reported in a message box
    // and leaves it enabled.
    if (!reader_->IsOpen()) {
        text_->SetLabel(kMissingFile);
        next_->Disable();
    } else if (!reader_->GetError().empty()) {
        ShowMessageBox(reader_->GetError(), MB_OK | MB_ICONWARNING);
    } else
        ShowNextTip();
    next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { ShowNextTip(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { CloseDialog(); }, wxID_OK);
    EnableToolTips();
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

CTipDlg::~CTipDlg() = default;

wxString CTipDlg::GetTip() const {
    return text_->GetLabel();
}

bool CTipDlg::CanShowNextTip() const {
    return next_->IsEnabled();
}

void CTipDlg::ShowNextTip() {
    if (!reader_ || !reader_->IsOpen())
        return;
    std::wstring tip = reader_->NextTip();
    if (!reader_->GetError().empty()) {
        ShowMessageBox(reader_->GetError(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Line ends would show as blank lines in the label: "Tip\r\n" becomes "Tip".
    while (!tip.empty() && (tip.back() == L'\n' || tip.back() == L'\r'))
        tip.pop_back();
    text_->SetLabel(tip);
    // Before layout the label may have no useful width; at 20 pixels or less, -1 turns wrapping
    // off.
    text_->Wrap(text_->GetClientSize().x > 20 ? text_->GetClientSize().x : -1);
    // A file without a single tip: an empty tip, and nothing further to show.
    if (reader_->IsEmpty())
        next_->Disable();
}

void CTipDlg::CloseDialog() {
    startUp_ = box_->GetValue();
    registry_->WriteInt(L"Tip", L"StartUp", startUp_ ? 0 : 1);
    // EndModal is valid only for a dialog run with ShowModal; otherwise it is just hidden and the
    // object stays with its owner.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

void CTipDlg::OnPaintBitmapArea(wxPaintEvent &) {
    // Drawn on area_, not on the dialog, because the paint event was bound to that window.
    wxPaintDC dc(area_);
    const wxSize size = area_->GetClientSize();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    const wxBitmap bitmap = MakeTipBitmap();
    dc.DrawBitmap(bitmap, 0, 0);
    dc.SetFont(wxFont(wxFontInfo(14).Bold()));
    const wxString title = L"Did you know...";
    const wxSize extent = dc.GetTextExtent(title);
    // Centres the title on the bitmap's height: a bitmap 40 high and text 20 high give y = 10.
    dc.DrawText(title, bitmap.GetWidth() + 8, (bitmap.GetHeight() - extent.y) / 2);
}
