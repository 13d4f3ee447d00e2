#pragma once
// The bottom row of the lookup, album and track dialogs: the dialog's own buttons on the left, OK and
// Cancel on the right.
#include <initializer_list>

class wxBoxSizer;
class wxWindow;

// okDefault: OK is the default button (Enter presses it).
wxBoxSizer *MakeButtonRow(wxWindow *dialog, std::initializer_list<wxWindow *> own, bool okDefault = true);
