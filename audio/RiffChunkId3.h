#pragma once
// The "ID3 " chunk of a WAVE file: an ID3v2 tag.
#include "audio/RiffChunk.h"
#include "audio/metadata/MetadataItem.h"

class RiffChunkId3 : public RiffChunk {
public:
    RiffChunkId3(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size);
    // A new, empty chunk; BuildData gives it its real size.
    explicit RiffChunkId3(RiffFile *owner);
    ~RiffChunkId3() override;

    int ParseData() override;
    int BuildData() override;

    MetadataItemArray &GetItems() { return items_; }
    const MetadataItemArray &GetItems() const { return items_; }

private:
    MetadataItemArray items_;
};
