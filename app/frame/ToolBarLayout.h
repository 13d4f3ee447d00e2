#pragma once
// Keeps the tool bar's overflow arrow right after the bar changes width. The toolkit's bar measures
// its arrow as nothing while the arrow is hidden and shows it in the middle of its own layout without
// laying out again: shrunk from a width at which every button fitted (an un-maximise), it keeps one
// button too many and puts the arrow over it, where the button hides it. So after each change of
// width the bar is laid out once more, with the arrow shown and counted.
class wxToolBar;

void KeepOverflowArrowInPlace(wxToolBar &tools);
