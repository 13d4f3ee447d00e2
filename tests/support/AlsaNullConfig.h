#pragma once
// ALSA configurations for tests: one with only a null device (it plays into nothing and records
// silence), so tests reach PortAudio's ALSA back end on machines without a sound card, and one that
// offers nothing but the machine's sound cards.
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace test_support {

// Points ALSA at a configuration of the test's own while it lives. Set before PortAudio starts.
class AlsaConfig {
public:
    explicit AlsaConfig(const std::string &text) : folder_("quorvane-alsa") {
        const std::filesystem::path file = folder_ / "asound.conf";
        std::ofstream(file) << text;
        const char *old = std::getenv("ALSA_CONFIG_PATH");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("ALSA_CONFIG_PATH", file.c_str(), 1);
    }
    ~AlsaConfig() {
        if (hadOld_)
            setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
    }
    AlsaConfig(const AlsaConfig &) = delete;
    AlsaConfig &operator=(const AlsaConfig &) = delete;

private:
    TempFolder folder_;
    bool hadOld_ = false;
    std::string old_;
};

class AlsaNullConfig : public AlsaConfig {
public:
    static constexpr const char *kDeviceName = "nullsink";

    // PortAudio skips a device called "null", so the null plug-in goes by another name.
    AlsaNullConfig()
        : AlsaConfig(std::string("pcm.!default { type null }\npcm.") + kDeviceName + " { type null }\n") {}
};

// Only the machine's own cards: the default device is on a card no machine has. (An empty
// configuration, or one with no device PortAudio takes, makes PortAudio's ALSA host abort.)
class AlsaCardsOnlyConfig : public AlsaConfig {
public:
    AlsaCardsOnlyConfig() : AlsaConfig("pcm.!default { type hw card 99 }\n") {}
};

} // namespace test_support
