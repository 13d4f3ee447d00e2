#pragma once
// The fixed table between the four tag schemes the program reads and writes: 15 known fields, each
// with its name in every scheme. A tag item whose name the map knows becomes a field of the metadata
// record; any other item is kept raw and written back only to a file of its own scheme.
#include <array>
#include <string>
#include <string_view>

enum TagScheme : int {
    TagSchemeVorbisComment = 0,
    TagSchemeApe = 1,
    TagSchemeRiffInfo = 2,
    TagSchemeId3 = 3,
};

// The rows of the map, in table order.
enum class MetadataFieldId : int {
    TrackNumber,
    Title,
    Subtitle,
    Artist,
    AlbumArtist,
    AlbumArtistSpaced, // "ALBUM ARTIST", reached only by its Vorbis name
    Album,
    DiscNumber,
    DiscSubtitle,
    Date,
    Genre,
    Comment,
    Compilation,
    Copyright,
    Picture,
};

class MetadataField {
public:
    MetadataFieldId id;
    // Vorbis comment name; also the row's identity.
    std::string vorbisName;
    // The name users see; also the APE tag key.
    std::wstring displayName;
    // INFO sub-chunk id; empty when the field has none.
    std::string riffInfoId;
    // ID3v2.3 frame id.
    std::string id3Id;

    // 1 display name, 2 RIFF INFO id, 3 ID3v2.3 id, any other scheme the Vorbis name.
    std::wstring GetName(int scheme) const;
    std::string GetNativeId(int scheme) const;
};

// The row whose name in that scheme equals the id, ignoring case; null for an unknown id or a
// scheme outside 0..3. ID3v2.2 frame ids ("TT2") are found in scheme 3 too.
const MetadataField *FindField(int scheme, std::string_view nativeId);
// A row by its place in the table.
const MetadataField &GetMetadataField(MetadataFieldId id);
// True when both rows have the same Vorbis name, ignoring case.
bool IsSameField(const MetadataField *a, const MetadataField *b);

// Album artists that mark a compilation, in this order.
extern const std::array<const wchar_t *, 2> CompilationArtistNames;
