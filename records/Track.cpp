/*
 * Fills a track's empty texts from the album record, builds its label, and stores or loads it in a
 * session archive. The placeholder title set while filling is the one the untitled test looks for,
 * so the two must stay alike. Storing and loading share one sequence of calls, so that order is
 * the field order in the archive.
 */
#include "records/Track.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Format.h"
#include "records/AlbumDefaults.h"
#include "records/SessionFlags.h"

void Track::InitFromAlbum(const AlbumDefaults &source) {
    if (album.empty())
        album = source.GetAlbumTitle();
    if (artist.empty())
        artist = source.GetAlbumArtist();
    if (genre.empty())
        genre = source.GetAlbumGenre();
    if (title.empty())
        title = L"???";
    mono = source.GetAlbumMono();
    albumExtra = source.GetAlbumExtraValue();
}

void Track::ClearTexts() {
    title.clear();
    artist.clear();
    album.clear();
    genre.clear();
}

std::wstring Track::GetLabel(int number) const {
    if (IsUntitled())
        return Format(L"Track %d", number);
    return Format(L"Tr.%d:%s ", number, title);
}

bool Track::IsUntitled() const {
    return title.empty() || title.rfind(L"???", 0) == 0;
}

void Track::Serialize(ArchiveHelper &ar) {
    const int flags = ar.GetFlags();
    const bool storing = ar.IsStoring();
    auto intField = [&](int &value) {
        if (storing)
            ar.WriteInt(static_cast<int32_t>(value));
        else
            ar.ReadInt(value);
    };
    auto textField = [&](std::wstring &value) {
        if (storing)
            ar.WriteString(value);
        else
            ar.ReadString(value);
    };

    if (flags & SessionFlagRecordVersions) {
        int version = Version;
        ar.SerializeVersion(version, Version);
        // Below version 2 these three fields are passed over, and the members keep their values.
        if (version >= 2) {
            intField(importedDuration);
            if (storing)
                ar.WriteBool(mono);
            else
                ar.ReadBool(mono);
            intField(albumExtra);
        }
    }
    // Tested before the old layout because both bits can be set: SessionFlagsCurrent (0xFF8) holds
    // 0x80 and 0x10.
    if (flags & SessionFlagTrackLayout) {
        ar.SerializeInt64As32(start);
        ar.SerializeInt64As32(end);
        intField(silenceIn);
        intField(fadeIn);
        intField(fadeOut);
        intField(silenceOut);
        textField(title);
        textField(artist);
        textField(album);
        textField(genre);
    } else if (flags & SessionFlagOldTrackLayout) {
        // Here the fades precede the silences and the boundaries come last; the texts stay
        // untouched.
        intField(fadeIn);
        intField(fadeOut);
        intField(silenceIn);
        intField(silenceOut);
        ar.SerializeInt64As32(start);
        ar.SerializeInt64As32(end);
    } else {
        ar.SerializeInt64As32(start);
        ar.SerializeInt64As32(end);
    }
}
