#pragma once
// Helpers of the metadata tests: tiny pictures built in memory and a short tone as a WAVE file. The
// temporary folder, whole-file reads and writes and the tool runner come from tests/support.
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/WaveWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace metadata_test {

using test_support::Bytes;
using test_support::PutBe32;
using test_support::PutLe16;
using test_support::PutLe32;

inline void PngChunk(Bytes &out, const char *type, const Bytes &data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A complete, decodable PNG of black pixels.
inline Bytes MakePng(uint32_t width, uint32_t height, uint8_t colourType = 2, uint8_t bitDepth = 8) {
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    if (colourType == 3)
        PngChunk(out, "PLTE", Bytes(3, 0));
    size_t rowBytes = (static_cast<size_t>(width) * channels[colourType] * bitDepth + 7) / 8;
    Bytes raw((rowBytes + 1) * height, 0);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

// The markers a JPEG header walk meets before the frame header, then the frame header itself.
inline Bytes MakeJpegHeader(uint32_t width, uint32_t height, uint8_t components = 3, uint8_t marker = 0xC0) {
    Bytes out = {0xFF, 0xD8};
    // APP0 "JFIF" segment.
    out.insert(out.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    // A comment, with fill bytes before its marker.
    out.insert(out.end(), {0xFF, 0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'});
    Bytes sof = {0xFF,
                 marker,
                 0x00,
                 static_cast<uint8_t>(8 + 3 * components),
                 8,
                 static_cast<uint8_t>(height >> 8),
                 static_cast<uint8_t>(height),
                 static_cast<uint8_t>(width >> 8),
                 static_cast<uint8_t>(width),
                 components};
    for (uint8_t c = 1; c <= components; ++c)
        sof.insert(sof.end(), {c, 0x11, 0});
    out.insert(out.end(), sof.begin(), sof.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

inline Bytes MakeGif(uint32_t width, uint32_t height) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(out, width);
    PutLe16(out, height);
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two-colour global table
    out.insert(out.end(), {0x2C, 0, 0, 0, 0});
    PutLe16(out, width);
    PutLe16(out, height);
    out.insert(out.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    return out;
}

// headerSize 40 (Windows) or 12 (OS/2); a negative height stores the rows top-down.
inline Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t headerSize = 40) {
    uint32_t rowBytes = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    uint32_t pixels = rowBytes * static_cast<uint32_t>(std::abs(height));
    uint32_t palette = bits <= 8 ? (4u << bits) : 0;
    Bytes out = {'B', 'M'};
    PutLe32(out, 14 + headerSize + palette + pixels);
    PutLe32(out, 0);
    PutLe32(out, 14 + headerSize + palette);
    PutLe32(out, headerSize);
    if (headerSize == 12) {
        PutLe16(out, static_cast<uint32_t>(width));
        PutLe16(out, static_cast<uint32_t>(height));
        PutLe16(out, 1);
        PutLe16(out, bits);
    } else {
        PutLe32(out, static_cast<uint32_t>(width));
        PutLe32(out, static_cast<uint32_t>(height));
        PutLe16(out, 1);
        PutLe16(out, bits);
        for (int i = 0; i < 6; ++i)
            PutLe32(out, 0);
    }
    out.resize(out.size() + palette + pixels, 0);
    return out;
}

// Half a second of a 440 Hz tone, 44.1 kHz 16-bit stereo PCM.
inline Bytes MakeToneWave() {
    const uint32_t rate = 44100, frames = rate / 2;
    Bytes audio;
    for (uint32_t i = 0; i < frames; ++i) {
        auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        PutLe16(audio, static_cast<uint16_t>(s));
        PutLe16(audio, static_cast<uint16_t>(s));
    }
    return test_support::WaveBytes(test_support::kWavePcm, 2, rate, 16, audio);
}

} // namespace metadata_test
