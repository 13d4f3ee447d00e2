/*
 * Walks the window tree to give controls their tips and provides the helpers that copy values
 * between controls and variables. EnableToolTips does a first pass and binds pointer events, which
 * later run UpdateToolTip again; asking_ remembers the last tip for each control, so a tip is set
 * again only when its text has changed.
 */
#include "app/dialogs/CBaseDialog.h"

#include "resources/StringTable.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

std::wstring SetToolTipText(const std::wstring &text) {
    return text.substr(0, 79);
}

std::wstring CBaseDialog::GetToolTipFor(int id) {
    std::wstring text = LoadResourceString(static_cast<unsigned>(id));
    GetToolTipText(id, text);
    return SetToolTipText(text);
}

void CBaseDialog::UpdateToolTip(wxWindow *control) {
    const std::wstring tip = GetToolTipFor(control->GetId());
    // A control seen for the first time gets an empty entry here. If its tip is empty too, the
    // method returns below and a tip set elsewhere survives.
    std::wstring &given = asking_[control];
    if (tip == given)
        return;
    if (tip.empty())
        control->UnsetToolTip();
    else
        control->SetToolTip(tip);
    given = tip;
}

void CBaseDialog::WalkControls(wxWindow *window) {
    for (wxWindow *child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        const int id = child->GetId();
        // Automatically assigned window ids are negative, so controls created with wxID_ANY are
        // skipped, though their children are still visited.
        if (id > 0 && id <= 65535) {
            // Must be read before UpdateToolTip, which adds the entry; otherwise no control would
            // ever get its handler.
            const bool known = asking_.count(child) != 0;
            UpdateToolTip(child);
            if (!known) {
                child->Bind(wxEVT_ENTER_WINDOW, [this, child](wxMouseEvent &event) {
                    UpdateToolTip(child);
                    event.Skip();
                });
            }
        }
        WalkControls(child);
    }
}

void CBaseDialog::EnableToolTips() {
    WalkControls(this);
    // A disabled control may not hear the pointer come: crossing the dialog on the way asks for all.
    if (!askingAll_) {
        // Keeps repeated calls from binding the handler again.
        askingAll_ = true;
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent &event) {
            WalkControls(this);
            event.Skip();
        });
    }
}

// When no text control has this id, value stays unchanged in both directions.
void DDX_TextWString(wxWindow *dialog, int id, std::wstring &value, bool toDialog) {
    auto *edit = wxDynamicCast(dialog->FindWindow(id), wxTextCtrl);
    if (!edit)
        return;
    if (toDialog)
        edit->ChangeValue(value);
    else
        value = edit->GetValue().ToStdWstring();
}

void DDX_CBStringWString(wxWindow *dialog, int id, std::wstring &value, bool toDialog) {
    auto *combo = wxDynamicCast(dialog->FindWindow(id), wxComboBox);
    if (!combo)
        return;
    if (toDialog)
        combo->SetValue(value);
    else
        value = combo->GetValue().ToStdWstring();
}

void DDX_CheckBool(wxWindow *dialog, int id, bool &value, bool toDialog) {
    auto *box = wxDynamicCast(dialog->FindWindow(id), wxCheckBox);
    if (!box)
        return;
    if (toDialog)
        box->SetValue(value);
    else
        value = box->GetValue();
}
