#pragma once
// What the document benchmarks share: settings with every default and the process's memory figures.
#include "bench/BenchSettings.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

using ::BenchSettings;

// A /proc/self/status figure in kB (VmHWM, RssAnon, ...), -1 when missing.
inline long StatusKb(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size() + 1);
    return -1;
}

} // namespace bench
