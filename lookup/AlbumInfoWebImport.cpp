/*
 * Copies a release's data for one disc and side into the album record and hands the release's
 * durations to the record's own track list.
 */
#include "lookup/AlbumInfoWebImport.h"

#include "audio/metadata/AlbumInfo.h"
#include "foundation/Format.h"
#include "lookup/models/DiscogsRelease.h"
#include "records/CTrackArray.h"

void ImportWebRelease(AlbumInfo &album, const DiscogsRelease &release, int disc, int releaseSide) {
    CTrackArray &tracks = album.GetOwner();
    album.albumTitle = release.Title;
    album.albumArtist = release.Artists.GetNames();
    // Year 0 means the release names none, and the record keeps its year.
    if (release.Year != 0)
        album.year = Format(L"%d", release.Year);
    album.discNumber = Format(L"%d", disc);
    album.discCount = release.FormatQuantity;
    album.comment = release.Notes;
    album.compilation = release.Formats.IsCompilation() ? 1 : 0;
    album.mono = release.Formats.GetChannelFlags() == static_cast<int>(ReleaseChannels::Mono);
    album.side = releaseSide;
    // Side B continues the numbering of side A: with 5 tracks on A it starts at 6.
    album.startTrack =
        releaseSide == AlbumInfo::SideB ? release.Tracks.CountTracks(disc, AlbumInfo::SideA) + 1 : 1;
    // Without a heading for the disc, the old disc name stays.
    if (const DiscogsTrack *heading = release.Tracks.GetHeading(disc))
        album.discName = heading->Title;
    // Every track takes the duration of its release track, the last one included, as the titles do.
    for (int i = 1; i < tracks.GetCount(); ++i)
        if (const DiscogsTrack *track = release.Tracks.FindTrack(disc, releaseSide, i))
            tracks.GetAt(i).importedDuration = ParseDuration(track->Duration);
}
