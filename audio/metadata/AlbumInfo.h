#pragma once
// The album-level description of the record side being restored. It knows the track list that owns
// it, because mono changes, web imports (lookup/AlbumInfoWebImport.h) and the session form reach into
// the tracks.
#include "audio/metadata/CoverPicture.h"
#include "records/AlbumDefaults.h"

#include <string>

class ArchiveHelper;
class CTrackArray;

class AlbumInfo : public AlbumDefaults {
public:
    // The newest archive form.
    static constexpr int Version = 2;
    // Side values.
    static constexpr int SideA = 1;
    static constexpr int SideB = 2;
    static constexpr int BothSides = 3;

    // Every field at its default.
    explicit AlbumInfo(CTrackArray &owner);
    // Same owner as the other record.
    AlbumInfo(const AlbumInfo &other);
    // Copies every field; the owner stays.
    AlbumInfo &operator=(const AlbumInfo &other);
    virtual ~AlbumInfo() = default;

    int startTrack = 1;
    std::wstring albumTitle;
    std::wstring albumArtist;
    // A number as text.
    std::wstring discNumber;
    int discCount = 1;
    // 1 side A, 2 side B, 3 both sides.
    int side = BothSides;
    std::wstring discName;
    std::wstring year;
    std::wstring genre;
    std::wstring comment;
    // 0 or 1.
    int compilation = 0;
    CoverPicture cover;
    // A further album text; stored and copied only.
    std::wstring extraText;
    // Change it with SetMono when the tracks must follow.
    bool mono = false;
    int extraValue = 0;

    CTrackArray &GetOwner() const { return *owner_; }

    // Every field back to its default; the cover loses its bytes but keeps type, MIME type and
    // description.
    void Reset();
    // Sets the flag on the album and on every track (not the whole-side entry) and clears the extra
    // values; marks the track list changed.
    void SetMono(bool flag);
    // Strips white space from both ends of every text and clears the compilation flag (the album
    // dialog reads its check box again afterwards).
    void TrimTexts();
    // Session form. Album title and genre are not part of it: the track list carries them in every
    // entry, and TakeTextsFromWholeSide brings them back.
    void Serialize(ArchiveHelper &ar);
    // Fills an empty album title and genre from the whole-side entry of the owner, for a session
    // restore once the track list has been read.
    void TakeTextsFromWholeSide();
    // Loads "folder.jpg" of the folder, else its lowest-numbered album image (album.NNN with a picture
    // extension); false when there is neither.
    bool LoadCoverFromFolder(const std::wstring &folder);

    const std::wstring &GetAlbumTitle() const override { return albumTitle; }
    const std::wstring &GetAlbumArtist() const override { return albumArtist; }
    const std::wstring &GetAlbumGenre() const override { return genre; }
    bool GetAlbumMono() const override { return mono; }
    int GetAlbumExtraValue() const override { return extraValue; }

private:
    CTrackArray *owner_;
};

// The path of "album.NNN" with ".jpg", ".png", ".gif" or ".bmp" (looked for in that order) for image n
// in the folder; empty when none exists.
std::wstring FindAlbumImageFile(const std::wstring &folder, int n);
// A duration text in milliseconds; characters other than digits and colons are skipped. Mode 1:
// minutes and seconds ("4:05", "1:02:03"); mode 0: the last group counts milliseconds ("4:05:250").
enum DurationMode { DurationMilliseconds = 0, DurationSeconds = 1 };
int ParseDuration(const std::wstring &text, int mode = DurationSeconds);
