// AlbumInfo::ImportWebRelease, kept apart from the rest of the record because it is the one part
// that needs the lookup models.
#include "audio/metadata/AlbumInfo.h"

#include "records/CTrackArray.h"
#include "foundation/Format.h"
#include "lookup/models/DiscogsRelease.h"

void AlbumInfo::ImportWebRelease(const DiscogsRelease &release, int disc, int releaseSide) {
    albumTitle = release.Title;
    albumArtist = release.Artists.GetNames();
    if (release.Year != 0)
        year = Format(L"%d", release.Year);
    discNumber = Format(L"%d", disc);
    discCount = release.FormatQuantity;
    comment = release.Notes;
    compilation = release.Formats.IsCompilation() ? 1 : 0;
    mono = release.Formats.GetChannelFlags() == static_cast<int>(ReleaseChannels::Mono);
    side = releaseSide;
    startTrack = releaseSide == SideB ? release.Tracks.CountTracks(disc, SideA) + 1 : 1;
    if (const DiscogsTrack *heading = release.Tracks.GetHeading(disc))
        discName = heading->Title;
    // Every track takes the duration of its release track, the last one included, as the titles do.
    for (int i = 1; i < owner_->GetCount(); ++i)
        if (const DiscogsTrack *track = release.Tracks.FindTrack(disc, releaseSide, i))
            owner_->GetAt(i).importedDuration = ParseDuration(track->Duration);
}
