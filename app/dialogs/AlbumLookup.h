#pragma once
// The document's album lookup in the user interface: the Discogs client of the recording and the
// dialogs the album import shows (the web search and the disc choice), parented to the window that
// started the import.
#include "lookup/AlbumImport.h"
#include "lookup/Discogs.h"
#include "lookup/MusicBrainz.h"

#include <cstdint>
#include <memory>
#include <string>

class AlbumInfo;
class CTrackArray;
class WebImportOptions;
class wxWindow;

class AlbumLookup : public AlbumImportDialogs {
public:
    // settings: the application's WebImport group, read at each request and saved by the settings
    // dialog. The addresses are the real services'; tests give their own.
    explicit AlbumLookup(WebImportOptions &settings, std::string apiBase = Discogs::DefaultApiBase,
                         std::string musicBrainzBase = MusicBrainz::DefaultServiceBase);

    Discogs &GetClient() { return client_; }
    WebImportOptions &GetSettings() { return settings_; }
    std::unique_ptr<MusicBrainz> MakeMusicBrainz() const;

    // The recording the album belongs to and its opening (Recording::opening): another path, or the
    // same recording opened again, gives the client that folder and forgets the album loaded before,
    // so that an "album.json" changed or removed meanwhile is read again.
    void SetRecording(const std::wstring &path, uint64_t opening);
    // The opening set last; another path still starts afresh.
    void SetRecording(const std::wstring &path) { SetRecording(path, opening_); }

    // The album import with its dialogs over parent; the track list's status.
    int Import(AlbumInfo &album, CTrackArray &tracks, bool allowSearch, wxWindow *parent,
               const std::wstring &recordingPath, bool report);

    // The import at the end of a scan. It runs its dialogs only when they can lead somewhere: the
    // album is known already ("album.json" or loaded), or the search may run and has credentials
    // (without them the search offers only a pasted release id, which no one has asked for here).
    // It is all or nothing: cancelling the search or the disc choice, or a failure, leaves the album
    // record and the tracks as they were. True when the album was imported.
    bool ImportAfterScan(AlbumInfo &album, CTrackArray &tracks, bool allowSearch, wxWindow *parent,
                         const std::wstring &recordingPath);

    // AlbumImportDialogs.
    void RunSearch(Discogs &client) override;
    bool RunDisc(Discogs &client, const std::wstring &recordingPath, int &disc, int &side,
                 bool &refreshImages) override;

private:
    WebImportOptions &settings_;
    Discogs client_;
    std::string musicBrainzBase_;
    std::wstring recording_;
    uint64_t opening_ = 0;
    bool hasRecording_ = false;
    wxWindow *parent_ = nullptr;
    // The disc choice of the running import was confirmed.
    bool discChosen_ = false;
};
