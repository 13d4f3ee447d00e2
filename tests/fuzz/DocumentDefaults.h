#pragma once
// The settings a document of the fuzz harnesses and the seed writer stands on: every group at its
// defaults, nothing stored.
#include "document/DocumentSettings.h"
#include "settings/FilterOptions.h"
#include "settings/GlobalOptions.h"
#include "settings/RecordOptions.h"
#include "settings/TrackOptions.h"
#include "settings/ViewOptions.h"

namespace fuzz_support {

class DocumentDefaults : public DocumentSettings {
public:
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

} // namespace fuzz_support
