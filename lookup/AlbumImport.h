#pragma once
// Bringing a Discogs release into the recording: find the album, choose disc and side, bring the
// tracks found to the count on that disc or side, offer to move the boundaries to the database's
// durations, copy titles and album data, download the cover images. The dialogs it shows come through
// AlbumImportDialogs, so the flow runs headless under tests; questions go through ShowMessageBox.
#include "lookup/WebSearchProvider.h"

#include <cstdint>
#include <string>

class AlbumInfo;
class CTrackArray;
class Discogs;
class DiscogsRelease;

class AlbumImportDialogs {
public:
    virtual ~AlbumImportDialogs() = default;
    // The web search; its OK saves the chosen release through the client.
    virtual void RunSearch(Discogs &client) = 0;
    // The disc dialog opened at disc and side; false on Cancel. On OK disc, side and whether the
    // images must be fetched again.
    virtual bool RunDisc(Discogs &client, const std::wstring &recordingPath, int &disc, int &side,
                         bool &refreshImages) = 0;
};

// The track finder; with report, an unreliable search or a count not reached is said. The status.
int FindTracksAndReport(CTrackArray &tracks, int wanted, bool report);

// "mm:ss" (minutes at least two digits, "123:04" past two hours), a minus sign before a negative
// value; milliseconds are dropped.
std::wstring FormatDuration(int64_t ms);

// Every entry's album text from the album record; each track's title and artists from the release's
// track of that number on the disc and side, where there is one. Marks the list changed.
void ApplyReleaseTitles(CTrackArray &tracks, const DiscogsRelease &release, int disc, int side,
                        const AlbumInfo &album);

// The disc dialog's summary: "%d track(s)  " and the total duration when the release has one.
std::wstring MakeDiscSummary(const DiscogsRelease &release, int disc, int side);

// Whether the search dialog's Search may run: criteria (only with credentials: without them the
// criteria controls are off) or an id text that names a release.
bool IsSearchEnabled(const Discogs &client, const WebSearchCriteria &criteria);

// The search dialog's OK for one result: a release looked up by id is taken as it is, any other is
// fetched first. True when the client then has the album; the web and JSON errors propagate.
bool TakeSearchResult(Discogs &client, const WebSearchResult &result);
