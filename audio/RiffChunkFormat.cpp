/*
 * Translates between the chunk's body and a WaveFormat that it uses but does not own: ParseData
 * fills that object after opening, and BuildData writes it out before a save.
 */
#include "audio/RiffChunkFormat.h"

#include "audio/WaveFormat.h"

#include <algorithm>

RiffChunkFormat::RiffChunkFormat(RiffFile *owner, WaveFormat *format, const RiffChunkId &id,
                                 uint64_t dataOffset, uint64_t size)
    : RiffChunk(owner, id, dataOffset, size), format_(format) {}

RiffChunkFormat::RiffChunkFormat(RiffFile *owner, WaveFormat *format)
    : RiffChunk(owner, MakeRiffChunkId("fmt "), 16), format_(format) {}

RiffChunkFormat::~RiffChunkFormat() = default;

int RiffChunkFormat::ParseData() {
    if (GetSize() < 16)
        return SetError(L"Invalid format header size.");
    // At most the 40 bytes of an extensible header are read: a longer extension is never loaded.
    uint8_t body[40];
    // A size of 18 reads 18 bytes, a size of 64 reads 40.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(GetSize(), sizeof body));
    if (!Seek(0) || !ReadBytes(body, n))
        return 0;
    if (!format_->ParseFmtBody(body, n))
        return SetError(L"%s", format_->GetErrorText());
    return 1;
}

int RiffChunkFormat::BuildData() {
    // A chunk that was read with a longer body shrinks to 16 bytes here, so its extension is not
    // saved.
    uint8_t *body = AllocateBody(16);
    return format_->WriteFmtBody(body);
}
