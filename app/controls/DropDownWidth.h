#pragma once
// A combo box whose drop-down list is as wide as its widest entry, even when that is wider than the
// box (the toolkit keeps the list as wide as the box and cuts long entries otherwise).
class wxComboBox;

void LetDropDownFitEntries(wxComboBox &combo);
