#pragma once
// A "LIST" chunk: a list type and the body of one sub-chunk whose id is that type ("INFO" for the
// text items of a WAVE file).
#include "audio/RiffChunk.h"

#include <memory>

class RiffChunkList : public RiffChunk {
public:
    RiffChunkList(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size);
    // A new list holding the given sub-chunk.
    RiffChunkList(RiffFile *owner, std::unique_ptr<RiffChunk> subChunk);
    ~RiffChunkList() override;

    int ParseData() override;
    int BuildData() override;

    RiffChunk *GetSubChunk() const { return subChunk_.get(); }

private:
    std::unique_ptr<RiffChunk> subChunk_;
};
