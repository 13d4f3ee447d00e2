#pragma once
// Find Next and Find Previous over the records: the next record of a class (a magnitude, or one
// marker type) from the current record or the free cursor, and the timed jump of the find dialog.
#include <cstdint>

class ClickArray;

namespace CorrectionFinder {

// The index of the first record after (forward) or before the current record that matches the class
// (a positive class: magnitudes at or above it; a negative one: that type exactly); 0 when the list
// ends first. currentIndex -1 starts from the free cursor at cursorPosition: forward at the record at
// or after it, backward at the one before that.
int Find(const ClickArray &clicks, int currentIndex, int64_t cursorPosition, int findClass, bool forward);

// Where a timed jump of seconds lands from a position: seconds x rate x 4 position units on, clamped
// to [dataStart, dataEnd], on a frame (a multiple of 4 plus the data start's phase).
int64_t TimedJump(int64_t from, double seconds, int rate, bool forward, int64_t dataStart, int64_t dataEnd);

} // namespace CorrectionFinder
