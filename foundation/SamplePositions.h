#pragma once
// Document positions (bytes of 16-bit stereo data, 4 per frame) turned into times, the frame range the
// document keeps, and the single-precision pi of the window tables.
#include <cstdint>

struct TimeParts {
    int minutes = 0;      // not wrapped at 60
    int seconds = 0;      // 0..59 for non-negative positions
    int milliseconds = 0; // 0..999 for non-negative positions
};

// frames = position / 4; minutes = frames / (rate x 60); seconds = (frames / rate) mod 60;
// milliseconds = (frames mod rate) x 1000 / rate; every division truncating toward zero (callers that show
// a distance pass its absolute value). The frame count is kept in 64 bits, so positions beyond 8 GiB still
// give their time; a rate that is not positive gives 0:00.000.
void PositionToTime(std::int64_t position, int rate, TimeParts &parts);

struct SampleRange {
    std::int64_t reserved1 = 0; // kept for the record's layout; nothing uses them
    std::int64_t reserved2 = 0;
    std::int32_t frameCount = 0;
    std::int64_t start = 0; // byte position of the first frame
    std::int64_t end = 0;   // byte position just after the last frame

    void Set(std::int64_t startPosition, std::int32_t frames) {
        start = startPosition;
        frameCount = frames;
        end = startPosition + 4 * static_cast<std::int64_t>(frames);
    }
};

// pi as the single-precision value of 4 atan(1).
inline constexpr float kSinglePi = 3.14159265358979323846f;
