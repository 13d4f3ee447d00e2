/*
 * Reads and writes one chunk through the file object that its owner shares with the other chunks.
 * Positions count from the start of the body, and data reads and writes seek to dataOffset_ +
 * position_ first, so it does not matter where another chunk left the file. For a chunk being
 * written, WriteHeader takes the file's current position as the chunk's place, so the caller must
 * bring the file there before the first write. After streaming, RewriteHeader corrects the size
 * field in place.
 */
#include "audio/RiffChunk.h"

#include "audio/RiffFile.h"

#include <algorithm>
#include <cstring>
#include <new>

RiffChunkId MakeRiffChunkId(std::string_view text) {
    // Short text keeps these blanks, so "ab" becomes "ab" and two blanks.
    RiffChunkId id{' ', ' ', ' ', ' '};
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        id[i] = text[i];
    return id;
}

bool IsSameRiffChunkId(const RiffChunkId &a, std::string_view b) {
    // The blank of "fmt " counts: "fmt" with three characters matches nothing.
    if (b.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

RiffChunk::RiffChunk(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size)
    : owner_(owner), dataOffset_(dataOffset), id_(id), size_(size) {}

RiffChunk::RiffChunk(RiffFile *owner, const RiffChunkId &id, uint64_t size)
    : owner_(owner), id_(id), size_(size) {}

RiffChunk::~RiffChunk() = default;

int RiffChunk::ParseData() {
    return 1;
}

int RiffChunk::BuildData() {
    return 1;
}

void RiffChunk::SetBody(std::unique_ptr<uint8_t[]> body, uint64_t size) {
    body_ = std::move(body);
    size_ = size;
}

uint8_t *RiffChunk::AllocateBody(uint64_t n) {
    // A body of the same size comes back with its old bytes, so a caller that builds into it must
    // overwrite all of them.
    if (body_ && size_ == n)
        return body_.get();
    body_.reset();
    size_ = n;
    body_ = std::make_unique<uint8_t[]>(static_cast<size_t>(n));
    return body_.get();
}

uint8_t *RiffChunk::LoadBody() {
    if (body_)
        return body_.get();
    // The load starts at byte 0 wherever an earlier read stopped.
    rewindPending_ = true;
    try {
        body_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size_));
    } catch (const std::bad_alloc &) {
        SetError(L"Out of memory.");
        return nullptr;
    }
    if (!ReadBytes(body_.get(), size_)) {
        body_.reset();
        return nullptr;
    }
    // Loading moved the position to the end; the next ReadBytes starts at byte 0 again.
    rewindPending_ = true;
    return body_.get();
}

int RiffChunk::ReadBytes(void *destination, uint64_t count) {
    if (rewindPending_) {
        position_ = 0;
        rewindPending_ = false;
    }
    // Tested by subtraction, because position_ + count could overflow. With size_ 10 and position_
    // 8, a count of 2 passes and 3 fails.
    if (position_ >= size_ || count > size_ - position_)
        return SetError(L"Read beyond end of chunk.");
    File &file = owner_->GetFile();
    if (!file.Seek(dataOffset_ + position_))
        return SetError(L"%s", file.GetErrorText());
    int64_t got = file.Read(destination, count);
    if (got < 0)
        return SetError(L"%s", file.GetErrorText());
    if (static_cast<uint64_t>(got) != count)
        return SetError(L"Failed to read file.");
    position_ += count;
    return 1;
}

int RiffChunk::Seek(uint64_t position) {
    if (position > size_)
        return SetError(L"Attempt to read beyond the end of the chunk.");
    position_ = position;
    rewindPending_ = false;
    return 1;
}

int RiffChunk::WriteHeader() {
    File &file = owner_->GetFile();
    uint64_t at = file.GetPosition();
    if (at + 8 >= kRiffMaxFileSize)
        return SetError(L"File size exceeds maximum maxium 4Gb supported.");
    uint8_t header[8];
    std::memcpy(header, id_.data(), 4);
    uint32_t size = static_cast<uint32_t>(size_);
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    if (!file.Write(header, 8))
        return SetError(L"%s", file.GetErrorText());
    headerWritten_ = true;
    dataOffset_ = at + 8;
    position_ = 0;
    rewindPending_ = false;
    return 1;
}

int RiffChunk::WriteBytes(const void *data, uint64_t count) {
    if (!headerWritten_ && !WriteHeader())
        return 0;
    if (!data)
        return 1;
    if (dataOffset_ + position_ + count >= kRiffMaxFileSize)
        return SetError(L"File size exceeds maximum maxium 4Gb supported.");
    File &file = owner_->GetFile();
    if (!file.Seek(dataOffset_ + position_) || !file.Write(data, count))
        return SetError(L"%s", file.GetErrorText());
    position_ += count;
    // Overwriting earlier bytes leaves the extent alone: after 100 bytes, a seek to 0 and 20 more
    // bytes, it is still 100.
    writtenExtent_ = std::max(writtenExtent_, position_);
    return 1;
}

int RiffChunk::WriteBody() {
    // A chunk without a built body is written as zeros of its declared size.
    if (!body_)
        AllocateBody(size_);
    return WriteBytes(body_.get(), size_);
}

// Case counts here, unlike in IsSameRiffChunkId: "list" is not "LIST".
bool RiffChunk::IsId(std::string_view id) const {
    return id.size() == 4 && std::memcmp(id_.data(), id.data(), 4) == 0;
}

int RiffChunk::RewriteHeader() {
    // With 1000 bytes declared, 1200 written make the size 1200. 400 written make it 400 only
    // after EndAtWrittenExtent; otherwise the declared size stands.
    const bool shorter = endsAtWrittenExtent_ && headerWritten_ && writtenExtent_ < size_;
    if (!streamed_ || ((writtenExtent_ == 0 || writtenExtent_ <= size_) && !shorter))
        return 0;
    size_ = writtenExtent_;
    File &file = owner_->GetFile();
    uint8_t header[8];
    std::memcpy(header, id_.data(), 4);
    uint32_t size = static_cast<uint32_t>(size_);
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    if (!file.Seek(dataOffset_ - 8) || !file.Write(header, 8)) {
        SetError(L"%s", file.GetErrorText());
        return -1;
    }
    return 1;
}
