#pragma once
// One track of a record side: its boundaries, fades and silences (position units, 4 per sample frame),
// its texts and the values it takes over from the album record. Entry 0 of a track list stands for
// the whole side.
#include <cstdint>
#include <string>

class AlbumDefaults;
class ArchiveHelper;

class Track {
public:
    // The newest archive form of a track.
    static constexpr int Version = 2;

    int fadeIn = 0;
    int fadeOut = 0;
    int silenceIn = 0;
    int silenceOut = 0;
    int64_t start = 0;
    // Just past the track; 0 while the track finder still has the track open.
    int64_t end = 0;
    std::wstring title;
    std::wstring artist;
    std::wstring album;
    std::wstring genre;
    // Length from an album database in ms; 0 when there is none.
    int importedDuration = 0;
    bool mono = false;
    int albumExtra = 0;

    // Fills only the empty texts (an untitled track becomes "???"); mono and the extra value always
    // follow the album.
    void InitFromAlbum(const AlbumDefaults &album);
    void ClearTexts();
    // "Track %d" for an untitled track, else "Tr.%d:%s " with the title.
    std::wstring GetLabel(int number) const;
    // No title, or one that begins with "???".
    bool IsUntitled() const;

    // Session form; which fields are present depends on the archive's session flags.
    void Serialize(ArchiveHelper &ar);

    bool operator==(const Track &) const = default;
};
