#pragma once
// Interleaved sample frames taken apart.
#include <cstddef>
#include <vector>

namespace test_support {

// One channel of interleaved samples, as doubles.
template <class T> std::vector<double> Channel(const std::vector<T> &interleaved, int channels, int channel) {
    std::vector<double> out;
    out.reserve(interleaved.size() / size_t(channels) + 1);
    for (size_t i = size_t(channel); i < interleaved.size(); i += size_t(channels))
        out.push_back(double(interleaved[i]));
    return out;
}

} // namespace test_support
