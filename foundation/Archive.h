#pragma once
// A binary archive that reads and writes exactly the bytes of the Windows framework's archives, so
// session files and archive settings files stay interchangeable: little-endian values, element counts
// with their 16/32/64-bit escapes, counted strings (UTF-16LE when wide, Windows-1252 when narrow).
//
// An archive either loads or stores, over a file or over bytes in memory. Reading past the end raises
// ArchiveException endOfFile; reading from a storing archive raises writeOnly, writing to a loading one
// readOnly. Lengths and counts read from the data are checked against the bytes left before anything
// is allocated, so a damaged file fails with an ArchiveException instead of exhausting memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Archive {
public:
    enum Mode { load, store };

    // Over a file: load opens it for reading, store creates or truncates it. Raises FileException.
    Archive(const std::wstring &path, Mode mode);
    // Loads from bytes in memory; name (may be empty) is what error messages call the data.
    explicit Archive(std::vector<uint8_t> bytes, std::wstring name = {});
    // Stores into memory; GetBuffer gives the bytes written.
    Archive();
    // A storing file archive that was not closed is flushed here, where a failure can no longer be
    // reported: call Close to learn of it.
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool IsLoading() const { return mode_ == load; }
    bool IsStoring() const { return mode_ == store; }
    // The file's path; for a memory archive the name it was given.
    const std::wstring &GetFilePath() const { return path_; }
    // Loading: the bytes not yet read. Storing: 0.
    uint64_t GetBytesLeft() const;

    // Raw bytes. Read returns how many could be read (fewer only at the end of the data).
    size_t Read(void *data, size_t count);
    void Write(const void *data, size_t count);

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadUInt32();
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    uint64_t ReadUInt64();
    int64_t ReadInt64() { return static_cast<int64_t>(ReadUInt64()); }
    float ReadFloat();
    double ReadDouble();

    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteUInt64(uint64_t value);
    void WriteInt64(int64_t value) { WriteUInt64(static_cast<uint64_t>(value)); }
    void WriteFloat(float value);
    void WriteDouble(double value);

    // An element count. Reading raises ArchiveException badIndex when the data left cannot hold
    // that many elements of at least minElementBytes bytes each.
    uint64_t ReadCount(uint64_t minElementBytes = 1);
    void WriteCount(uint64_t count);

    // A counted string, wide or narrow as its prefix says; narrow bytes are read as Windows-1252.
    std::wstring ReadString();
    // A wide counted string: marker, length in UTF-16 units, UTF-16LE units.
    void WriteString(std::wstring_view text);
    // A narrow counted string: length, bytes as given (Windows-1252).
    void WriteAnsiString(std::string_view text);

    // Writes buffered bytes to the file (storing); nothing otherwise.
    void Flush();
    // Flushes and closes the file; afterwards every read and write raises ArchiveException.
    void Close();

    // The bytes of a storing memory archive.
    const std::vector<uint8_t> &GetBuffer() const { return buffer_; }

private:
    void CheckLoading() const;
    void CheckStoring() const;
    void ReadExact(void *data, size_t count);
    bool Refill();
    void WriteBuffered();
    uint64_t ReadStringLength(bool &wide);
    void WriteStringLength(uint64_t length, bool wide);

    Mode mode_;
    bool memory_;
    bool closed_ = false;
    int fd_ = -1;
    std::wstring path_;
    // Memory load: all the data. File load: the bytes read ahead. Store: the bytes not yet written
    // (memory: everything written).
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    uint64_t fileSize_ = 0;
    uint64_t fileOffset_ = 0;
};
