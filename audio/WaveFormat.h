#pragma once
// The sample format of an audio file as the "fmt " chunk of a WAVE file carries it, with the integer
// range every sample buffer clamps to (float samples live in the 32-bit integer domain, value x 2^31).
#include "foundation/ErrorObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

class WaveFormat {
public:
    enum : uint16_t { FormatPcm = 1, FormatFloat = 3, FormatExtensible = 0xFFFE };

    WaveFormat() = default;
    WaveFormat(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels, uint16_t formatTag) {
        Set(sampleRate, bitsPerSample, channels, formatTag);
    }

    void Set(uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels, uint16_t formatTag);
    // Bytes per sample and frame and the sample range from bits per sample and format tag.
    void UpdateDerived();
    // Reads the first 16 bytes of a "fmt " body (40 for the extensible header, whose PCM and float
    // sub-formats read as the plain tags 1 and 3); 0 with the error text for a format the program
    // cannot read.
    int ParseFmtBody(const uint8_t *body, size_t size);
    // The 16-byte "fmt " body.
    int WriteFmtBody(uint8_t *destination) const;
    // 1 for 16/24/32-bit PCM or float at 44.1, 48, 88.2 or 96 kHz; else 0 with the error text.
    int IsSupported();
    std::wstring GetFormatName() const;

    std::wstring GetErrorText() const { return error.GetErrorText(); }

    ErrorObject error;
    int bytesPerSample = 0;
    int bytesPerFrame = 0;
    int sampleMin = 0;
    int sampleMax = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // Kept for the record's shape; never written to a file.
    uint16_t extraSize = 18;
};
