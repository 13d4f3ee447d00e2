#pragma once
// One MusicBrainz release with its media and their tracks, as the web service's release lookup
// returns it (inc=media+recordings, fmt=json). Only the durations are used: they fill the ones a
// Discogs release lacks (DiscogsRelease::ImportDurations).
#include "settings/Options.h"
#include "settings/OptionsList.h"

#include <string>

class MusicBrainzTrack : public Options {
public:
    MusicBrainzTrack();
    MusicBrainzTrack(const MusicBrainzTrack &other);
    MusicBrainzTrack &operator=(const MusicBrainzTrack &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    int Position = 0;
    // Milliseconds; 0 when the service does not know it.
    int Length = 0;
    std::wstring Title;
    std::wstring Number;
    std::wstring Id;
};

class MusicBrainzMedia : public Options {
public:
    MusicBrainzMedia();
    MusicBrainzMedia(const MusicBrainzMedia &other);
    MusicBrainzMedia &operator=(const MusicBrainzMedia &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Read and written; the track list is what counts.
    int TrackCount = 0;
    OptionsList<MusicBrainzTrack> Tracks;
};

class MusicBrainzRelease : public Options {
public:
    MusicBrainzRelease();
    MusicBrainzRelease(const MusicBrainzRelease &other);
    MusicBrainzRelease &operator=(const MusicBrainzRelease &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // A member of the wrong JSON type raises the JSON library's type error.
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    std::wstring Id;
    std::wstring Title;
    OptionsList<MusicBrainzMedia> Media;
};
