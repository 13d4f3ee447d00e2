/*
 * Sorts tag items of different schemes into album and default-track fields, and turns those fields
 * back into items of one scheme. AddItem looks up the field of each item and lets ApplyField store
 * it; what has no field, or is declined there, stays in the items list. FinishRead must follow the
 * last item, because it settles values that depend on several of them. BuildItems and
 * BuildTagAssignments then only read this state.
 */
#include "audio/metadata/Metadata.h"

#include "foundation/Format.h"
#include "foundation/StringHelpers.h"

#include <cwctype>

namespace {

// Folds ASCII letters only, whatever the locale. The loop stops at the end of the shorter text, so
// the return checks that both ended: "ab" and "abc" differ.
bool EqualsIgnoringCase(const std::wstring &a, const wchar_t *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'a' && x <= L'z')
            x = static_cast<wchar_t>(x - L'a' + L'A');
        if (y >= L'a' && y <= L'z')
            y = static_cast<wchar_t>(y - L'a' + L'A');
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

} // namespace

Metadata::Metadata(CTrackArray &owner) : AlbumInfo(owner) {}

void Metadata::Clear() {
    items.clear();
    Reset();
    defaultTrack.ClearTexts();
}

void Metadata::AddTextItem(int scheme, const std::string &nativeId, const std::wstring &text) {
    AddItem(MetadataItem(nullptr, scheme, nativeId, text));
}

// Skipping items with neither text nor blob keeps an empty one from wiping a value that an earlier
// item set.
void Metadata::AddItems(const MetadataItemArray &source) {
    for (const MetadataItem &item : source)
        if (!item.text.empty() || item.blob)
            AddItem(item);
}

// A later item for the same field overwrites the earlier value, while items that go to the list
// pile up, duplicates included.
void Metadata::AddItem(const MetadataItem &item) {
    const MetadataField *field = FindField(item.scheme, item.nativeId);
    if (!field) {
        items.push_back(item);
        return;
    }
    if (ApplyField(*field, item))
        return;
    MetadataItem stored = item;
    stored.field = field;
    items.push_back(std::move(stored));
}

// True means that the item is dealt with, even if nothing was stored, as for a track number that
// reads as 0. False makes AddItem keep it in the list.
bool Metadata::ApplyField(const MetadataField &field, const MetadataItem &item) {
    switch (field.id) {
    case MetadataFieldId::Title:
        defaultTrack.title = item.text;
        return true;
    case MetadataFieldId::Artist:
        defaultTrack.artist = item.text;
        return true;
    case MetadataFieldId::Genre:
        defaultTrack.genre = item.text;
        return true;
    case MetadataFieldId::AlbumArtist:
    case MetadataFieldId::AlbumArtistSpaced:
        albumArtist = item.text;
        return true;
    case MetadataFieldId::Album:
        albumTitle = item.text;
        return true;
    case MetadataFieldId::TrackNumber:
        // "3/12" reads as 3; a number that reads as 0 leaves the start track alone.
        if (int n = StringToInt(item.text); n != 0)
            startTrack = n;
        return true;
    case MetadataFieldId::DiscNumber:
        discNumber = item.text;
        return true;
    case MetadataFieldId::DiscSubtitle:
    case MetadataFieldId::Subtitle:
        discName = item.text;
        return true;
    case MetadataFieldId::Date:
        year = item.text;
        return true;
    case MetadataFieldId::Compilation:
        // Only the exact text "1" sets the flag; "01" or "yes" gives 0.
        compilation = EqualsIgnoringCase(item.text, L"1") ? 1 : 0;
        return true;
    case MetadataFieldId::Comment:
        comment = item.text;
        return true;
    case MetadataFieldId::Picture:
        // A picture item without bytes is dropped.
        if (item.blob) {
            const MetadataBlob &blob = *item.blob;
            cover.SetData(blob.bytes.data(), static_cast<uint32_t>(blob.bytes.size()));
            // The MIME type read from the bytes stands when the tag names none (ID3v2.2 pictures
            // give an image format instead).
            if (!blob.mimeType.empty())
                cover.mimeType = blob.mimeType;
            cover.pictureType = static_cast<uint32_t>(blob.pictureType);
        }
        return true;
    case MetadataFieldId::Copyright:
        // No album field takes this text, so it stays in the list, and BuildItems writes it under
        // the id of the target scheme.
        return false;
    }
    return false;
}

// Tags may name the compilation flag and the artists in any order, hence this separate step.
// Without an album artist, a compilation gets the first of CompilationArtistNames and another
// album the default track's artist. An album artist that matches one of those names, in any case,
// sets the flag instead.
void Metadata::FinishRead() {
    if (albumArtist.empty()) {
        albumArtist = compilation != 0 ? std::wstring(CompilationArtistNames[0]) : defaultTrack.artist;
    } else if (compilation == 0) {
        for (const wchar_t *name : CompilationArtistNames)
            if (EqualsIgnoringCase(albumArtist, name))
                compilation = 1;
    }
    // Comes last, so that the default track is filled from the album artist and flag as settled
    // above.
    defaultTrack.InitFromAlbum(*this);
}

bool Metadata::BuildItems(MetadataItemArray &out, int scheme, const Track *track, int trackNumber) const {
    const size_t before = out.size();
    auto text = [&](MetadataFieldId id, const std::wstring &value) {
        out.AddFieldText(scheme, GetMetadataField(id), value);
    };
    text(MetadataFieldId::TrackNumber, Format(L"%d", trackNumber));

    // A copy, so that filling it from the album leaves the caller's track unchanged. A null track
    // starts from a default Track.
    Track working;
    if (track)
        working = *track;
    working.InitFromAlbum(*this);

    text(MetadataFieldId::Title, working.title);
    text(MetadataFieldId::Genre, working.genre);
    text(MetadataFieldId::Artist, working.artist);
    text(MetadataFieldId::Album, albumTitle);
    text(MetadataFieldId::AlbumArtist, albumArtist);
    text(MetadataFieldId::DiscNumber, discNumber);
    // ApplyField reads either of these two fields into discName, so it is offered to both on the
    // way out.
    text(MetadataFieldId::DiscSubtitle, discName);
    text(MetadataFieldId::Subtitle, discName);
    text(MetadataFieldId::Date, year);
    text(MetadataFieldId::Compilation, compilation != 0 ? L"1" : L"0");
    text(MetadataFieldId::Comment, comment);

    const MetadataField &picture = GetMetadataField(MetadataFieldId::Picture);
    if (!cover.IsEmpty() && !picture.GetNativeId(scheme).empty()) {
        // Written as the front cover whatever type the picture came with.
        auto blob = std::make_shared<MetadataBlob>(cover.GetBytes(), cover.GetSize(), cover.mimeType,
                                                   static_cast<int>(CoverPicture::FrontCover));
        out.AddFieldBlob(scheme, picture, std::move(blob));
    }

    // An item with a known field is translated to the target scheme's id, or left out where that
    // scheme has none. One without a field goes out only to the scheme it came from, under its own
    // id.
    for (const MetadataItem &item : items) {
        const MetadataField *field = FindField(item.scheme, item.nativeId);
        if (field) {
            std::string id = field->GetNativeId(scheme);
            if (!id.empty())
                out.emplace_back(field, scheme, std::move(id), item.text);
        } else if (item.scheme == scheme) {
            out.emplace_back(nullptr, scheme, item.nativeId, item.text);
            out.back().description = item.description;
        }
    }
    // out may already hold items on entry, so only its growth tells whether this call added
    // something.
    return out.size() > before;
}

void Metadata::BuildTagAssignments(std::vector<std::wstring> &out) const {
    for (const MetadataItem &item : items) {
        std::wstring id;
        SetWideFromAnsi(id, item.nativeId);
        bool usable = true;
        // A quote or white space in the id would break the id="value" form, so such an item is
        // left out whole. In the value only the quotes go: a "live" take becomes a live take.
        for (wchar_t c : id)
            if (c == L'"' || std::iswspace(static_cast<wint_t>(c)))
                usable = false;
        if (!usable)
            continue;
        std::wstring value;
        for (wchar_t c : item.text)
            if (c != L'"')
                value += c;
        out.push_back(id + L"=\"" + value + L"\"");
    }
}
