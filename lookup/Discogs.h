#pragma once
// The document's client of the Discogs database API: looks releases up by id, searches the database,
// downloads a release's images into the album folder and keeps the album's data in "album.json" there.
//
// The credentials of the WebImport settings go into an "Authorization" header only for the configured
// API origin over https; image addresses must be https. Every request, for JSON and for images alike,
// is sent by Get, on the calling thread.
#include "foundation/ErrorObject.h"
#include "lookup/WebSearchProvider.h"
#include "lookup/models/DiscogsRelease.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AlbumImportDialogs;
class AlbumInfo;
class CTrackArray;
class CoverPicture;
class WebImportOptions;

class Discogs : public WebSearchProvider, public ErrorObject {
public:
    static constexpr const char *DefaultApiBase = "https://api.discogs.com";
    static constexpr const wchar_t *DefaultReleasePagePrefix = L"https://www.discogs.com/release/";

    // settings stay the caller's and are read at each request. The addresses are the real service's;
    // tests give their own.
    explicit Discogs(const WebImportOptions &settings, std::string apiBase = DefaultApiBase,
                     std::wstring releasePagePrefix = DefaultReleasePagePrefix);

    // A new recording: its folder, no album loaded, the release at its defaults.
    void SetAlbumFolder(const std::wstring &folder);
    const std::wstring &GetAlbumFolder() const { return albumFolder_; }
    bool IsAlbumLoaded() const { return albumLoaded_; }
    DiscogsRelease &GetRelease() { return *release_; }
    const DiscogsRelease &GetRelease() const { return *release_; }
    // The body of the last release fetched by LoadRelease / AcceptRelease.
    const std::string &GetLastResponse() const { return lastResponse_; }

    // A token, or a key with its secret.
    bool HasCredentials() const;
    // The release id of the criteria's id text (a release-page address or a number); 0 when none.
    int GetReleaseId(const WebSearchCriteria &criteria) const;

    // The GET of HttpGet with, for the API origin over https, the credentials; the body of the answer,
    // at most maxBody bytes. Throws WebError, also when a credential holds a line break or another
    // control character (nothing is sent then).
    std::string Get(const UrlParts &url, const QueryParams &params, const HttpHeaders &headers,
                    size_t maxBody = HttpRequest::MaxJsonBody) const;
    // Get of a path of the API, asking for its JSON.
    std::string GetApi(const std::string &path, const QueryParams &params) const;
    // GetApi of "/kind/id".
    std::string GetResource(const char *kind, int id) const;
    // The query of a database search: the first page of 25 releases matching the criteria.
    static QueryParams MakeSearchParams(const WebSearchCriteria &criteria);

    // An empty body is false with nothing changed; otherwise the target is loaded from it and the body
    // kept as the last response. The JSON library's errors propagate, with the target and the last
    // response as they were.
    bool AcceptRelease(const std::string &body, DiscogsRelease &target);
    bool LoadRelease(int id, DiscogsRelease &target);

    // A lookup by id when the criteria hold an id text, else the first page of the database search.
    bool Search(std::vector<WebSearchResult> &results, const WebSearchCriteria &criteria) override;
    // The results of a search answer; false for an empty body. The JSON library's errors propagate.
    bool AcceptSearchResponse(const std::string &body, std::vector<WebSearchResult> &results) const;
    // The entry of a lookup by id for a loaded release, which it shares.
    static WebSearchResult MakeResult(int id, const std::shared_ptr<DiscogsRelease> &release);

    // Downloads one picture; throws WebError for a failure, an address that is not https, or an answer
    // that is not a PNG, JPEG, GIF or BMP picture.
    bool DownloadImage(const std::wstring &address, CoverPicture &picture) const;
    // Saves the release's images (by the "ImageDownload" setting) as album.NNN.ext, NNN the image's
    // place in the release. False when the setting is None or an image failed; a failure is shown once
    // and ends the loop.
    bool DownloadImages(const DiscogsRelease &release, bool replaceExisting);

    // Reads "album.json" of the album folder into the release. False when there is none, or, with the
    // error text set and the release and the loaded state as they were, when it cannot be read.
    bool LoadAlbumJson();
    // Takes the last response as the album: loads it into the release and writes it to "album.json".
    // False, with the error text set, when it does not load or the file cannot be written.
    bool SaveResponse();
    // The album-finding step of an import: nothing when an album is loaded (no request is made);
    // otherwise "album.json" (a damaged one is reported and taken as none); otherwise, when given, the
    // search (the dialog, whose OK saves the release it takes). True when an album is loaded then.
    bool EnsureAlbumLoaded(const std::function<void()> &search = {});
    // The album import (lookup/AlbumImport.cpp): the track list's status afterwards. Without dialogs
    // nothing is searched and the disc choice counts as cancelled.
    int ImportAlbum(AlbumInfo &album, CTrackArray &tracks, bool allowSearch, AlbumImportDialogs *dialogs,
                    const std::wstring &recordingPath, bool report);
    // Writes the release as the program serialises it; false, with the error text set, on failure.
    bool SaveAlbumJson();
    // The cover from "folder.jpg" of the album folder, else its lowest-numbered album image.
    bool LoadAlbumCover(AlbumInfo &album) const;

    std::wstring GetReleasePageAddress(int id) const;
    bool ShowReleasePage(int id) const;

    // Checks credentials with an authenticated request of a client of their own, so that this client's
    // release and last response stay as they are. True with "Login succeeded."; false with the failure's
    // text.
    bool TestCredentials(const WebImportOptions &typed, std::wstring &message) const;

    std::wstring GetAlbumJsonPath() const;

private:
    // The "Authorization" value for the settings; empty when there are no credentials.
    static std::string MakeAuthorization(const WebImportOptions &settings);

    std::wstring albumFolder_;
    std::string lastResponse_;
    const WebImportOptions &settings_;
    bool albumLoaded_ = false;
    std::shared_ptr<DiscogsRelease> release_;
    std::string apiBase_;
    UrlParts apiUrl_;
    std::wstring releasePagePrefix_;
};
