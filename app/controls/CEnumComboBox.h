#pragma once
// A drop-down list of the values of one settings enumeration E, filled from E's name table: each
// name in table order, with its value as the item's data.
#include "settings/EnumNameTable.h"

#include <cstdint>

#include <wx/choice.h>

template <class E> class CEnumComboBox : public wxChoice {
public:
    CEnumComboBox(wxWindow *parent, wxWindowID id) : wxChoice(parent, id) {}

    // Adds every name of the table (names are in the ANSI code page).
    void Fill() {
        for (const auto &[value, name] : EnumNameTable<E>::Get().GetEntries())
            Append(wxString(codepage::FromAnsi(name)),
                   reinterpret_cast<void *>(static_cast<intptr_t>(value)));
    }

    // Selects the item of a value, filling the list first when it is empty; nothing is selected when
    // the table has no such value.
    void SetValue(int value) {
        if (IsEmpty())
            Fill();
        for (unsigned i = 0; i < GetCount(); ++i)
            if (ItemValue(i) == value) {
                SetSelection(static_cast<int>(i));
                return;
            }
        SetSelection(wxNOT_FOUND);
    }

    // The selected item's value; 0 when nothing is selected.
    int GetValue() const {
        const int selection = GetSelection();
        return selection == wxNOT_FOUND ? 0 : ItemValue(static_cast<unsigned>(selection));
    }

private:
    int ItemValue(unsigned item) const {
        return static_cast<int>(reinterpret_cast<intptr_t>(GetClientData(item)));
    }
};
