/*
 * Fills a whole release from an OptionsStore, writes it back, and can add track lengths taken from
 * a MusicBrainz release. Simple fields go through the Options helpers by setting name, while each
 * list of records gets its own array from the store and handles its elements itself. The settings
 * table, SetDefaults, Load and Save all have to cover the same members. ImportDurations works on a
 * release that is already loaded, since it compares the disc and track counts first.
 */
#include "lookup/models/DiscogsRelease.h"

// Lists of records take their table entry from the element type, so DiscogsArtistList uses the one
// of OptionsList<DiscogsArtist>. Some JSON names differ from the setting name by more than case
// and underscores: Tracks is "tracklist".
const OptionsSettingList &DiscogsRelease::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Id", L"id", L"", 0},
        {L"Status", L"status", L"", DiscogsReleaseStatus::Accepted},
        {L"Year", L"year", L"", 0},
        {L"ResourceUrl", L"resource_url", L"", L""},
        {L"Uri", L"uri", L"", L""},
        {L"Artists", L"artists", L"", OptionsList<DiscogsArtist>::GetPrototypeSetting()},
        {L"ExtraArtists", L"extraartists", L"", OptionsList<DiscogsArtist>::GetPrototypeSetting()},
        {L"ArtistsSort", L"artists_sort", L"", L""},
        {L"Labels", L"labels", L"", OptionsList<DiscogsEntity>::GetPrototypeSetting()},
        {L"Companies", L"companies", L"", OptionsList<DiscogsEntity>::GetPrototypeSetting()},
        {L"Formats", L"formats", L"", OptionsList<DiscogsFormat>::GetPrototypeSetting()},
        {L"FormatQuantity", L"format_quantity", L"", 0},
        {L"BlockedFromSale", L"blocked_from_sale", L"", false},
        {L"Title", L"title", L"", L""},
        {L"Country", L"country", L"", L""},
        {L"Notes", L"notes", L"", L""},
        {L"Thumb", L"thumb", L"", L""},
        {L"Genres", L"genres", L"", L""},
        {L"Styles", L"styles", L"", L""},
        {L"Tracks", L"tracklist", L"", OptionsList<DiscogsTrack>::GetPrototypeSetting()},
        {L"Images", L"images", L"", OptionsList<DiscogsImage>::GetPrototypeSetting()},
        {L"DataQuality", L"data_quality", L"", L""},
        {L"DateAdded", L"date_added", L"", L""},
        {L"DateChanged", L"date_changed", L"", L""},
        {L"EstimatedWeight", L"estimated_weight", L"", 0},
        {L"Identifiers", L"identifiers", L"", OptionsList<DiscogsIdentifier>::GetPrototypeSetting()},
    };
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsRelease::DiscogsRelease() : Options(&GetSettingsList()) {
    SetDefaults();
}

// Puts each member back to its starting value, so a used release can be reset as well as a new one
// set up.
void DiscogsRelease::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetIntDefault(L"Id", Id);
    list.GetEnumDefault(L"Status", Status);
    list.GetIntDefault(L"Year", Year);
    list.GetStringDefault(L"ResourceUrl", ResourceUrl);
    list.GetStringDefault(L"Uri", Uri);
    Artists.SetDefaults();
    ExtraArtists.SetDefaults();
    list.GetStringDefault(L"ArtistsSort", ArtistsSort);
    Labels.SetDefaults();
    Companies.SetDefaults();
    Formats.SetDefaults();
    list.GetIntDefault(L"FormatQuantity", FormatQuantity);
    list.GetBoolDefault(L"BlockedFromSale", BlockedFromSale);
    list.GetStringDefault(L"Title", Title);
    list.GetStringDefault(L"Country", Country);
    list.GetStringDefault(L"Notes", Notes);
    list.GetStringDefault(L"Thumb", Thumb);
    // Genres and Styles are plain vectors of text without a SetDefaults of their own.
    Genres.clear();
    Styles.clear();
    Tracks.SetDefaults();
    Images.SetDefaults();
    list.GetStringDefault(L"DataQuality", DataQuality);
    list.GetStringDefault(L"DateAdded", DateAdded);
    list.GetStringDefault(L"DateChanged", DateChanged);
    list.GetIntDefault(L"EstimatedWeight", EstimatedWeight);
    Identifiers.SetDefaults();
}

// The order matters when a member has the wrong type: a bad "title" is met only after the record
// lists have been read, so those already hold the new release while the later fields still hold
// the old values.
void DiscogsRelease::Load(OptionsStore &store) {
    LoadInt(store, L"Id", Id);
    LoadEnum(store, L"Status", Status);
    LoadInt(store, L"Year", Year);
    LoadString(store, L"ResourceUrl", ResourceUrl);
    LoadString(store, L"Uri", Uri);
    // Arrays are fetched by their JSON name, whereas the helpers take the setting name. A changed
    // name has to be changed in the table, here and in Save.
    Artists.LoadItems(store.GetArray(L"artists"));
    ExtraArtists.LoadItems(store.GetArray(L"extraartists"));
    LoadString(store, L"ArtistsSort", ArtistsSort);
    Labels.LoadItems(store.GetArray(L"labels"));
    Companies.LoadItems(store.GetArray(L"companies"));
    Formats.LoadItems(store.GetArray(L"formats"));
    Images.LoadItems(store.GetArray(L"images"));
    Tracks.LoadItems(store.GetArray(L"tracklist"));
    Identifiers.LoadItems(store.GetArray(L"identifiers"));
    LoadInt(store, L"FormatQuantity", FormatQuantity);
    LoadBool(store, L"BlockedFromSale", BlockedFromSale);
    LoadString(store, L"Title", Title);
    LoadString(store, L"Country", Country);
    LoadString(store, L"Notes", Notes);
    LoadString(store, L"Thumb", Thumb);
    LoadStringList(store, L"Genres", Genres);
    LoadStringList(store, L"Styles", Styles);
    LoadString(store, L"DataQuality", DataQuality);
    LoadString(store, L"DateAdded", DateAdded);
    LoadString(store, L"DateChanged", DateChanged);
    LoadInt(store, L"EstimatedWeight", EstimatedWeight);
}

// Only the lists of records receive force; the simple fields and the two text lists are written
// without it.
void DiscogsRelease::Save(OptionsStore &store, bool force) {
    SaveInt(store, L"Id", Id);
    SaveEnum(store, L"Status", Status);
    SaveInt(store, L"Year", Year);
    SaveString(store, L"ResourceUrl", ResourceUrl);
    SaveString(store, L"Uri", Uri);
    Artists.SaveItems(store.GetArray(L"artists"), force);
    ExtraArtists.SaveItems(store.GetArray(L"extraartists"), force);
    SaveString(store, L"ArtistsSort", ArtistsSort);
    Labels.SaveItems(store.GetArray(L"labels"), force);
    Companies.SaveItems(store.GetArray(L"companies"), force);
    Formats.SaveItems(store.GetArray(L"formats"), force);
    Images.SaveItems(store.GetArray(L"images"), force);
    Tracks.SaveItems(store.GetArray(L"tracklist"), force);
    Identifiers.SaveItems(store.GetArray(L"identifiers"), force);
    SaveInt(store, L"FormatQuantity", FormatQuantity);
    SaveBool(store, L"BlockedFromSale", BlockedFromSale);
    SaveString(store, L"Title", Title);
    SaveString(store, L"Country", Country);
    SaveString(store, L"Notes", Notes);
    SaveString(store, L"Thumb", Thumb);
    SaveStringList(store, L"Genres", Genres);
    SaveStringList(store, L"Styles", Styles);
    SaveString(store, L"DataQuality", DataQuality);
    SaveString(store, L"DateAdded", DateAdded);
    SaveString(store, L"DateChanged", DateChanged);
    SaveInt(store, L"EstimatedWeight", EstimatedWeight);
}

// Checks everything first and writes afterwards, so a mismatch on the last disc cannot leave the
// earlier discs with new lengths.
bool DiscogsRelease::ImportDurations(const MusicBrainzRelease &musicBrainzRelease) {
    const OptionsList<MusicBrainzMedia> &media = musicBrainzRelease.Media;
    // Equal counts also keep media[disc - 1] in range in both loops. When both are 0 the loops do
    // not run and the result is true.
    if (FormatQuantity != media.GetCount())
        return false;
    // Discs count from 1 and media from 0, so disc 2 is compared with media[1]. NotSided asks for
    // the disc as a whole, because a MusicBrainz medium has one track list where a record has two
    // sides.
    for (int disc = 1; disc <= FormatQuantity; ++disc)
        if (Tracks.CountTracks(disc, DiscogsTrack::NotSided) != media[disc - 1].Tracks.GetCount())
            return false;
    for (int disc = 1; disc <= FormatQuantity; ++disc) {
        const OptionsList<MusicBrainzTrack> &tracks = media[disc - 1].Tracks;
        // j is the track number within the disc and j - 1 its index: track 3 takes its length from
        // tracks[2].
        for (int j = 1; j <= tracks.GetCount(); ++j) {
            // The result may be null, in which case the track is skipped and the import goes on.
            const DiscogsTrack *found = Tracks.FindTrack(disc, DiscogsTrack::NotSided, j);
            const int length = tracks[j - 1].Length;
            // FindTrack hands out the list's own entry; this release owns it.
            if (found && length != 0)
                const_cast<DiscogsTrack *>(found)->SetDuration(length);
        }
    }
    // True means that the discs and counts agreed, not that any length changed: lengths of 0 are
    // skipped.
    return true;
}
