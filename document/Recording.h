#pragma once
// The facts of the opened recording: where it came from, where its data lies in positions, the range
// that corrections and markers may reach, and the per-block statistics the scans fill and the views
// draw. Laid out once the working copy exists; cleared with the document.
#include "foundation/SamplePositions.h"

#include <cstdint>
#include <string>
#include <vector>

// The overview's summary of one 4096-position block: each channel's smallest and largest sample,
// divided by 256.
struct Quick {
    int8_t leftMin = 0;
    int8_t leftMax = 0;
    int8_t rightMin = 0;
    int8_t rightMax = 0;
};

struct Recording {
    // Where the opened recording came from.
    enum SourceKind : int { SourceWave = 0, SourceApe = 1, SourceFlac = 2, SourceMerged = 3 };

    // Positions per block of the level and overview arrays, and per block of the click counts.
    static constexpr int64_t LevelBlockSize = 4096;
    static constexpr int ClickCountBlockSize = 0x40000;
    // Corrections and markers keep this far from either end of the data.
    static constexpr int64_t ClickableMargin = 20480;
    // Bytes of header in front of the sample data of a working copy, allowed for in the free-space
    // and length checks.
    static constexpr int64_t HeaderAllowance = 44;
    // The most bytes of sample data the working copy may hold: 16-bit input, and any other depth.
    static constexpr int64_t MaxDataBytes16 = 0x7FFF0000;
    static constexpr int64_t MaxDataBytesOther = 0xBFFF0000;
    // Positions must stay below this: sessions keep them as 32-bit values.
    static constexpr int64_t PositionLimit = int64_t(1) << 31;

    // Whether sample data of that size and depth, reaching that position, can be processed.
    [[nodiscard]] static bool IsWithinLimits(int64_t dataBytes, int bitsPerSample, int64_t lastPosition);

    // The data of frames frames from origin: its range, the clickable range inside it, the alignment,
    // and one zeroed entry per block it reaches into in each statistics array.
    void Layout(int64_t origin, int64_t frames);
    // No recording: no range, no statistics, a two-channel wave source. The path, the alignment and the
    // click count block stay until the next layout.
    void Clear();

    std::wstring sourcePath;
    // Counts the openings: what belongs to one (the album found for it) tells a recording opened again
    // from the same one still open. Clearing keeps it.
    uint64_t opening = 0;
    int sourceKind = SourceWave;
    int sourceChannels = 2;

    int64_t start = 0;
    int64_t end = 0;
    // The recording's frames: the first one's position, their count, and the position just past the
    // last one (where the audio ends).
    SampleRange sampleRange;
    int64_t clickableStart = 0;
    int64_t clickableEnd = 0;
    int alignmentOffset = 0;
    int clickCountBlockSize = ClickCountBlockSize;

    std::vector<int> blockLevels;
    // The level of what is heard per block, as blockLevels is indexed (ClickScanner::HeardLevels): what
    // the track finder reads. Sessions do not keep it; a restored session measures it again.
    std::vector<int> heardLevels;
    // What sounds in each block band by band (sound_spectrum's layout, ClickScanner::SoundBands), kept
    // and measured again as heardLevels is.
    std::vector<uint16_t> soundBands;
    std::vector<int> clickCounts;
    std::vector<Quick> quick;
};
