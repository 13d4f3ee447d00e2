/*
 * Turns the tag into metadata items after opening and builds a new tag from the items before a
 * save, so edits to the items reach the file through BuildData.
 */
#include "audio/RiffChunkId3.h"

#include "audio/Id3TagCheck.h"
#include "audio/metadata/Id3Tag.h"

#include <cstring>

RiffChunkId3::RiffChunkId3(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size)
    : RiffChunk(owner, id, dataOffset, size) {}

RiffChunkId3::RiffChunkId3(RiffFile *owner) : RiffChunk(owner, MakeRiffChunkId("ID3 "), 16) {}

RiffChunkId3::~RiffChunkId3() = default;

int RiffChunkId3::ParseData() {
    const uint8_t *body = LoadBody();
    // A body that cannot be read is an error, while a tag refused by the check below still counts
    // as success.
    if (!body)
        return 0;
    // A damaged tag is read as one without items rather than handed to the tag library.
    if (IsId3TagSafeToParse(body, static_cast<size_t>(GetSize())))
        ParseId3Tag(Id3TagBuffer(body, GetSize()), items_);
    return 1;
}

int RiffChunkId3::BuildData() {
    Id3TagBuffer tag = BuildId3Tag(items_);
    // The chunk takes the size of the new tag, whose bytes replace those read at opening.
    uint8_t *body = AllocateBody(tag.GetSize());
    if (tag.GetSize())
        std::memcpy(body, tag.bytes.data(), static_cast<size_t>(tag.GetSize()));
    return 1;
}
