#pragma once
// The album record filled from a web release: lives with the web clients, so the album record below
// them knows nothing of the services' models.
class AlbumInfo;
class DiscogsRelease;

// Fills the record and its tracks' imported durations from a Discogs release for one disc and side.
void ImportWebRelease(AlbumInfo &album, const DiscogsRelease &release, int disc, int releaseSide);
