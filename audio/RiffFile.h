#pragma once
// A RIFF file: the 12-byte header and a flat list of chunks. Opening walks the chunks (repairing a
// wrong RIFF size or an overlong last chunk when allowed, with a warning); saving writes the header
// and the chunks, stopping at a streamed chunk whose bytes the caller writes afterwards, after which
// Close writes the chunks that follow and corrects the sizes. A saved file can be memory-mapped.
//
// Sizes are 32-bit: files of 4 GiB or more are refused.
#include "audio/RiffChunk.h"
#include "foundation/ErrorObject.h"
#include "platform/File.h"
#include "platform/FileMapping.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RiffFile : public ErrorObject {
public:
    using ChunkList = std::vector<std::unique_ptr<RiffChunk>>;

    // What HandleOverlongChunk decides about a chunk that runs past the end of the file.
    enum OverlongAction { DropChunk = 0, FailOpen = 1, RetainChunk = 2 };

    explicit RiffFile(std::string_view formType);
    virtual ~RiffFile();
    RiffFile(const RiffFile &) = delete;
    RiffFile &operator=(const RiffFile &) = delete;

    // Opens for reading (the file is never written) and reads the chunk list.
    int Open(const std::wstring &path, bool allowRepair);
    // Appends the extra chunks (the file owns them from then on) and writes the file. With Replace an
    // existing file is replaced only when Close succeeds and stays as it was until then; CreateNew
    // (working and temporary files) refuses a path that exists.
    int Save(const std::wstring &path, ChunkList extraChunks = {}, File::Mode mode = File::Mode::Replace);
    // Finishes a streamed save, releases the view and closes the file; 1 when no error is held.
    int Close();
    // Closes without finishing: a file that was to replace another is dropped and the other stays;
    // a file created in place is left as it is for its owner to remove.
    void Abandon();
    // Maps the whole file for reading and writing; null when it cannot.
    uint8_t *MapView();
    // The process's copy of the view's pages inside the range may go (see FileMapping::Release).
    void ReleaseView(uint64_t offset, uint64_t length) { mapping_.Release(offset, length); }
    // Starts writing the view's changed pages inside the range to the file (see FileMapping).
    void StartViewWriteBack(uint64_t offset, uint64_t length) { mapping_.StartWriteBack(offset, length); }
    // Destroys every chunk; kinds that remember chunks forget them here.
    virtual void DeleteChunks();

    int SeekTo(uint64_t offset);
    int ReadRaw(void *destination, uint64_t count);
    int ReadChunkHeader(RiffChunkHeader &header);
    int WriteRaw(const void *data, uint64_t count);
    int WriteChunkHeader(const RiffChunkId &id, uint32_t value);
    int PadToEven();
    int SetFileLength(uint64_t length);
    uint64_t ComputeRiffSize() const;

    // Decides about a chunk whose size runs past the end of the file while opening with repair; may
    // change the header's size for RetainChunk. The base drops it.
    virtual int HandleOverlongChunk(RiffChunkHeader &header, uint64_t bytesLeft);
    // The chunk object for a header read from the file; null (with the error set) to fail.
    virtual std::unique_ptr<RiffChunk> CreateChunk(const RiffChunkHeader &header, uint64_t dataOffset);
    // A final check of the chunk list; the base succeeds. Open does not call it.
    virtual int Validate();

    const ChunkList &GetChunks() const { return chunks_; }
    const std::wstring &GetPath() const { return path_; }
    uint64_t GetFileSize() const { return fileSize_; }
    uint8_t *GetView() const { return mapping_.GetData(); }
    bool IsOpen() const { return file_.IsOpen(); }
    bool IsStreamPending() const { return streamPending_; }
    // True when Save created the file at its path; false when it replaces an existing file (or
    // nothing was saved).
    bool CreatedInPlace() const { return file_.CreatedInPlace(); }

    // For the chunks: the open file and its error text.
    File &GetFile() { return file_; }
    void SetErrorFromFile();

protected:
    void AppendChunk(std::unique_ptr<RiffChunk> chunk) { chunks_.push_back(std::move(chunk)); }

private:
    // streamed: the RIFF size is 0xFFFFFFFF, as a writer into a pipe leaves it; a chunk of that size
    // then runs to the end of the file.
    int WalkChunks(bool allowRepair, bool streamed);
    void ReleaseFile();
    int FailSave(const std::wstring &reason);

    FileMapping mapping_;
    RiffChunkId formType_;
    uint64_t fileSize_ = 0;
    std::wstring path_;
    File file_;
    bool streamPending_ = false;
    // Saved files may be mapped; opened ones are read only.
    bool writable_ = false;
    ChunkList chunks_;
};

// Files of this size or more cannot be described by 32-bit RIFF sizes.
constexpr uint64_t kRiffMaxFileSize = uint64_t(1) << 32;
// The size a writer into a pipe leaves in the RIFF header and its last chunk.
constexpr uint32_t kStreamedSize = 0xFFFFFFFF;
