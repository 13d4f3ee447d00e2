/*
 * Fills a sample format from plain numbers or from the little-endian bytes of a "fmt " body, and
 * writes it back as such a body. Set and ParseFmtBody both end in UpdateDerived, which keeps the
 * byte sizes and the sample range in step with the width and tag. Parsing checks that the fields
 * agree with each other; IsSupported is a separate, narrower test that also limits the sample
 * rate.
 */
#include "audio/WaveFormat.h"

#include <climits>
#include <cstring>

namespace {

uint16_t Le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t *p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The plain tag that an extensible header's sub-format stands for (24-bit and multi-channel writers
// use this header for ordinary PCM and float); the extensible tag itself when the sub-format is another.
uint16_t ExtensibleSubFormat(const uint8_t *body, size_t size) {
    // The tail that every sub-format GUID derived from a plain tag shares.
    static const uint8_t GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // 40 bytes are the 16 basic ones, the 2-byte extension size read here and the 22-byte
    // extension it must announce. Returning the extensible tag makes ParseFmtBody refuse the
    // format.
    if (size < 40 || Le16(body + 16) < 22)
        return WaveFormat::FormatExtensible;
    if (std::memcmp(body + 26, GuidTail, sizeof GuidTail) != 0)
        return WaveFormat::FormatExtensible;
    // The GUID starts at byte 24 and its first two bytes hold the plain tag, so the tail compared
    // above starts at byte 26.
    return Le16(body + 24);
}

} // namespace

void WaveFormat::Set(uint32_t rate, uint16_t bits, uint16_t channelCount, uint16_t tag) {
    sampleRate = rate;
    bitsPerSample = bits;
    channels = channelCount;
    formatTag = tag;
    extraSize = 18;
    // For 24 bits in stereo this gives 24 * 2 / 8 = 6 bytes, and at 48000 Hz 288000 bytes per
    // second. The rate below depends on it, so the order matters.
    blockAlign = static_cast<uint16_t>(bits * channelCount / 8);
    bytesPerSecond = rate * blockAlign;
    UpdateDerived();
}

// Must run again after a direct change to the width, channels or tag. A width without a case
// leaves the previous sample range in place.
void WaveFormat::UpdateDerived() {
    bytesPerSample = bitsPerSample / 8;
    bytesPerFrame = bytesPerSample * channels;
    switch (bitsPerSample) {
    case 8:
        sampleMin = -128;
        sampleMax = 127;
        break;
    case 16:
        sampleMin = -32768;
        sampleMax = 32767;
        break;
    case 24:
        sampleMin = -8388608;
        sampleMax = 8388607;
        break;
    case 32:
        // Float shares the full integer range with PCM because its samples are held scaled to
        // 32-bit integers.
        if (formatTag == FormatPcm || formatTag == FormatFloat) {
            sampleMin = INT_MIN;
            sampleMax = INT_MAX;
        } else {
            sampleMin = -1;
            sampleMax = 1;
        }
        break;
    default:
        break;
    }
}

int WaveFormat::ParseFmtBody(const uint8_t *body, size_t size) {
    if (!body || size < 16)
        return error.SetError(L"Invalid format header size.");
    // Parsed into a copy and taken over only when valid, so a refused body never leaves a half-changed
    // format behind for chunks that were read with the previous one.
    WaveFormat parsed = *this;
    parsed.formatTag = Le16(body);
    if (parsed.formatTag == FormatExtensible)
        parsed.formatTag = ExtensibleSubFormat(body, size);
    // The message shows the tag as stored in the body, so an extensible header with a foreign
    // sub-format is reported as 65534.
    if (parsed.formatTag != FormatPcm && parsed.formatTag != FormatFloat)
        return error.SetError(L"Unsupported WAVE sample type (%d).", int(Le16(body)));
    parsed.channels = Le16(body + 2);
    if (parsed.channels == 0 || parsed.channels > 2)
        return error.SetError(L"Unsupported number of channels %d.", int(parsed.channels));
    parsed.sampleRate = Le32(body + 4);
    parsed.bytesPerSecond = Le32(body + 8);
    parsed.blockAlign = Le16(body + 12);
    parsed.bitsPerSample = Le16(body + 14);
    if (parsed.bitsPerSample != 16 && parsed.bitsPerSample != 24 && parsed.bitsPerSample != 32)
        return error.SetError(L"Invalid bits per sample.");
    if (parsed.blockAlign != parsed.bitsPerSample * parsed.channels / 8)
        return error.SetError(L"Incorrect block alignment.");
    // Multiplied in 64 bits, since a huge sample rate times the block size could wrap in 32 bits
    // and match by accident.
    if (uint64_t(parsed.bytesPerSecond) != uint64_t(parsed.sampleRate) * parsed.blockAlign)
        return error.SetError(L"Incorrect bytes per second.");
    parsed.UpdateDerived();
    *this = parsed;
    return 1;
}

// The destination needs room for 16 bytes. A format parsed from an extensible header goes out with
// its plain tag, 1 or 3.
int WaveFormat::WriteFmtBody(uint8_t *destination) const {
    Put16(destination, formatTag);
    Put16(destination + 2, channels);
    Put32(destination + 4, sampleRate);
    Put32(destination + 8, bytesPerSecond);
    Put16(destination + 12, blockAlign);
    Put16(destination + 14, bitsPerSample);
    return 1;
}

// A format can pass ParseFmtBody and still fail here: 22050 Hz parses, but is not in this list.
// The channel count is not looked at.
int WaveFormat::IsSupported() {
    bool rateOk = sampleRate == 44100 || sampleRate == 48000 || sampleRate == 88200 || sampleRate == 96000;
    bool bitsOk = bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    bool tagOk = formatTag == FormatPcm || formatTag == FormatFloat;
    if (rateOk && bitsOk && tagOk)
        return 1;
    return error.SetError(L"Unsupported Audio File Format\nOnly 16/24/32 bit 44.1, 48, 88.2 or 96 kHz "
                          L"Sampling Rate is supported.");
}

std::wstring WaveFormat::GetFormatName() const {
    if (formatTag == FormatPcm)
        return L"PCM";
    if (formatTag == FormatFloat)
        return L"Floating point";
    return L"Unknown";
}
