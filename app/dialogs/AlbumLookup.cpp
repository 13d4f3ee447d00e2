/*
 * Runs the album import for a recording and supplies the dialogs it calls back for. Both import
 * methods first point the client at the recording's folder, then set parent_ for the length of the
 * call, because RunSearch and RunDisc have no window parameter. RunDisc also notes a confirmed
 * choice in discChosen_, by which ImportAfterScan decides whether to keep the result or put the
 * old data back.
 */
#include "app/dialogs/AlbumLookup.h"

#include "app/dialogs/CDiscogsSearchDlg.h"
#include "app/dialogs/CImportDiscDlg.h"
#include "audio/metadata/AlbumInfo.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "lookup/WebRequest.h"
#include "records/CTrackArray.h"

AlbumLookup::AlbumLookup(WebImportOptions &settings, std::string apiBase, std::string musicBrainzBase)
    : settings_(settings), client_(settings, std::move(apiBase)),
      musicBrainzBase_(std::move(musicBrainzBase)) {}

std::unique_ptr<MusicBrainz> AlbumLookup::MakeMusicBrainz() const {
    return std::make_unique<MusicBrainz>(musicBrainzBase_);
}

void AlbumLookup::SetRecording(const std::wstring &path, uint64_t opening) {
    // hasRecording_ is needed for the first call: an empty path with opening 0 equals the initial
    // members and would pass for a repeat.
    if (hasRecording_ && path == recording_ && opening == opening_)
        return;
    recording_ = path;
    opening_ = opening;
    hasRecording_ = true;
    client_.SetAlbumFolder(path.empty() ? std::wstring() : GetPathFolder(path));
}

int AlbumLookup::Import(AlbumInfo &album, CTrackArray &tracks, bool allowSearch, wxWindow *parent,
                        const std::wstring &recordingPath, bool report) {
    SetRecording(recordingPath);
    // The status from before the import is what the caller gets if the import throws.
    int status = tracks.GetStatus();
    // Without a recording there is no album folder: nothing may land in the current folder instead.
    if (client_.GetAlbumFolder().empty())
        return status;
    parent_ = parent;
    // An event handler is no place for an exception: whatever escapes the flow is said.
    try {
        status = client_.ImportAlbum(album, tracks, allowSearch, this, recordingPath, report);
    } catch (const std::exception &error) {
        ShowMessageBox(GetWebErrorText(error), MB_OK | MB_ICONERROR);
    }
    parent_ = nullptr;
    return status;
}

bool AlbumLookup::ImportAfterScan(AlbumInfo &album, CTrackArray &tracks, bool allowSearch, wxWindow *parent,
                                  const std::wstring &recordingPath) {
    SetRecording(recordingPath);
    if (client_.GetAlbumFolder().empty())
        return false;
    const bool known = client_.IsAlbumLoaded() || FileExists(client_.GetAlbumJsonPath());
    // Without credentials the search is switched off, yet a known album is still imported.
    const bool search = allowSearch && client_.HasCredentials();
    if (!known && !search)
        return false;
    // Full copies, since the import works directly on the caller's objects.
    const AlbumInfo albumBefore = album;
    const CTrackArray tracksBefore = tracks;
    parent_ = parent;
    discChosen_ = false;
    bool failed = false;
    try {
        client_.ImportAlbum(album, tracks, search, this, recordingPath, false);
    } catch (const std::exception &error) {
        ShowMessageBox(GetWebErrorText(error), MB_OK | MB_ICONERROR);
        failed = true;
    }
    parent_ = nullptr;
    // Only a confirmed disc choice counts as success. A failure after the confirmation is undone
    // as well, which discChosen_ alone would not show.
    if (failed || !discChosen_) {
        album = albumBefore;
        tracks = tracksBefore;
        return false;
    }
    return true;
}

void AlbumLookup::RunSearch(Discogs &client) {
    CDiscogsSearchDlg dialog(client, settings_, parent_);
    // The dialog's answer is not passed on; a cancelled search shows in ImportAfterScan only by
    // discChosen_ staying false.
    dialog.ShowModal();
}

bool AlbumLookup::RunDisc(Discogs &client, const std::wstring &recordingPath, int &disc, int &side,
                          bool &refreshImages) {
    CImportDiscDlg dialog(client, settings_, recordingPath, parent_);
    // Must be set before the dialog runs. Each call makes a new MusicBrainz object that belongs to
    // the caller.
    dialog.makeMusicBrainz = [this] { return MakeMusicBrainz(); };
    dialog.SetChoice(disc, side);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // Written only after OK, so on cancel the caller's disc, side and refreshImages keep their
    // values.
    disc = dialog.disc;
    side = dialog.side;
    refreshImages = dialog.refreshImages;
    discChosen_ = true;
    return true;
}
