/*
 * Holds the album-level values of a record side, finds its cover image in a folder and parses
 * duration texts. The values live in the object, while the owning track list supplies the
 * whole-side entry at index 0 and receives the mono flag, the changed mark and the status.
 * Serialize leaves out album title and genre, so a session restore calls TakeTextsFromWholeSide
 * once the track list is filled. The cover search tries folder.jpg, then scans for the lowest
 * image number and builds the path from it.
 */
#include "audio/metadata/AlbumInfo.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringHelpers.h"
#include "records/CTrackArray.h"
#include "records/SessionFlags.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>

AlbumInfo::AlbumInfo(CTrackArray &owner) : owner_(&owner) {
    Reset();
}

// The owner is set in the initialiser because the assignment in the body does not touch it.
AlbumInfo::AlbumInfo(const AlbumInfo &other) : AlbumDefaults(other), owner_(other.owner_) {
    *this = other;
}

// Copied field by field because owner_ must stay. A new field has to be added here too, or the
// copy that Serialize assigns back loses it.
AlbumInfo &AlbumInfo::operator=(const AlbumInfo &other) {
    if (this == &other)
        return *this;
    startTrack = other.startTrack;
    albumTitle = other.albumTitle;
    albumArtist = other.albumArtist;
    discNumber = other.discNumber;
    discCount = other.discCount;
    side = other.side;
    discName = other.discName;
    year = other.year;
    genre = other.genre;
    comment = other.comment;
    compilation = other.compilation;
    cover = other.cover;
    extraText = other.extraText;
    mono = other.mono;
    extraValue = other.extraValue;
    return *this;
}

void AlbumInfo::Reset() {
    startTrack = 1;
    albumTitle.clear();
    albumArtist.clear();
    discNumber.clear();
    discCount = 1;
    side = BothSides;
    discName.clear();
    year.clear();
    genre.clear();
    comment.clear();
    compilation = 0;
    cover.Clear();
    extraText.clear();
    mono = false;
    extraValue = 0;
}

void AlbumInfo::SetMono(bool flag) {
    mono = flag;
    extraValue = 0;
    // Starts behind the whole-side entry. A list without tracks passes through unchanged but is
    // still marked as changed below.
    for (int i = 1; i < owner_->GetCount(); ++i) {
        Track &track = owner_->GetAt(i);
        track.mono = flag;
        track.albumExtra = 0;
    }
    owner_->SetChanged(true);
}

void AlbumInfo::TrimTexts() {
    for (std::wstring *text :
         {&albumTitle, &albumArtist, &discNumber, &discName, &year, &genre, &comment, &extraText}) {
        TrimLeft(*text);
        TrimRight(*text);
    }
    compilation = 0;
}

// The order of the writes is the record format, and the read branch has to follow it exactly.
void AlbumInfo::Serialize(ArchiveHelper &ar) {
    const bool versioned = (ar.GetFlags() & SessionFlagRecordVersions) != 0;
    if (ar.IsStoring()) {
        // Without record versions a reader takes the record as version 1, so only that form is
        // written then; sessions are always written with every flag set.
        int version = Version;
        if (versioned)
            ar.SerializeVersion(version, Version);
        ar.WriteInt(startTrack);
        ar.WriteString(albumArtist);
        ar.WriteString(discNumber);
        ar.WriteString(discName);
        ar.WriteString(year);
        ar.WriteInt(compilation);
        ar.WriteString(comment);
        if (versioned) {
            ar.WriteInt(discCount);
            ar.WriteInt(side);
            ar.WriteString(extraText);
            ar.WriteBool(mono);
            ar.WriteInt(extraValue);
            ar.WriteInt(owner_->GetStatus());
        }
        cover.Serialize(ar);
        return;
    }

    int version = 1;
    if (versioned)
        ar.SerializeVersion(version, Version);
    // Read into a copy, so that a damaged record leaves this one as it was.
    AlbumInfo read(*this);
    int status = owner_->GetStatus();
    ar.ReadInt(read.startTrack);
    ar.ReadString(read.albumArtist);
    ar.ReadString(read.discNumber);
    ar.ReadString(read.discName);
    ar.ReadString(read.year);
    ar.ReadInt(read.compilation);
    ar.ReadString(read.comment);
    // A version 1 record lacks these values, so they keep what this object held before, and the
    // status tells the list of the old form.
    if (version >= 2) {
        ar.ReadInt(read.discCount);
        ar.ReadInt(read.side);
        ar.ReadString(read.extraText);
        ar.ReadBool(read.mono);
        ar.ReadInt(read.extraValue);
        ar.ReadInt(status);
    } else {
        status = TrackListOldAlbumRecord;
    }
    read.cover.Serialize(ar);
    *this = read;
    // Set after everything was read, so an exception on the way changes neither the album nor the
    // status.
    owner_->SetStatus(status);
}

void AlbumInfo::TakeTextsFromWholeSide() {
    if (owner_->GetCount() < 1)
        return;
    const Track &side = owner_->GetAt(0);
    if (albumTitle.empty())
        albumTitle = side.album;
    if (genre.empty())
        genre = side.genre;
}

namespace {

// The picture extensions the album images are saved with, in the order they are looked for.
constexpr const wchar_t *AlbumImageExtensions[] = {L".jpg", L".png", L".gif", L".bmp"};

// The number n of a file named "album.n.ext" with a known extension; 0 for any other name.
int AlbumImageNumber(const std::wstring &name) {
    if (name.compare(0, 6, L"album.") != 0)
        return 0;
    size_t end = 6;
    int64_t n = 0;
    // The bound keeps n within int: the last step starts from at most 214748363 and gives at most
    // 2147483639. Digits left over then fail the test for the dot and give 0.
    while (end < name.size() && name[end] >= L'0' && name[end] <= L'9' && n < INT_MAX / 10)
        n = n * 10 + (name[end++] - L'0');
    if (end == 6 || end >= name.size() || name[end] != L'.')
        return 0;
    // In "album.012.jpg" n is 12 and the rest is ".jpg". The whole rest must match, so
    // "album.012.jpg.bak" gives 0.
    const std::wstring extension = name.substr(end);
    for (const wchar_t *known : AlbumImageExtensions)
        if (extension == known)
            return static_cast<int>(n);
    return 0;
}

} // namespace

bool AlbumInfo::LoadCoverFromFolder(const std::wstring &folder) {
    std::wstring candidate = JoinPath(folder, L"folder.jpg");
    if (!FileExists(candidate)) {
        // An import numbers its images by their place in the release and may skip some, so the first
        // one is whichever has the lowest number.
        int lowest = 0;
        std::error_code ec;
        // With ec, a folder that cannot be opened gives an empty range instead of an exception.
        // Entries come in no fixed order.
        for (const auto &entry : std::filesystem::directory_iterator(ToFileSystemPath(folder), ec)) {
            const int n = AlbumImageNumber(FromFileSystemPath(entry.path().filename()));
            if (n > 0 && (lowest == 0 || n < lowest))
                lowest = n;
        }
        candidate = lowest > 0 ? FindAlbumImageFile(folder, lowest) : std::wstring();
        if (candidate.empty())
            return false;
    }
    cover.LoadFromFile(candidate);
    return true;
}

std::wstring FindAlbumImageFile(const std::wstring &folder, int n) {
    for (const wchar_t *extension : AlbumImageExtensions) {
        const std::wstring path = JoinPath(folder, Format(L"album.%03d%s", n, extension));
        if (FileExists(path))
            return path;
    }
    return {};
}

int ParseDuration(const std::wstring &text, int mode) {
    // Saturating, so that a long run of digits cannot overflow.
    constexpr int64_t limit = INT_MAX / 1000;
    const bool seconds = mode != DurationMilliseconds;
    int64_t total = 0, part = 0;
    // A colon folds the finished group into total. For "1:02:03" total becomes 1, then 62, and
    // part ends as 3, so mode 1 gives 62 * 60 + 3 = 3723 seconds, returned as 3723000.
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9')
            part = std::min<int64_t>(part * 10 + (c - L'0'), limit);
        else if (c == L':') {
            total = std::min<int64_t>(total * 60 + part, limit);
            part = 0;
        }
    }
    // "4:05:250" gives 245 * 1000 + 250 = 245250. With both values at the limit the sum passes
    // INT_MAX, hence the second clamp.
    if (!seconds)
        return static_cast<int>(std::min<int64_t>(total * 1000 + part, INT_MAX));
    return static_cast<int>(std::min<int64_t>(total * 60 + part, limit) * 1000);
}
