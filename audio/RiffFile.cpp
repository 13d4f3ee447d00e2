/*
 * Opens and saves a whole RIFF file as a list of chunks. Open checks the file header, then
 * WalkChunks creates each chunk and lets it parse its body. Save builds the bodies, writes the
 * file header and then the chunks, but stops at the first streamed one so that the caller can
 * write its data. Close finishes such a save: it corrects the streamed size, writes the chunks
 * that follow and adjusts the file header and length. A streamed save is therefore incomplete
 * until Close has succeeded, and Abandon ends it without these steps.
 */
#include "audio/RiffFile.h"

#include "audio/RiffChunkId3.h"
#include "audio/RiffChunkInfo.h"
#include "audio/RiffChunkList.h"
#include "foundation/Exceptions.h"

#include <cstring>

namespace {

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

RiffFile::RiffFile(std::string_view formType) : formType_(MakeRiffChunkId(formType)) {}

RiffFile::~RiffFile() {
    DeleteChunks();
}

void RiffFile::DeleteChunks() {
    chunks_.clear();
}

void RiffFile::ReleaseFile() {
    // An unfinished replacement must not take the place of the file it was to replace.
    if (file_.IsReplacing())
        file_.Discard();
    else
        file_.Close();
}

void RiffFile::SetErrorFromFile() {
    // The file object keeps its own error, so its text is copied to where callers of RiffFile
    // look.
    SetError(L"%s", file_.GetErrorText());
}

int RiffFile::SeekTo(uint64_t offset) {
    if (!file_.Seek(offset)) {
        SetErrorFromFile();
        return 0;
    }
    return 1;
}

int RiffFile::ReadRaw(void *destination, uint64_t count) {
    int64_t got = file_.Read(destination, count);
    // A short read is a failure too: the callers need all the bytes they ask for.
    if (got < 0 || static_cast<uint64_t>(got) != count)
        return SetError(L"Failed to read file.");
    return 1;
}

int RiffFile::ReadChunkHeader(RiffChunkHeader &header) {
    uint8_t raw[8];
    if (!ReadRaw(raw, 8))
        return SetError(L"Header is missing.");
    std::memcpy(header.id.data(), raw, 4);
    header.size = GetLe32(raw + 4);
    return 1;
}

int RiffFile::WriteRaw(const void *data, uint64_t count) {
    if (!file_.Write(data, count)) {
        SetErrorFromFile();
        return 0;
    }
    return 1;
}

int RiffFile::WriteChunkHeader(const RiffChunkId &id, uint32_t value) {
    uint8_t raw[8];
    std::memcpy(raw, id.data(), 4);
    PutLe32(raw + 4, value);
    return WriteRaw(raw, 8);
}

// Pads by the position in the file, not by a chunk's size. After a body that ends at 49 one zero
// byte is written, and the next header starts at 50.
int RiffFile::PadToEven() {
    if (file_.GetPosition() & 1) {
        uint8_t zero = 0;
        return WriteRaw(&zero, 1);
    }
    return 1;
}

int RiffFile::SetFileLength(uint64_t length) {
    if (length >= kRiffMaxFileSize)
        return SetError(L"File size exceeds maximum maxium 4Gb supported.");
    if (!file_.SetLength(length)) {
        SetErrorFromFile();
        return 0;
    }
    return 1;
}

// The RIFF size leaves out its own 8-byte header but counts the form type, and for each chunk 8
// header bytes, the body and its pad byte. Bodies of 16 and 5 bytes give 4 + 24 + 14 = 42, for a
// file of 50 bytes. Save adds up its total in the same way, and both must agree.
uint64_t RiffFile::ComputeRiffSize() const {
    uint64_t total = 4;
    for (const auto &chunk : chunks_)
        total += chunk->GetSize() + (chunk->GetSize() & 1) + 8;
    return total;
}

// By default a chunk that claims more bytes than the file has left is dropped. An override may
// return RetainChunk and change the header it is given.
int RiffFile::HandleOverlongChunk(RiffChunkHeader &, uint64_t) {
    return DropChunk;
}

// Also used by RiffChunkList for its sub-chunk, which is how "INFO" inside a list gets its own
// kind. An override that returns null must set the error itself, since WalkChunks then just
// returns 0.
std::unique_ptr<RiffChunk> RiffFile::CreateChunk(const RiffChunkHeader &header, uint64_t dataOffset) {
    if (IsSameRiffChunkId(header.id, "LIST"))
        return std::make_unique<RiffChunkList>(this, header.id, dataOffset, header.size);
    if (IsSameRiffChunkId(header.id, "INFO"))
        return std::make_unique<RiffChunkInfo>(this, header.id, dataOffset, header.size);
    if (IsSameRiffChunkId(header.id, "ID3 "))
        return std::make_unique<RiffChunkId3>(this, header.id, dataOffset, header.size);
    return std::make_unique<RiffChunk>(this, header.id, dataOffset, header.size);
}

int RiffFile::Validate() {
    return 1;
}

int RiffFile::Open(const std::wstring &path, bool allowRepair) {
    // The old view and file are let go before the state is reset, so nothing of the previous file
    // remains when the new one is opened.
    mapping_.Unmap();
    ReleaseFile();
    streamPending_ = false;
    writable_ = false;
    path_ = path;
    ClearError();
    DeleteChunks();

    if (!file_.Open(path, File::Mode::Read)) {
        SetErrorFromFile();
        return 0;
    }
    uint64_t length = 0;
    if (!file_.GetLength(length)) {
        SetErrorFromFile();
        return 0;
    }
    if (length >= kRiffMaxFileSize)
        return SetError(L"File size exceeds maximum maxium 4Gb supported.");
    fileSize_ = length;

    uint8_t head[8];
    if (!ReadRaw(head, 8) ||
        !IsSameRiffChunkId(RiffChunkId{char(head[0]), char(head[1]), char(head[2]), char(head[3])}, "RIFF"))
        return SetError(L"File is not a RIFF file.");
    // A file written to a pipe could not go back to fill in its sizes: they stay 0xFFFFFFFF, and its
    // length tells where it ends. That is how it was meant to be, not damage.
    const bool streamed = GetLe32(head + 4) == kStreamedSize;
    // The 8 bytes of the header have been read by now, so fileSize_ - 8 does not wrap. A file of
    // 50 bytes must state 42 here.
    if (uint64_t(GetLe32(head + 4)) != fileSize_ - 8 && !streamed) {
        if (!allowRepair)
            return SetError(L"Size specified in the header does not match the file size. The file is "
                            L"probably truncated.");
        SetWarning(L"The file %s is corrupt. A repair has been attempted.", path_);
    }
    uint8_t form[4];
    if (!ReadRaw(form, 4) ||
        !IsSameRiffChunkId(RiffChunkId{char(form[0]), char(form[1]), char(form[2]), char(form[3])},
                           std::string_view(formType_.data(), 4)))
        return SetError(L"Bad or missing RIFF format header.");
    return WalkChunks(allowRepair, streamed);
}

namespace {

// Whether a chunk starts at the odd offset just after an odd-sized chunk, with no pad byte between.
bool UnpaddedChunkFollows(File &file, uint64_t fileSize, uint64_t offset) {
    // The ids a WAVE file holds; a few writers leave out the pad byte after an odd-sized chunk, and then
    // one of these starts at the odd offset while the even one holds a piece of it.
    static constexpr std::string_view knownIds[] = {"data", "fmt ", "LIST", "ID3 ", "fact", "cue ", "bext",
                                                    "JUNK", "PAD ", "smpl", "inst", "PEAK", "iXML", "acid"};
    // Compares ids without regard to case, as CreateChunk does.
    const auto isKnown = [](const uint8_t *bytes) {
        const RiffChunkId id{char(bytes[0]), char(bytes[1]), char(bytes[2]), char(bytes[3])};
        for (std::string_view known : knownIds)
            if (IsSameRiffChunkId(id, known))
                return true;
        return false;
    };
    uint8_t bytes[5];
    // An even offset needs no pad byte, so there is nothing to decide, and without room for an
    // 8-byte header no chunk can follow. The check moves the file position, so the caller must
    // seek afterwards.
    if (offset % 2 == 0 || fileSize < offset + 8 || !file.Seek(offset) ||
        file.Read(bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes))
        return false;
    // The five bytes hold both candidates: the id at the odd offset and the one a byte later. With
    // "data" directly at offset 57 the second reads "ata" plus one more byte and is unknown, so
    // the chunk starts at 57. If both were known, the padded place would win.
    return isKnown(bytes) && !isKnown(bytes + 1);
}

} // namespace

int RiffFile::WalkChunks(bool allowRepair, bool streamed) {
    // The chunks start after the 8-byte header and the 4-byte form type.
    uint64_t offset = 12;
    for (;;) {
        // Rounds up to an even offset: 57 becomes 58, and 58 stays.
        uint64_t start = (offset + 1) & ~uint64_t(1);
        if (UnpaddedChunkFollows(file_, fileSize_, offset))
            start = offset;
        // The first test keeps the subtraction from wrapping when rounding went past the end. It
        // also guarantees that left, computed below, is not negative.
        if (start > fileSize_ || fileSize_ - start < 8)
            return 1; // a few trailing bytes are no chunk
        if (!SeekTo(start))
            return SetError(L"Failed to seek chunk.");
        RiffChunkHeader header;
        if (!ReadChunkHeader(header))
            return SetError(L"Corrupt RIFF file structure.");
        uint64_t left = fileSize_ - start - 8;
        bool retained = false;
        if (streamed && header.size == kStreamedSize && header.size > left) {
            // The streamed chunk runs to the end of the file; what the subclass keeps of it is no repair.
            const RiffChunkHeader asWritten = header;
            if (HandleOverlongChunk(header, left) == RetainChunk) {
                if (header.size > left)
                    header.size = static_cast<uint32_t>(left);
                retained = true;
            } else {
                // The handler may have changed the header before declining, so the general case
                // below starts again from what the file says.
                header = asWritten;
            }
        }
        // Without allowRepair an overlong chunk fails the whole open. With it, the handler decides
        // whether the walk ends before this chunk or keeps what is there of it.
        if (!retained && header.size > left) {
            if (!allowRepair)
                return SetError(L"Truncated chunk in RIFF file.");
            switch (HandleOverlongChunk(header, left)) {
            case DropChunk:
                SetWarning(
                    L"The file %s is corrupt. A invalid data has been removed from the end of the file.",
                    path_);
                return 1;
            case RetainChunk:
                SetWarning(L"The file %s is corrupt. A repair has been attempted.", path_);
                if (header.size > left)
                    header.size = static_cast<uint32_t>(left);
                // This chunk takes the rest of the file, so the walk ends after it.
                retained = true;
                break;
            default:
                return SetError(L"Truncated chunk in RIFF file.");
            }
        }
        std::unique_ptr<RiffChunk> chunk = CreateChunk(header, start + 8);
        if (!chunk)
            return 0;
        // Moving the unique_ptr into the list does not move the chunk itself, so this pointer
        // stays valid.
        RiffChunk *added = chunk.get();
        chunks_.push_back(std::move(chunk));
        // A body that cannot be parsed fails the open, though the chunk is already in the list.
        if (!added->ParseData())
            return SetError(L"%s", added->GetErrorText());
        if (retained)
            return 1;
        // Left unrounded on purpose, because UnpaddedChunkFollows needs the odd offset. A chunk at
        // 12 with 5 bytes ends at 25, and the next is looked for at 25 and at 26.
        offset = start + 8 + header.size;
        if (offset >= fileSize_)
            return 1;
    }
}

// Ends a failed save: the error names the path, the unfinished file is discarded, and Close will
// find no streamed data to complete. Returns 0 so that callers can return it directly.
int RiffFile::FailSave(const std::wstring &reason) {
    SetError(L"Failed to save %s. %s", path_, reason);
    file_.Discard();
    streamPending_ = false;
    return 0;
}

int RiffFile::Save(const std::wstring &path, ChunkList extraChunks, File::Mode mode) {
    mapping_.Unmap();
    ReleaseFile();
    streamPending_ = false;
    path_ = path;
    ClearError();
    // Extra chunks go behind those already in the list and stay there after the save.
    for (auto &chunk : extraChunks)
        chunks_.push_back(std::move(chunk));

    // Stays false until the file is open for writing, since MapView relies on it.
    writable_ = false;
    if (mode == File::Mode::Read)
        return SetError(L"Failed to create file %s.", path);
    if (!file_.Open(path, mode))
        return SetError(L"Failed to create file %s.\n%s", path,
                        FileException(file_.GetErrno(), L"").GetErrorMessage());
    writable_ = true;

    uint64_t total = 4;
    // All bodies are built before anything is written, because BuildData can change a chunk's size
    // and the file header needs the total.
    for (auto &chunk : chunks_) {
        if (!chunk->BuildData())
            return FailSave(L"Failed to serialize chunk.");
        total += chunk->GetSize() + (chunk->GetSize() & 1) + 8;
    }
    // The total includes the declared size of a streamed chunk, so its room is set aside before
    // the caller writes. Close adjusts the length if the chunk ends up with another size.
    if (!SetFileLength(total + 8))
        return FailSave(GetErrorText());
    fileSize_ = total + 8;

    uint8_t head[12];
    std::memcpy(head, "RIFF", 4);
    PutLe32(head + 4, static_cast<uint32_t>(total));
    std::memcpy(head + 8, formType_.data(), 4);
    // The chunk headers are written at the file's current position, so these 12 bytes must go out
    // directly before the first chunk.
    if (!SeekTo(0) || !WriteRaw(head, 12))
        return FailSave(GetErrorText());

    for (auto &chunk : chunks_) {
        if (chunk->IsStreamed()) {
            // The streamed chunk's header goes out now, so its place is fixed even when nothing is
            // streamed into it.
            if (!chunk->WriteBytes(nullptr, 0))
                return FailSave(Format(L"Failed to write chunk. %s", chunk->GetErrorText()));
            streamPending_ = true;
            // Success here means ready for streaming. The chunks after this one are not written
            // yet, because their place depends on how much data arrives.
            return 1;
        }
        if (!chunk->WriteBody() || !PadToEven())
            return FailSave(Format(L"Failed to write chunk. %s",
                                   chunk->GetErrorFlag() ? chunk->GetErrorText() : GetErrorText()));
    }
    return 1;
}

int RiffFile::Close() {
    // Noted before Unmap, because the length that MapView rounded up still has to be cut back
    // further down.
    bool wasMapped = mapping_.IsMapped();
    // Unmapped before any size change, so that no access can fall past the end of the file.
    mapping_.Unmap();

    bool sizeChanged = false;
    // After an error the remaining chunks are not written, and a replacement is discarded below.
    if (streamPending_ && !GetErrorFlag() && file_.IsOpen()) {
        bool afterStreamed = false;
        for (auto &chunk : chunks_) {
            if (chunk->IsStreamed()) {
                // Save writes the header of the first streamed chunk only, so a further one gets
                // its header here, at the position reached by the loop.
                if (!chunk->IsHeaderWritten() && !chunk->WriteBytes(nullptr, 0)) {
                    SetError(L"Failed to write chunk. %s", chunk->GetErrorText());
                    break;
                }
                // A positive result means the chunk took the written length as its size, so the
                // size in the file header no longer fits.
                int rewritten = chunk->RewriteHeader();
                if (rewritten < 0) {
                    SetError(L"Failed to write chunk. %s", chunk->GetErrorText());
                    break;
                }
                if (rewritten > 0)
                    sizeChanged = true;
                // The chunks that follow go after the chunk's data whatever position its last write
                // left, so they can never overwrite audio.
                if (!SeekTo(chunk->GetDataOffset() + chunk->GetSize()) || !PadToEven()) {
                    SetError(L"Failed to write chunk. %s", GetErrorText());
                    break;
                }
                afterStreamed = true;
            } else if (afterStreamed) {
                // Chunks before the streamed one were written by Save already. These follow at the
                // even position left by the previous step, which WriteBody takes as the place of
                // their header.
                if (!chunk->WriteBody() || !PadToEven()) {
                    SetError(L"Failed to write chunk. %s",
                             chunk->GetErrorFlag() ? chunk->GetErrorText() : GetErrorText());
                    break;
                }
            }
        }
        streamPending_ = false;
    }

    // Runs after the loop, when the size of each chunk is final.
    if (!GetErrorFlag() && sizeChanged) {
        uint64_t riffSize = ComputeRiffSize();
        if (riffSize + 8 >= kRiffMaxFileSize) {
            SetError(L"File size exceeds maximum maxium 4Gb supported.");
        } else {
            uint8_t head[8];
            std::memcpy(head, "RIFF", 4);
            PutLe32(head + 4, static_cast<uint32_t>(riffSize));
            // The header is corrected before the length. If 400 of 1000 declared bytes were
            // streamed and taken as the size, SetFileLength then cuts off the 600 bytes left over
            // at the end.
            if (SeekTo(0) && WriteRaw(head, 8)) {
                fileSize_ = riffSize + 8;
                SetFileLength(fileSize_);
            }
        }
    }
    // MapView enlarged the file to a whole number of mapping units, so the real length is
    // restored, also after an error.
    if (wasMapped && file_.IsOpen())
        SetFileLength(fileSize_);

    if (file_.IsOpen()) {
        if (GetErrorFlag() && file_.IsReplacing())
            file_.Discard(); // the file it was to replace stays as it was
        else if (!file_.Close())
            SetErrorFromFile();
    }
    streamPending_ = false;
    // Any error still set on the object counts, even one from before this call.
    return GetErrorFlag() ? 0 : 1;
}

// Gives up without completing a streamed save: no size is corrected and no later chunk is written.
// A replacement is discarded, while any other file is closed as it stands.
void RiffFile::Abandon() {
    mapping_.Unmap();
    ReleaseFile();
    streamPending_ = false;
}

uint8_t *RiffFile::MapView() {
    // An existing view is handed back rather than mapped twice, and a file opened for reading is
    // not mapped at all.
    if (mapping_.IsMapped() || !file_.IsOpen() || !writable_)
        return mapping_.GetData();
    uint64_t g = FileMapping::Granularity();
    // Rounds up to whole mapping units: with units of 65536 bytes, a file of 100000 gives 131072.
    uint64_t n = (fileSize_ + g - 1) / g * g;
    if (n == 0)
        return nullptr;
    // The file is sized to the whole mapping first, so every byte of the view is backed by the file.
    // A mapping that cannot be made is no error: the file is then read and written directly.
    if (!file_.SetLength(n))
        return nullptr;
    if (!mapping_.Map(file_.GetDescriptor(), n)) {
        // Takes back the enlargement, since Close cuts the file only when it was mapped.
        file_.SetLength(fileSize_);
        return nullptr;
    }
    return mapping_.GetData();
}
