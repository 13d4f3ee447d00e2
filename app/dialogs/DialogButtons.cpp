/*
 * Lays out the caller's buttons in the given order, then a stretch spacer that pushes OK and
 * Cancel to the right; the caller must put the returned row into a sizer.
 */
#include "app/dialogs/DialogButtons.h"

#include <wx/button.h>
#include <wx/sizer.h>

wxBoxSizer *MakeButtonRow(wxWindow *dialog, std::initializer_list<wxWindow *> own, bool okDefault) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    for (wxWindow *button : own)
        row->Add(button, 0, wxRIGHT, 6);
    row->AddStretchSpacer();
    auto *ok = new wxButton(dialog, wxID_OK, L"OK");
    if (okDefault)
        ok->SetDefault();
    row->Add(ok, 0, wxRIGHT, 6);
    row->Add(new wxButton(dialog, wxID_CANCEL, L"Cancel"), 0);
    return row;
}
