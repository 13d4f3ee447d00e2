#include "audio/RiffChunkList.h"

#include "audio/RiffFile.h"

#include <cstring>

RiffChunkList::RiffChunkList(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size)
    : RiffChunk(owner, id, dataOffset, size) {}

RiffChunkList::RiffChunkList(RiffFile *owner, std::unique_ptr<RiffChunk> subChunk)
    : RiffChunk(owner, MakeRiffChunkId("LIST"), 0), subChunk_(std::move(subChunk)) {}

RiffChunkList::~RiffChunkList() = default;

int RiffChunkList::ParseData() {
    subChunk_.reset();
    RiffChunkHeader header;
    if (!ReadBytes(header.id.data(), 4))
        return 1; // a list too short for its type is kept as it is
    header.size = static_cast<uint32_t>(GetSize() - 4);
    uint64_t offset = GetDataOffset() + 4;
    if (IsSameRiffChunkId(header.id, "LIST")) {
        // A list inside a list is kept raw: descending would let a crafted file nest lists until the
        // stack runs out.
        subChunk_ = std::make_unique<RiffChunk>(GetOwner(), header.id, offset, header.size);
        return 1;
    }
    // Whatever the sub-chunk makes of its body, the list itself is fine; a failure of the factory or
    // of the sub-chunk must not stay behind as the file's error.
    RiffFile *owner = GetOwner();
    ErrorObject saved = *owner;
    subChunk_ = owner->CreateChunk(header, offset);
    if (subChunk_)
        subChunk_->ParseData();
    static_cast<ErrorObject &>(*owner) = saved;
    return 1;
}

int RiffChunkList::BuildData() {
    if (!subChunk_)
        return 1;
    int result = subChunk_->BuildData();
    const uint8_t *subBody = subChunk_->GetBody();
    uint64_t subSize = subChunk_->GetSize();
    if (!subBody && subSize > 0)
        subBody = subChunk_->LoadBody();
    uint64_t size = 4 + subSize + (subSize & 1);
    uint8_t *body = AllocateBody(size);
    std::memcpy(body, subChunk_->GetId().data(), 4);
    if (subBody)
        std::memcpy(body + 4, subBody, static_cast<size_t>(subSize));
    if (subSize & 1)
        body[4 + subSize] = 0;
    return result;
}
