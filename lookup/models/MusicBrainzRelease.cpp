/*
 * Carries a MusicBrainz release between an OptionsStore and a three-level tree: the release owns a
 * list of media, and each medium owns a list of tracks. Loading, saving and resetting all start at
 * the release and work downwards through the nested lists. Plain values go through helpers keyed
 * by the names in each class's static table, while the nested arrays are requested from the store
 * by their stored names.
 */
#include "lookup/models/MusicBrainzRelease.h"

const OptionsSettingList &MusicBrainzTrack::GetSettingsList() {
    // Position is a whole number but Number is text, so a printed number such as "A1" can be held
    // as it is.
    static const OptionsSetting settings[] = {
        {L"Position", L"position", L"", 0}, {L"Length", L"length", L"", 0}, {L"Title", L"title", L"", L""},
        {L"Number", L"number", L"", L""},   {L"Id", L"id", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

MusicBrainzTrack::MusicBrainzTrack() : Options(&GetSettingsList()) {
    // During construction this virtual call runs this class's own version, so a class derived from
    // it would have to set its own defaults.
    SetDefaults();
}

// Skips SetDefaults, because the assignment in the body overwrites all five fields anyway.
MusicBrainzTrack::MusicBrainzTrack(const MusicBrainzTrack &other) : Options(&GetSettingsList()) {
    *this = other;
}

MusicBrainzTrack &MusicBrainzTrack::operator=(const MusicBrainzTrack &other) {
    Options::operator=(other);
    Position = other.Position;
    Length = other.Length;
    Title = other.Title;
    Number = other.Number;
    Id = other.Id;
    return *this;
}

void MusicBrainzTrack::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetIntDefault(L"Position", Position);
    // The table's default is 0, the same value that stands for an unknown length, so a track that
    // was never loaded claims no duration.
    list.GetIntDefault(L"Length", Length);
    list.GetStringDefault(L"Title", Title);
    list.GetStringDefault(L"Number", Number);
    list.GetStringDefault(L"Id", Id);
}

void MusicBrainzTrack::Load(OptionsStore &store) {
    LoadInt(store, L"Position", Position);
    LoadInt(store, L"Length", Length);
    LoadString(store, L"Title", Title);
    LoadString(store, L"Number", Number);
    LoadString(store, L"Id", Id);
}

// Tracks are the leaves of the tree: the force flag passed down from the release ends here unused.
void MusicBrainzTrack::Save(OptionsStore &store, bool) {
    SaveInt(store, L"Position", Position);
    SaveInt(store, L"Length", Length);
    SaveString(store, L"Title", Title);
    SaveString(store, L"Number", Number);
    SaveString(store, L"Id", Id);
}

const OptionsSettingList &MusicBrainzMedia::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"TrackCount", L"trackcount", L"", 0},
        {L"Tracks", L"tracks", L"", OptionsList<MusicBrainzTrack>::GetPrototypeSetting()},
    };
    static const OptionsSettingList list(settings);
    return list;
}

MusicBrainzMedia::MusicBrainzMedia() : Options(&GetSettingsList()) {
    SetDefaults();
}

MusicBrainzMedia::MusicBrainzMedia(const MusicBrainzMedia &other) : Options(&GetSettingsList()) {
    *this = other;
}

// Both the count and the list are copied as they stand; the count is not worked out again from the
// list.
MusicBrainzMedia &MusicBrainzMedia::operator=(const MusicBrainzMedia &other) {
    Options::operator=(other);
    TrackCount = other.TrackCount;
    Tracks = other.Tracks;
    return *this;
}

void MusicBrainzMedia::SetDefaults() {
    GetSettingsList().GetIntDefault(L"TrackCount", TrackCount);
    Tracks.SetDefaults();
}

void MusicBrainzMedia::Load(OptionsStore &store) {
    LoadInt(store, L"TrackCount", TrackCount);
    // The name must equal the "tracks" entry in the table above and the one in Save, since this
    // call does not look it up by field name.
    Tracks.LoadItems(store.GetArray(L"tracks"));
}

void MusicBrainzMedia::Save(OptionsStore &store, bool force) {
    SaveInt(store, L"TrackCount", TrackCount);
    Tracks.SaveItems(store.GetArray(L"tracks"), force);
}

const OptionsSettingList &MusicBrainzRelease::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Id", L"id", L"", L""},
        {L"Title", L"title", L"", L""},
        {L"Media", L"media", L"", OptionsList<MusicBrainzMedia>::GetPrototypeSetting()},
    };
    static const OptionsSettingList list(settings);
    return list;
}

MusicBrainzRelease::MusicBrainzRelease() : Options(&GetSettingsList()) {
    SetDefaults();
}

MusicBrainzRelease::MusicBrainzRelease(const MusicBrainzRelease &other) : Options(&GetSettingsList()) {
    *this = other;
}

// Copying a release takes its whole media list along, and the copy constructor depends on this
// too, so new fields must be added here.
MusicBrainzRelease &MusicBrainzRelease::operator=(const MusicBrainzRelease &other) {
    Options::operator=(other);
    Id = other.Id;
    Title = other.Title;
    Media = other.Media;
    return *this;
}

void MusicBrainzRelease::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetStringDefault(L"Id", Id);
    list.GetStringDefault(L"Title", Title);
    Media.SetDefaults();
}

void MusicBrainzRelease::Load(OptionsStore &store) {
    LoadString(store, L"Id", Id);
    LoadString(store, L"Title", Title);
    // Descends a level: a "media" array of two entries with 2 and 1 tracks gives two media whose
    // lists hold 2 and 1 tracks. It runs after Id and Title, so an error raised inside a track
    // leaves those two already read.
    Media.LoadItems(store.GetArray(L"media"));
}

void MusicBrainzRelease::Save(OptionsStore &store, bool force) {
    SaveString(store, L"Id", Id);
    SaveString(store, L"Title", Title);
    // Passes force on to the media, which pass it on to their tracks.
    Media.SaveItems(store.GetArray(L"media"), force);
}
