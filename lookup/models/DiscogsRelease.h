#pragma once
// One Discogs release, as the release lookup returns it and as "album.json" keeps it. Read with
// LoadFromJsonText / LoadFromJsonFile and written with SaveToJsonFile; members the model does not
// declare are not carried over.
#include "lookup/models/DiscogsArtist.h"
#include "lookup/models/DiscogsEntity.h"
#include "lookup/models/DiscogsEnums.h"
#include "lookup/models/DiscogsFormat.h"
#include "lookup/models/DiscogsIdentifier.h"
#include "lookup/models/DiscogsImage.h"
#include "lookup/models/DiscogsTrack.h"
#include "lookup/models/MusicBrainzRelease.h"
#include "settings/Options.h"
#include "settings/OptionsList.h"

#include <string>
#include <vector>

class DiscogsRelease : public Options {
public:
    DiscogsRelease();
    // A release is shared, never copied.
    DiscogsRelease(const DiscogsRelease &) = delete;
    DiscogsRelease &operator=(const DiscogsRelease &) = delete;

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // A member of the wrong JSON type raises the JSON library's type error; the members read before
    // it keep their new values.
    void Load(OptionsStore &store) override;
    // Every list is written, as an empty array when it has no elements.
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Takes the track lengths of a MusicBrainz release of the same discs and track counts (tracks
    // numbered on through both sides of each disc); a length of 0 leaves that track as it is. False,
    // with nothing changed, when the discs or the counts differ.
    bool ImportDurations(const MusicBrainzRelease &musicBrainzRelease);

    int Id = 0;
    DiscogsReleaseStatus Status = DiscogsReleaseStatus::Accepted;
    // 0 when the release has none.
    int Year = 0;
    std::wstring ResourceUrl;
    std::wstring Uri;
    DiscogsArtistList Artists;
    DiscogsArtistList ExtraArtists;
    std::wstring ArtistsSort;
    OptionsList<DiscogsEntity> Labels;
    OptionsList<DiscogsEntity> Companies;
    DiscogsFormatList Formats;
    // Number of discs.
    int FormatQuantity = 0;
    bool BlockedFromSale = false;
    std::wstring Title;
    std::wstring Country;
    std::wstring Notes;
    std::wstring Thumb;
    std::vector<std::wstring> Genres;
    std::vector<std::wstring> Styles;
    DiscogsTrackList Tracks;
    OptionsList<DiscogsImage> Images;
    std::wstring DataQuality;
    std::wstring DateAdded;
    std::wstring DateChanged;
    int EstimatedWeight = 0;
    OptionsList<DiscogsIdentifier> Identifiers;
};
