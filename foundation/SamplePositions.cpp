/*
 * Splits a byte position into minutes, seconds and milliseconds.
 */
#include "foundation/SamplePositions.h"

void PositionToTime(std::int64_t position, int rate, TimeParts &parts) {
    if (rate <= 0) {
        parts = TimeParts{};
        return;
    }
    const std::int64_t frames = position / 4;
    parts.minutes = static_cast<int>(frames / (static_cast<std::int64_t>(rate) * 60));
    parts.seconds = static_cast<int>((frames / rate) % 60);
    // At rate 44100, position 264600 is 66150 frames, giving 1 s and 500 ms.
    parts.milliseconds = static_cast<int>((frames % rate) * 1000 / rate);
}
