#pragma once
// The 44-byte header of a 16-bit stereo PCM WAVE file, for the benchmarks that write their own sides.
#include <cstdint>
#include <string>

namespace bench {

inline void PutLe(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

inline std::string WaveHeader16Stereo(int rate, int64_t frames) {
    const uint32_t dataBytes = static_cast<uint32_t>(frames * 4);
    std::string header = "RIFF";
    PutLe(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLe(header, 16, 4);
    PutLe(header, 1, 2);
    PutLe(header, 2, 2);
    PutLe(header, static_cast<uint32_t>(rate), 4);
    PutLe(header, static_cast<uint32_t>(rate) * 4, 4);
    PutLe(header, 4, 2);
    PutLe(header, 16, 2);
    header += "data";
    PutLe(header, dataBytes, 4);
    return header;
}

} // namespace bench
