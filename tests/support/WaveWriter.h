#pragma once
// Canonical WAVE files (a 16-byte "fmt " chunk and a "data" chunk) put together byte by byte, so the
// tests do not depend on the program's own WAVE writer.
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test_support {

// Format tags of the "fmt " chunk.
constexpr int kWavePcm = 1;
constexpr int kWaveFloat = 3;

// The 44 bytes before the audio; the RIFF and data sizes hold the low 32 bits of what dataBytes gives.
inline std::vector<uint8_t> WaveHeader(int tag, int channels, int rate, int bits, uint64_t dataBytes) {
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    std::vector<uint8_t> h;
    PutTag(h, "RIFF");
    PutLe32(h, static_cast<uint32_t>(36 + dataBytes));
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    PutLe32(h, 16);
    PutLe16(h, static_cast<uint32_t>(tag));
    PutLe16(h, static_cast<uint32_t>(channels));
    PutLe32(h, static_cast<uint32_t>(rate));
    PutLe32(h, static_cast<uint32_t>(rate) * blockAlign);
    PutLe16(h, blockAlign);
    PutLe16(h, static_cast<uint32_t>(bits));
    PutTag(h, "data");
    PutLe32(h, static_cast<uint32_t>(dataBytes));
    return h;
}

// A whole file around interleaved little-endian sample bytes.
inline std::vector<uint8_t> WaveBytes(int tag, int channels, int rate, int bits,
                                      const std::vector<uint8_t> &audio) {
    std::vector<uint8_t> file = WaveHeader(tag, channels, rate, bits, audio.size());
    file.insert(file.end(), audio.begin(), audio.end());
    return file;
}

inline bool WriteWaveFile(const std::filesystem::path &path, int tag, int channels, int rate, int bits,
                          const std::vector<uint8_t> &audio) {
    return WriteBytes(path, WaveBytes(tag, channels, rate, bits, audio));
}

} // namespace test_support
