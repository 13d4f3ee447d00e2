#pragma once
// The part of the application's settings root that the document uses. The application implements it
// over its root settings object; tests over groups of their own.
class FilterOptions;
class GlobalOptions;
class RecordOptions;
class TrackOptions;
class ViewOptions;

class DocumentSettings {
public:
    virtual ~DocumentSettings() = default;

    // Reads every settings group from the root store.
    virtual void Load() = 0;

    virtual GlobalOptions &GetGlobalOptions() = 0;
    virtual ViewOptions &GetViewOptions() = 0;
    virtual TrackOptions &GetTrackOptions() = 0;
    virtual RecordOptions &GetRecordOptions() = 0;
    // The filter settings of the interactive "Settings" group.
    virtual FilterOptions &GetFilterOptions() = 0;

    // "MergeAsTracks" of the interactive scan settings; setting it saves the scan settings.
    virtual bool GetMergeAsTracks() = 0;
    virtual void SetMergeAsTracks(bool asTracks) = 0;
    // The profile value "External Encoder" of section "Settings" (0 when absent).
    virtual int GetExternalEncoderProfileValue() = 0;
};
