/*
 * Talks to the Discogs web service and holds the chosen release for one album folder. Requests
 * pass through Get, which decides whether credentials are attached. A fetched release body is
 * parsed and remembered in lastResponse_; SaveResponse later turns it into the held release and
 * writes it to the folder's JSON file, from which LoadAlbumJson restores it in another session.
 * The folder has to be set before files are read or written, since their paths are built from it.
 * Searching and fetching let errors propagate, while loading and saving the JSON file record an
 * error text and return false.
 */
#include "lookup/Discogs.h"

#include "audio/metadata/AlbumInfo.h"
#include "audio/metadata/CoverPicture.h"
#include "audio/metadata/ImageHeader.h"
#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "foundation/StringHelpers.h"
#include "lookup/models/DiscogsSearch.h"
#include "platform/AtomicFile.h"
#include "settings/WebImportOptions.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char *ApiAccept = "application/vnd.discogs.v2.discogs+json";
constexpr const wchar_t *AlbumJsonName = L"album.json";

// The character is taken as unsigned because tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The label names of a release, each once, empty ones skipped.
std::wstring JoinEntityNames(const OptionsList<DiscogsEntity> &entities) {
    std::vector<std::wstring> names;
    for (const DiscogsEntity &entity : entities)
        if (!entity.Name.empty())
            names.push_back(entity.Name);
    return JoinUniqueStrings(names, L",");
}

// Loads the release from a JSON text, first into a record of its own, so that a text that does not
// load (the JSON library's errors propagate) leaves the release as it was.
void LoadReleaseChecked(DiscogsRelease &release, const std::string &text) {
    DiscogsRelease trial;
    trial.LoadFromJsonText(text);
    // The reset drops the previous release's values, so none can remain where the new text has no
    // entry. The text has already been parsed once into trial, so the second load is expected to
    // succeed.
    release.SetDefaults();
    release.LoadFromJsonText(text);
}

} // namespace

// release_ exists from the start, so members can use it without a null check. apiUrl_ is built
// from apiBase_, which therefore has to be declared before it in the class.
Discogs::Discogs(const WebImportOptions &settings, std::string apiBase, std::wstring releasePagePrefix)
    : settings_(settings), release_(std::make_shared<DiscogsRelease>()), apiBase_(std::move(apiBase)),
      apiUrl_(apiBase_), releasePagePrefix_(std::move(releasePagePrefix)) {}

// A new folder means another album: the loaded flag and the release are reset, so the next
// EnsureAlbumLoaded reads that folder's file.
void Discogs::SetAlbumFolder(const std::wstring &folder) {
    albumFolder_ = folder;
    albumLoaded_ = false;
    release_->SetDefaults();
}

// A token is enough alone; a key counts only together with its secret.
bool Discogs::HasCredentials() const {
    return !settings_.DiscogsToken.empty() ||
           (!settings_.DiscogsKey.empty() && !settings_.DiscogsSecret.empty());
}

// Once the page address prefix is removed, parsing stops at the first character that is not a
// digit: 1234-Some-Title gives 1234. Text without a leading number and negative numbers give 0,
// meaning no release.
int Discogs::GetReleaseId(const WebSearchCriteria &criteria) const {
    return std::max(0, StringToInt(TextAfterPrefix(criteria.idText, releasePagePrefix_)));
}

// A token takes precedence over key and secret. With neither complete, the value is empty and Get
// sends no Authorization header.
std::string Discogs::MakeAuthorization(const WebImportOptions &settings) {
    std::string value;
    if (!settings.DiscogsToken.empty())
        value = "Discogs token=" + codepage::ToAnsi(settings.DiscogsToken);
    else if (!settings.DiscogsKey.empty() && !settings.DiscogsSecret.empty())
        value = "Discogs key=" + codepage::ToAnsi(settings.DiscogsKey) +
                ", secret=" + codepage::ToAnsi(settings.DiscogsSecret);
    // The HTTP library would write a line break into the request as it is; the values are never
    // repeated in the message.
    if (!IsSafeHeaderValue(value))
        throw WebError("The Discogs credentials hold line breaks or other control characters.");
    return value;
}

std::string Discogs::Get(const UrlParts &url, const QueryParams &params, const HttpHeaders &headers,
                         size_t maxBody) const {
    HttpRequest request;
    request.url = url;
    request.params = params;
    request.maxBody = maxBody;
    // The credentials go to the API alone, and only encrypted: never to an address an answer or a
    // local file named.
    const bool toApi = Lower(url.scheme) == "https" && Lower(apiUrl_.scheme) == "https" &&
                       Lower(url.host) == Lower(apiUrl_.host) && url.port == apiUrl_.port;
    if (toApi) {
        // Built only for requests to the API, so credentials that are rejected here stop an API
        // call but not an image download from another host.
        const std::string authorization = MakeAuthorization(settings_);
        if (!authorization.empty())
            request.headers.emplace("Authorization", authorization);
    }
    for (const auto &header : headers)
        request.headers.insert(header);
    return SendHttpRequest(request);
}

std::string Discogs::GetApi(const std::string &path, const QueryParams &params) const {
    return Get(UrlParts(apiBase_, path), params, HttpHeaders{{"accept", ApiAccept}});
}

// Kind releases and id 1234 give the path /releases/1234.
std::string Discogs::GetResource(const char *kind, int id) const {
    return GetApi("/" + std::string(kind) + "/" + std::to_string(id), {});
}

QueryParams Discogs::MakeSearchParams(const WebSearchCriteria &criteria) {
    QueryParams params;
    AddQueryParam(params, "type", L"release");
    // Only the first page is requested, so a search asks for at most 25 releases and later matches
    // are not fetched.
    AddQueryParam(params, "page", 1);
    AddQueryParam(params, "per_page", 25);
    // The table points into criteria and copies nothing. Empty texts are left out of the query, so
    // they do not narrow the search.
    const std::pair<const char *, const std::wstring *> texts[] = {
        {"release_title", &criteria.releaseTitle},
        {"artist", &criteria.artist},
        {"country", &criteria.country},
        {"barcode", &criteria.barcode},
        {"catno", &criteria.catalogueNumber},
    };
    for (const auto &[name, value] : texts)
        if (!value->empty())
            AddQueryParam(params, name, *value);
    if (criteria.format != 0)
        AddQueryParam(params, "format", EnumNameTable<ReleaseFormat>::Get().GetWideName(criteria.format));
    if (!criteria.year.empty())
        AddQueryParam(params, "year", criteria.year);
    return params;
}

bool Discogs::AcceptRelease(const std::string &body, DiscogsRelease &target) {
    if (body.empty())
        return false;
    // The body is remembered only after it has loaded. If parsing throws, both the target and the
    // previous response stay as they were, so SaveResponse has a body that was parsed successfully
    // before.
    LoadReleaseChecked(target, body);
    lastResponse_ = body;
    return true;
}

bool Discogs::LoadRelease(int id, DiscogsRelease &target) {
    return AcceptRelease(GetResource("releases", id), target);
}

WebSearchResult Discogs::MakeResult(int id, const std::shared_ptr<DiscogsRelease> &release) {
    WebSearchResult result;
    result.id = id;
    result.title = release->Title;
    result.labels = JoinEntityNames(release->Labels);
    result.country = release->Country;
    result.year = release->Year;
    result.discs = release->FormatQuantity;
    result.format = static_cast<int>(release->Formats.GetFormat());
    result.kind = static_cast<int>(release->Formats.GetKind());
    result.channels = release->Formats.GetChannelFlags();
    // The result shares the release, and its presence tells TakeSearchResult that nothing more has
    // to be fetched.
    result.release = release;
    return result;
}

bool Discogs::Search(std::vector<WebSearchResult> &results, const WebSearchCriteria &criteria) {
    results.clear();
    // An id text takes precedence and the other criteria are then ignored. This path also stores
    // the response, so its single result can be saved without another request.
    if (!criteria.idText.empty()) {
        const int id = GetReleaseId(criteria);
        auto release = std::make_shared<DiscogsRelease>();
        if (!LoadRelease(id, *release))
            return false;
        results.push_back(MakeResult(id, release));
        return true;
    }
    return AcceptSearchResponse(GetApi("/database/search", MakeSearchParams(criteria)), results);
}

// Leaves lastResponse_ alone, because a list of matches is not a release that could be saved. The
// results carry no release pointer, so choosing one fetches the full record. An empty or
// unloadable body gives false with an empty list.
bool Discogs::AcceptSearchResponse(const std::string &body, std::vector<WebSearchResult> &results) const {
    results.clear();
    if (body.empty())
        return false;
    DiscogsSearchResponse response;
    if (!response.LoadFromJsonText(body))
        return false;
    for (const DiscogsSearchResult &found : response.Results) {
        WebSearchResult result;
        result.id = found.Id;
        result.title = found.Title;
        result.labels = JoinUniqueStrings(found.Label, L",");
        result.country = found.Country;
        // The year arrives as text here; one that is empty or not a number becomes 0.
        result.year = StringToInt(found.Year);
        result.discs = found.FormatQuantity;
        result.catalogueNumber = found.CatNo;
        result.format = static_cast<int>(found.Formats.GetFormat());
        result.kind = static_cast<int>(found.Formats.GetKind());
        result.channels = found.Formats.GetChannelFlags();
        results.push_back(std::move(result));
    }
    return true;
}

// Returns true or throws: a refused address, a failed request and an unknown picture format all
// reach the caller as exceptions, and the picture is set only after the checks have passed.
bool Discogs::DownloadImage(const std::wstring &address, CoverPicture &picture) const {
    const UrlParts url(codepage::ToAnsi(address));
    if (Lower(url.scheme) != "https")
        throw WebError("Only https image addresses are accepted.");
    const std::string body = Get(url, {}, HttpHeaders{{"accept", "image/jpeg"}, {"accept", "image/png"}},
                                 HttpRequest::MaxImageBody);
    // Only a picture of a format the program knows is kept, so that nothing else lands in the folder.
    ImageHeaderInfo info;
    if (!ReadImageHeader(reinterpret_cast<const uint8_t *>(body.data()), body.size(), info))
        throw WebError("The downloaded image is not a PNG, JPEG, GIF or BMP picture.");
    picture.SetData(reinterpret_cast<const uint8_t *>(body.data()), static_cast<uint32_t>(body.size()));
    return true;
}

bool Discogs::DownloadImages(const DiscogsRelease &release, bool replaceExisting) {
    const ImageDownloadMode mode = settings_.ImageDownload;
    if (mode == ImageDownloadMode::None)
        return false;
    // n is the image's place in the release's list and also its number in the file name, so a
    // skipped image leaves a gap: the third image is saved as album.003 even if the second was not
    // wanted.
    for (int n = 1; n <= release.Images.GetCount(); ++n) {
        const DiscogsImage &image = release.Images[n - 1];
        // Without replaceExisting, a picture already stored under this number is kept and no
        // request is made.
        if (!replaceExisting && !FindAlbumImageFile(albumFolder_, n).empty())
            continue;
        // Secondary images are fetched only in the All mode; images of any other type pass in each
        // mode except None.
        if (image.Uri.empty() || (image.Type == L"secondary" && mode != ImageDownloadMode::All))
            continue;
        // The first failure shows its message and ends the whole download. Images written before
        // it stay in the folder.
        try {
            CoverPicture picture;
            DownloadImage(image.Uri, picture);
            const std::wstring path =
                JoinPath(albumFolder_, Format(L"album.%03d%s", n, picture.GetFileExtension()));
            // Thrown rather than returned, so that a failed write reaches the same message as a
            // failed download.
            if (!picture.SaveToFile(path))
                throw UserException(Format(L"The image could not be written to %s.", path));
        } catch (const std::exception &error) {
            ShowMessageBox(GetWebErrorText(error), MB_OK);
            return false;
        }
    }
    // True means that nothing failed, not that something was fetched; it is also the answer when
    // every image was skipped.
    return true;
}

std::wstring Discogs::GetAlbumJsonPath() const {
    return JoinPath(albumFolder_, AlbumJsonName);
}

bool Discogs::LoadAlbumJson() {
    const std::wstring path = GetAlbumJsonPath();
    // A missing file is the normal case for a new recording: it returns false without setting an
    // error, which lets EnsureAlbumLoaded pass on to the search without a warning.
    if (!FileExists(path))
        return false;
    std::string text;
    std::wstring readError;
    if (!platform::ReadWholeFile(ToFileSystemPath(path), text, &readError)) {
        albumLoaded_ = false;
        SetError(L"%s could not be read. %s", path, readError);
        return false;
    }
    try {
        // A damaged file leaves the held release untouched, but the album no longer counts as
        // loaded.
        LoadReleaseChecked(*release_, text);
    } catch (const std::exception &error) {
        albumLoaded_ = false;
        SetError(L"%s could not be read. %s", path, GetWebErrorText(error));
        return false;
    }
    albumLoaded_ = true;
    return true;
}

// Needs an earlier LoadRelease or lookup by id. False can mean that only the file failed, so
// callers that need to know whether the album is usable ask for the loaded state.
bool Discogs::SaveResponse() {
    if (lastResponse_.empty()) {
        SetError(L"No release has been fetched.");
        return false;
    }
    try {
        LoadReleaseChecked(*release_, lastResponse_);
    } catch (const std::exception &error) {
        SetError(L"%s", GetWebErrorText(error));
        return false;
    }
    // The album stays chosen for this recording even when the file cannot be kept.
    albumLoaded_ = true;
    const std::wstring path = GetAlbumJsonPath();
    std::wstring writeError;
    // The body is written as it was received, so the file also keeps values that DiscogsRelease
    // does not read.
    if (!platform::WriteFileAtomically(ToFileSystemPath(path), lastResponse_, 0644, &writeError)) {
        SetError(L"%s could not be written. %s", path, writeError);
        return false;
    }
    return true;
}

// Tries the sources in order of cost: the release in memory, the file in the folder, then the
// search if one was given.
bool Discogs::EnsureAlbumLoaded(const std::function<void()> &search) {
    if (albumLoaded_)
        return true;
    // Old errors are cleared first, so that the flag tested next can only come from this load.
    ClearError();
    if (!LoadAlbumJson() && GetErrorFlag())
        ShowMessageBox(GetErrorText(), MB_OK | MB_ICONWARNING);
    // The callback returns nothing; it succeeds by saving a release through this client, which
    // sets albumLoaded_.
    if (!albumLoaded_ && search)
        search();
    return albumLoaded_;
}

// Writes the held release as the model serializes it, whereas SaveResponse writes the service's
// own text.
bool Discogs::SaveAlbumJson() {
    const std::wstring path = GetAlbumJsonPath();
    if (!release_->SaveToJsonFile(path)) {
        SetError(L"%s could not be written.", path);
        return false;
    }
    return true;
}

bool Discogs::LoadAlbumCover(AlbumInfo &album) const {
    return album.LoadCoverFromFolder(albumFolder_);
}

// The reverse of GetReleaseId, which takes the number back out of such an address.
std::wstring Discogs::GetReleasePageAddress(int id) const {
    return releasePagePrefix_ + std::to_wstring(id);
}

bool Discogs::ShowReleasePage(int id) const {
    return OpenWebPage(GetReleasePageAddress(id));
}

bool Discogs::TestCredentials(const WebImportOptions &typed, std::wstring &message) const {
    try {
        // The search needs authentication, so a wrong or missing credential fails here.
        QueryParams params;
        AddQueryParam(params, "type", L"release");
        AddQueryParam(params, "page", 1);
        AddQueryParam(params, "per_page", 1);
        // A temporary client carries the typed values, so they can be tried before they are
        // stored, and this client's release and last response are not affected.
        const Discogs typedClient(typed, apiBase_, releasePagePrefix_);
        // The body is discarded; returning without an exception is the proof of success. One
        // result per page keeps the answer small.
        typedClient.GetApi("/database/search", params);
        message = L"Login succeeded.";
        return true;
    } catch (const std::exception &error) {
        message = GetWebErrorText(error);
        return false;
    }
}
