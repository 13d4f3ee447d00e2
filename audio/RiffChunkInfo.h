#pragma once
// The "INFO" sub-chunk of a "LIST" chunk: text items (such as "INAM" for the title) in the ANSI code
// page, each ending with a zero byte that its length counts.
#include "audio/RiffChunk.h"
#include "audio/metadata/MetadataItem.h"

class RiffChunkInfo : public RiffChunk {
public:
    RiffChunkInfo(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size);
    // A new, empty chunk; BuildData gives it its real size.
    explicit RiffChunkInfo(RiffFile *owner);
    ~RiffChunkInfo() override;

    int ParseData() override;
    int BuildData() override;

    MetadataItemArray &GetItems() { return items_; }
    const MetadataItemArray &GetItems() const { return items_; }

private:
    MetadataItemArray items_;
};
