#pragma once
// What every audio file read or written carries as tags: the album record, a default track for the
// per-file title, artist and genre, and the raw items that no field took. Decoders pour a file's
// tags in item by item; encoders ask for a fresh item list in the tag scheme of their format.
#include "audio/metadata/AlbumInfo.h"
#include "audio/metadata/MetadataItem.h"
#include "records/Track.h"

#include <string>
#include <vector>

class Metadata : public AlbumInfo {
public:
    // Album record at its defaults with that owner, empty default track, no stored items.
    explicit Metadata(CTrackArray &owner);

    Track defaultTrack;
    // Items that no field took, in arrival order.
    MetadataItemArray items;

    // Back to the state after construction, with the same owner.
    void Clear();
    void AddTextItem(int scheme, const std::string &nativeId, const std::wstring &text);
    // AddItem for every item that has a text or a blob; the others are dropped.
    void AddItems(const MetadataItemArray &source);
    // Into a field when the map knows the name and the record takes the field; else stored.
    void AddItem(const MetadataItem &item);
    // True when the record took the item into a field.
    bool ApplyField(const MetadataField &field, const MetadataItem &item);
    // Completes the record once every item of a file has arrived.
    void FinishRead();
    // Appends this record's items for the scheme, for the given track (or the default values when
    // null) and track number; true when any item was appended.
    bool BuildItems(MetadataItemArray &out, int scheme, const Track *track, int trackNumber) const;
    // One NAME="value" text per stored item, for external encoders.
    void BuildTagAssignments(std::vector<std::wstring> &out) const;
};
