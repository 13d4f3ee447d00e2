#pragma once
// An ALSA configuration with only a null device (it plays into nothing and records silence), so tests
// reach PortAudio's ALSA back end on machines without a sound card. Set before PortAudio starts.
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>

namespace test_support {

class AlsaNullConfig {
public:
    static constexpr const char *kDeviceName = "nullsink";

    AlsaNullConfig() : folder_("quorvane-alsa") {
        const std::filesystem::path file = folder_ / "asound.conf";
        // PortAudio skips a device called "null", so the null plug-in goes by another name.
        std::ofstream(file) << "pcm.!default { type null }\n"
                               "pcm."
                            << kDeviceName << " { type null }\n";
        const char *old = std::getenv("ALSA_CONFIG_PATH");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("ALSA_CONFIG_PATH", file.c_str(), 1);
    }
    ~AlsaNullConfig() {
        if (hadOld_)
            setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
    }

private:
    TempFolder folder_;
    bool hadOld_ = false;
    std::string old_;
};

} // namespace test_support
