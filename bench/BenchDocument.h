#pragma once
// What the document benchmarks share: settings with every default and the process's memory figures.
#include "document/DocumentSettings.h"
#include "settings/FilterOptions.h"
#include "settings/GlobalOptions.h"
#include "settings/RecordOptions.h"
#include "settings/TrackOptions.h"
#include "settings/ViewOptions.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

class BenchSettings : public DocumentSettings {
public:
    BenchSettings() {
        global.SetDefaults();
        view.SetDefaults();
        track.SetDefaults();
        record.SetDefaults();
        filter.SetDefaults();
    }
    void Load() override {}
    GlobalOptions &GetGlobalOptions() override { return global; }
    ViewOptions &GetViewOptions() override { return view; }
    TrackOptions &GetTrackOptions() override { return track; }
    RecordOptions &GetRecordOptions() override { return record; }
    FilterOptions &GetFilterOptions() override { return filter; }
    bool GetMergeAsTracks() override { return false; }
    void SetMergeAsTracks(bool) override {}
    int GetExternalEncoderProfileValue() override { return 0; }

    GlobalOptions global;
    ViewOptions view;
    TrackOptions track;
    RecordOptions record;
    FilterOptions filter{nullptr};
};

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
