// The album import flow (Discogs::ImportAlbum) and the small pieces of it that the lookup dialogs
// share.
#include "lookup/AlbumImport.h"

#include "audio/metadata/AlbumInfo.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "foundation/StringHelpers.h"
#include "lookup/AlbumInfoWebImport.h"
#include "lookup/Discogs.h"
#include "records/CTrackArray.h"

#include <cstdlib>

// Only two statuses lead to a message; any other is returned silently even when report is set.
int FindTracksAndReport(CTrackArray &tracks, int wanted, bool report) {
    const int status = tracks.FindTracks(wanted);
    if (report && status == TrackListWantedNotReached)
        ShowMessageBox(L"The target number of tracks could not be found", MB_OK);
    else if (report && status == TrackListUnreliable)
        ShowMessageBox(L"The track search was unreliable", MB_OK);
    return status;
}

std::wstring FormatDuration(int64_t ms) {
    // The sign is dropped before dividing and put back by the format: -65000 ms is 65 seconds and
    // gives -01:05.
    const int64_t seconds = std::llabs(ms) / 1000;
    return Format(L"%s%02d:%02d", ms < 0 ? L"-" : L"", int(seconds / 60), int(seconds % 60));
}

void ApplyReleaseTitles(CTrackArray &tracks, const DiscogsRelease &release, int disc, int side,
                        const AlbumInfo &album) {
    // Tracks start at entry 1, so the index is also the track number on the side; entry 0 takes
    // the album text only. A track without a counterpart in the release keeps its title and
    // artist.
    for (int i = 0; i < tracks.GetCount(); ++i) {
        Track &track = tracks[i];
        track.album = album.albumTitle;
        if (i == 0)
            continue;
        if (const DiscogsTrack *found = release.Tracks.FindTrack(disc, side, i)) {
            track.title = found->Title;
            track.artist = found->Artists.GetNames();
        }
    }
    tracks.SetChanged(true);
}

std::wstring MakeDiscSummary(const DiscogsRelease &release, int disc, int side) {
    std::wstring text = Format(L"%d track(s)  ", release.Tracks.CountTracks(disc, side));
    // A total of 0 means the release gives no durations, and the time is left out. Three tracks of
    // 754000 ms in all end in 12:34.
    const int total = release.Tracks.TotalDuration(disc, side);
    if (total != 0)
        text += FormatDuration(total);
    return text;
}

bool IsSearchEnabled(const Discogs &client, const WebSearchCriteria &criteria) {
    // Without credentials the service refuses a search, and the criteria controls are off: only a
    // release id can be looked up then.
    if (client.HasCredentials()) {
        for (const std::wstring *text : {&criteria.artist, &criteria.catalogueNumber, &criteria.releaseTitle,
                                         &criteria.year, &criteria.country, &criteria.barcode})
            if (!text->empty())
                return true;
        // Format 0 stands for no choice and does not count as a criterion.
        if (criteria.format != 0)
            return true;
    }
    return client.GetReleaseId(criteria) != 0;
}

// A result that carries its release came from a lookup by id, which already left the body in the
// client. For any other, LoadRelease must run before SaveResponse, because it stores the body that
// SaveResponse keeps; the local release is only needed for parsing.
bool TakeSearchResult(Discogs &client, const WebSearchResult &result) {
    if (!result.release) {
        DiscogsRelease fetched;
        if (!client.LoadRelease(result.id, fetched))
            return false;
    }
    // SaveResponse also returns false when just the file could not be written, so the answer is
    // taken from the loaded state instead.
    client.SaveResponse();
    return client.IsAlbumLoaded();
}

// The album must belong to the same track list as tracks, because ImportWebRelease stores the
// durations through the album's owner. The result is the list's status, also when the user
// cancels.
int Discogs::ImportAlbum(AlbumInfo &album, CTrackArray &tracks, bool allowSearch, AlbumImportDialogs *dialogs,
                         const std::wstring &recordingPath, bool report) {
    // Leaving early keeps the status of an earlier search; only a list still in the reset state is
    // searched now.
    const auto giveUp = [&] {
        return tracks.GetStatus() != TrackListReset ? tracks.GetStatus()
                                                    : FindTracksAndReport(tracks, 0, report);
    };
    LoadAlbumCover(album);
    // Left empty when searching is not allowed or there are no dialogs; EnsureAlbumLoaded then
    // relies on memory and the file alone.
    std::function<void()> search;
    if (allowSearch && dialogs)
        search = [&] { dialogs->RunSearch(*this); };
    if (!EnsureAlbumLoaded(search))
        return giveUp();

    int disc = StringToInt(album.discNumber);
    int side = album.side;
    if (tracks.GetStatus() == TrackListReset)
        tracks.FindTracks(0);
    // A disc number that is empty or not a number parses as 0 and becomes disc 1.
    if (disc == 0)
        disc = 1;
    bool refreshImages = false;
    // Without dialogs the import ends here even if the album was loaded, since disc and side have
    // not been confirmed.
    if (!dialogs || !dialogs->RunDisc(*this, recordingPath, disc, side, refreshImages))
        return giveUp();

    const DiscogsRelease &release = GetRelease();
    const int wanted = release.Tracks.CountTracks(disc, side);
    // Entry 0 is not a track, hence the 1 taken off the count.
    if (tracks.GetCount() - 1 != wanted) {
        tracks.FindTracks(wanted);
        const int found = tracks.GetCount() - 1;
        if (found != wanted) {
            // Set before the question, so that answering No leaves this status and skips the
            // durations and titles below.
            tracks.SetStatus(TrackListWantedNotReached);
            const std::wstring question =
                found < wanted ? Format(L"The selection should contain %d %s but only %d %s detected. Do you "
                                        L"want to split the larger tracks until the required track count is "
                                        L"reached?",
                                        wanted, ForCount(wanted, L"track", L"tracks"), found,
                                        ForCount(found, L"track was", L"tracks were"))
                               : Format(L"The selection contains %d %s but %d %s detected. Do you want to "
                                        L"merge larger tracks until the required track count is reached?",
                                        wanted, ForCount(wanted, L"track", L"tracks"), found,
                                        ForCount(found, L"track was", L"tracks were"));
            // No is the default button, and also the answer when no prompter is installed.
            if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
                tracks.SetStatus(TrackListFittingWanted);
                // One step for each missing or surplus track: 12 wanted and 10 found means two
                // splits, 13 found means one merge. A step that fails puts back the status for a
                // count not reached.
                for (int n = std::abs(wanted - found); n > 0; --n) {
                    const bool done =
                        found < wanted ? tracks.SplitLongestTrack() : tracks.MergeShortestTrack();
                    if (!done) {
                        tracks.SetStatus(TrackListWantedNotReached);
                        break;
                    }
                }
            }
        }
    }

    // Runs even if the count was not reached, so the album record is filled in any case. It must
    // precede the duration check, which needs the imported durations it sets.
    ImportWebRelease(album, release, disc, side);

    if (tracks.GetStatus() != TrackListWantedNotReached) {
        const int mismatches = tracks.CountDurationMismatches();
        // Yes is the default here, so without a prompter the durations are adjusted.
        if (mismatches != 0 &&
            ShowMessageBox(
                Format(
                    L"%d %s those in the remote database. Do you want to adjust track durations "
                    L"to match?",
                    mismatches,
                    ForCount(mismatches, L"track duration does not match", L"track durations do not match")),
                MB_YESNO | MB_ICONWARNING) == IDYES) {
            const int64_t total = release.Tracks.TotalDuration(disc, side);
            const int64_t recorded = tracks.GetTotalDuration();
            bool apply = true;
            // A total of 0 gives nothing to compare with, so the warning about truncation is
            // skipped.
            if (total != 0 && recorded < total)
                apply =
                    ShowMessageBox(Format(L"The recording from the start of the first track is %s, which is "
                                          L"shorter than the duration %s in the database. Trailing tracks "
                                          L"will be truncated or removed. Do you want to continue?",
                                          FormatDuration(recorded), FormatDuration(total)),
                                   MB_YESNO | MB_ICONWARNING) != IDNO;
            if (apply)
                tracks.ApplyImportedDurations();
        }
        // Titles come after the duration change, which may remove trailing tracks, so they go to
        // the entries that remain.
        ApplyReleaseTitles(tracks, release, disc, side, album);
        tracks.SetStatus(TrackListFound);
    }

    // The cover was first loaded before the download; it is read again because the folder may now
    // hold new pictures.
    if (DownloadImages(release, refreshImages))
        LoadAlbumCover(album);
    return tracks.GetStatus();
}
