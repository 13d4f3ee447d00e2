#pragma once
// One chunk of a RIFF file: an id, a 32-bit body size and the body. The base kind keeps raw bytes and
// loads them only when asked; kinds with a meaning (LIST, INFO, "ID3 ", "fmt ", "data") interpret the
// body after the file was opened (ParseData) and produce it before a save (BuildData).
#include "foundation/ErrorObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

class RiffFile;

using RiffChunkId = std::array<char, 4>;

// The first four characters of text (padded with blanks).
RiffChunkId MakeRiffChunkId(std::string_view text);
// True when both ids are equal ignoring ASCII case.
bool IsSameRiffChunkId(const RiffChunkId &a, std::string_view b);

struct RiffChunkHeader {
    RiffChunkId id{};
    uint32_t size = 0;
};

class RiffChunk : public ErrorObject {
public:
    // A chunk read from a file: its body starts at dataOffset.
    RiffChunk(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size);
    // A new chunk with a declared body size.
    RiffChunk(RiffFile *owner, const RiffChunkId &id, uint64_t size);
    virtual ~RiffChunk();
    RiffChunk(const RiffChunk &) = delete;
    RiffChunk &operator=(const RiffChunk &) = delete;

    // Interprets the body after the file was opened; the base does nothing.
    virtual int ParseData();
    // Produces the body before a save; the base does nothing.
    virtual int BuildData();
    // For a streamed chunk that received more bytes than declared (or, once EndAtWrittenExtent was
    // called, fewer): takes the written length as its size and writes the header again. 1 when it did,
    // 0 when nothing changed, -1 when the write failed (with the error set).
    int RewriteHeader();
    // The chunk is written from start to end in order, so whatever was written when the file is
    // closed is all of it, even when less than declared.
    void EndAtWrittenExtent() { endsAtWrittenExtent_ = true; }

    // The body of n bytes: the current one when it has that size, else a new zero-filled one.
    uint8_t *AllocateBody(uint64_t n);
    // The whole body, read from the file the first time; null when the read failed.
    uint8_t *LoadBody();
    // Reads count bytes at the read position and advances it.
    int ReadBytes(void *destination, uint64_t count);
    // Moves the read (and write) position inside the body; the end itself is allowed.
    int Seek(uint64_t position);
    // Writes the header first when it has not been written, then the data (none: the header only) at
    // the current position of the body.
    int WriteBytes(const void *data, uint64_t count);
    int WriteBody();

    bool IsId(std::string_view id) const;
    const RiffChunkId &GetId() const { return id_; }
    uint64_t GetSize() const { return size_; }
    uint64_t GetDataOffset() const { return dataOffset_; }
    uint64_t GetPosition() const { return rewindPending_ ? 0 : position_; }
    bool IsStreamed() const { return streamed_; }
    bool IsHeaderWritten() const { return headerWritten_; }
    // The furthest byte of the body written so far (writes after a seek count a region once).
    uint64_t GetWrittenExtent() const { return writtenExtent_; }
    const uint8_t *GetBody() const { return body_.get(); }
    RiffFile *GetOwner() const { return owner_; }

protected:
    void SetStreamed(bool streamed) { streamed_ = streamed; }
    void SetSize(uint64_t size) { size_ = size; }
    // Replaces the body with a built one; the size follows it.
    void SetBody(std::unique_ptr<uint8_t[]> body, uint64_t size);
    void ReleaseBody() { body_.reset(); }

private:
    int WriteHeader();

    bool rewindPending_ = true;
    bool headerWritten_ = false;
    RiffFile *owner_;
    uint64_t dataOffset_ = 0;
    // Position inside the body for reading and writing.
    uint64_t position_ = 0;
    uint64_t writtenExtent_ = 0;
    RiffChunkId id_;
    std::unique_ptr<uint8_t[]> body_;
    uint64_t size_ = 0;
    bool streamed_ = false;
    bool endsAtWrittenExtent_ = false;
};
