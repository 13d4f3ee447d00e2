/*
 * Builds one table of tag names and, from it, a case-insensitive lookup per tag scheme. Reading
 * goes from a file's native name through FindField to a row; writing goes from a row through
 * GetName or GetNativeId back to the scheme's name. The lookups hold pointers to rows of a single
 * static map built on first use, so two lookups of one field return the same address.
 */
#include "audio/metadata/MetadataFieldMap.h"

#include "foundation/StringHelpers.h"

#include <map>

const std::array<const wchar_t *, 2> CompilationArtistNames = {L"Various Artists", L"Various"};

namespace {

struct RowText {
    const char *vorbis;
    const wchar_t *display;
    const char *riff;
    const char *id3;
    // Serves only as a second lookup key; it is not copied into the row, so an item read as "TT2"
    // gets "TIT2" from GetNativeId.
    const char *id3v22;
};

// Row order must match MetadataFieldId, since the constructor casts the index to the id. It also
// decides which row wins a shared name. An empty string means the field has no name in that
// scheme.
constexpr RowText RowTexts[] = {
    {"TRACKNUMBER", L"Track", "ITRK", "TRCK", "TRK"},
    {"TITLE", L"Title", "INAM", "TIT2", "TT2"},
    {"SUBTITLE", L"Subtitle", "", "TIT3", "TT3"},
    {"ARTIST", L"Artist", "IART", "TPE1", "TP1"},
    {"ALBUMARTIST", L"Album Artist", "", "TPE2", ""},
    {"ALBUM ARTIST", L"Album Artist", "", "TPE2", ""},
    {"ALBUM", L"Album", "IPRD", "TALB", "TAL"},
    {"DISCNUMBER", L"Disc", "", "TPOS", ""},
    {"DISCSUBTITLE", L"DiscSubtitle", "", "TSST", ""},
    {"DATE", L"Year", "ICRD", "TYER", "TYE"},
    {"GENRE", L"Genre", "IGNR", "TCON", "TCO"},
    {"COMMENT", L"Comment", "ICMT", "COMM", "COM"},
    {"COMPILATION", L"Compilation", "", "TCMP", "TCP"},
    {"COPYRIGHT", L"Copyright", "", "TCOP", ""},
    {"METADATA_BLOCK_PICTURE", L"Cover Art (front)", "", "APIC", "PIC"},
};

constexpr size_t RowCount = sizeof(RowTexts) / sizeof(RowTexts[0]);

// Keys are plain ASCII names, so an ASCII-only case fold is the whole comparison.
wchar_t FoldCase(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

struct CaseInsensitiveLess {
    bool operator()(const std::wstring &a, const std::wstring &b) const {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            wchar_t x = FoldCase(a[i]), y = FoldCase(b[i]);
            if (x != y)
                return x < y;
        }
        // With an equal common prefix the shorter key sorts first, so "ALBUM" and "ALBUMARTIST"
        // stay distinct keys.
        return a.size() < b.size();
    }
};

using FieldLookup = std::map<std::wstring, const MetadataField *, CaseInsensitiveLess>;

class MetadataFieldMap {
public:
    MetadataFieldMap() {
        for (size_t i = 0; i < RowCount; ++i) {
            const RowText &t = RowTexts[i];
            MetadataField &row = rows_[i];
            row.id = static_cast<MetadataFieldId>(i);
            row.vorbisName = t.vorbis;
            row.displayName = t.display;
            row.riffInfoId = t.riff;
            row.id3Id = t.id3;
            Insert(TagSchemeVorbisComment, row.vorbisName, row);
            // The display name is already wide, so it bypasses Insert, but emplace likewise keeps
            // the first row under a repeated key.
            if (!row.displayName.empty())
                maps_[TagSchemeApe].emplace(row.displayName, &row);
            Insert(TagSchemeRiffInfo, row.riffInfoId, row);
            Insert(TagSchemeId3, row.id3Id, row);
            Insert(TagSchemeId3, t.id3v22, row);
        }
    }

    const MetadataField *Find(int scheme, std::string_view nativeId) const {
        // The scheme indexes the four maps directly, so anything outside 0..3 must stop here.
        if (scheme < 0 || scheme > 3)
            return nullptr;
        std::wstring key;
        SetWideFromAnsi(key, nativeId);
        auto it = maps_[scheme].find(key);
        return it == maps_[scheme].end() ? nullptr : it->second;
    }

    // No range check: the id must be one of the enumerators.
    const MetadataField &Row(MetadataFieldId id) const { return rows_[static_cast<size_t>(id)]; }

private:
    // The first row inserted under a key keeps it: "Album Artist" and "TPE2" lead to ALBUMARTIST.
    void Insert(int scheme, std::string_view name, const MetadataField &row) {
        if (name.empty())
            return;
        std::wstring key;
        SetWideFromAnsi(key, name);
        maps_[scheme].emplace(std::move(key), &row);
    }

    // The maps point into this array, so a copied map object would still refer to the rows of the
    // original.
    std::array<MetadataField, RowCount> rows_;
    std::array<FieldLookup, 4> maps_;
};

const MetadataFieldMap &TheMap() {
    // Initialised once, on the first call, even with several threads; row addresses then stay
    // valid until static destruction.
    static const MetadataFieldMap map;
    return map;
}

} // namespace

std::wstring MetadataField::GetName(int scheme) const {
    std::wstring name;
    switch (scheme) {
    case TagSchemeApe:
        return displayName;
    case TagSchemeRiffInfo:
        return SetWideFromAnsi(name, riffInfoId);
    case TagSchemeId3:
        return SetWideFromAnsi(name, id3Id);
    default:
        return SetWideFromAnsi(name, vorbisName);
    }
}

// Empty when the row has no name in the scheme, such as Subtitle in RIFF INFO; the item builders
// rely on that to refuse it.
std::string MetadataField::GetNativeId(int scheme) const {
    std::string id;
    return SetAnsiFromWide(id, GetName(scheme));
}

const MetadataField *FindField(int scheme, std::string_view nativeId) {
    return TheMap().Find(scheme, nativeId);
}

const MetadataField &GetMetadataField(MetadataFieldId id) {
    return TheMap().Row(id);
}

bool IsSameField(const MetadataField *a, const MetadataField *b) {
    // Two nulls count as the same field, a null and a row do not.
    if (!a || !b)
        return a == b;
    const std::string &x = a->vorbisName, &y = b->vorbisName;
    // ALBUMARTIST and ALBUM ARTIST differ here, 11 against 12 characters, although both carry
    // "TPE2".
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (FoldCase(static_cast<unsigned char>(x[i])) != FoldCase(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}
