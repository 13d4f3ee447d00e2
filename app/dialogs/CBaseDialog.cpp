#include "app/dialogs/CBaseDialog.h"

#include "resources/StringTable.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

namespace {

void WalkControls(wxWindow *window, CBaseDialog &dialog) {
    for (wxWindow *child : window->GetChildren()) {
        const int id = child->GetId();
        if (id > 0 && id <= 65535) {
            const std::wstring tip = dialog.GetToolTipFor(id);
            if (!tip.empty())
                child->SetToolTip(tip);
        }
        WalkControls(child, dialog);
    }
}

} // namespace

std::wstring SetToolTipText(const std::wstring &text) {
    return text.substr(0, 79);
}

std::wstring CBaseDialog::GetToolTipFor(int id) {
    std::wstring text = LoadResourceString(static_cast<unsigned>(id));
    GetToolTipText(id, text);
    return SetToolTipText(text);
}

void CBaseDialog::EnableToolTips() {
    WalkControls(this, *this);
}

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
