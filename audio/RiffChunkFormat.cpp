#include "audio/RiffChunkFormat.h"

#include "audio/WaveFormat.h"

RiffChunkFormat::RiffChunkFormat(RiffFile *owner, WaveFormat *format, const RiffChunkId &id,
                                 uint64_t dataOffset, uint64_t size)
    : RiffChunk(owner, id, dataOffset, size), format_(format) {}

RiffChunkFormat::RiffChunkFormat(RiffFile *owner, WaveFormat *format)
    : RiffChunk(owner, MakeRiffChunkId("fmt "), 16), format_(format) {}

RiffChunkFormat::~RiffChunkFormat() = default;

int RiffChunkFormat::ParseData() {
    if (GetSize() < 16)
        return SetError(L"Invalid format header size.");
    // Only the first 16 bytes are read: a long extension is never loaded.
    uint8_t body[16];
    if (!Seek(0) || !ReadBytes(body, 16))
        return 0;
    if (!format_->ParseFmtBody(body, sizeof body))
        return SetError(L"%s", format_->GetErrorText());
    return 1;
}

int RiffChunkFormat::BuildData() {
    uint8_t *body = AllocateBody(16);
    return format_->WriteFmtBody(body);
}
