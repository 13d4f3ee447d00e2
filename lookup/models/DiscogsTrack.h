#pragma once
// One entry of a Discogs tracklist (a heading, a track, or an index track with sub-tracks), with the
// disc, side and number derived from its position text (A1, B2, C3.b, 7), and the list of them.
#include "settings/Options.h"
#include "settings/OptionsList.h"
#include "lookup/models/DiscogsArtist.h"
#include "lookup/models/DiscogsEnums.h"

#include <memory>
#include <string>

class DiscogsTrackList;

class DiscogsTrack : public Options {
public:
    // Side values: the first and second side of a disc, or a position without a side.
    static constexpr int FirstSide = 1;
    static constexpr int SecondSide = 2;
    static constexpr int NotSided = 3;
    // Deepest nesting of sub-tracks that Load accepts.
    static constexpr int MaxNesting = 16;

    DiscogsTrack();
    DiscogsTrack(const DiscogsTrack &other);
    DiscogsTrack &operator=(const DiscogsTrack &other);
    ~DiscogsTrack() override;

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // Raises std::runtime_error for sub-tracks nested deeper than MaxNesting.
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Derives Disc, Side, Number and SubIndex from Position, and DurationMs from Duration; run it
    // again after changing either directly.
    void ParsePosition();
    // On that disc, and on that side unless side is 3 (both sides).
    bool IsOn(int disc, int side) const;
    // Sets DurationMs and writes Duration as minutes and seconds ("03:45", "62:03").
    void SetDuration(int ms);

    DiscogsTrackList &GetSubTracks() { return *subTracks_; }
    const DiscogsTrackList &GetSubTracks() const { return *subTracks_; }

    std::wstring Position;
    DiscogsTrackType Type = DiscogsTrackType::Heading;
    DiscogsArtistList Artists;
    std::wstring Title;
    // Minutes and seconds, such as "4:05".
    std::wstring Duration;

    int Disc = 1;
    int Side = NotSided;
    int Number = 1;
    int SubIndex = 0;
    int DurationMs = 0;

private:
    std::unique_ptr<DiscogsTrackList> subTracks_;
};

class DiscogsTrackList : public OptionsList<DiscogsTrack> {
public:
    // The n-th heading entry, counting from 1; null when there are fewer.
    const DiscogsTrack *GetHeading(int n) const;
    // Entries of type track or index on that disc and side (3: both sides).
    int CountTracks(int disc, int side) const;
    // The n-th track (from 1) on that disc and side, numbering on through both sides for side 3,
    // whether the second side restarts its numbering (B1 after A5) or continues it (B6 after A5).
    const DiscogsTrack *FindTrack(int disc, int side, int n) const;
    // The sum of the durations of those entries, in ms.
    int TotalDuration(int disc, int side) const;
};
