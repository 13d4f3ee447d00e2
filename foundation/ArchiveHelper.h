#pragma once
// The small vocabulary every record serialiser uses over an Archive: typed values, counted strings,
// raw blocks, element counts, a named header word with a 3-bit type tag, and the version convention
// that refuses a record written by a newer build. One Serialize routine per record serves both
// directions: it asks IsStoring and writes or reads each field in the same order.
#include "foundation/Archive.h"
#include "foundation/Exceptions.h"

#include <cstdint>
#include <string>

// A record was written by a newer build than this one.
class MoreRecentVersionException : public UserException {
public:
    MoreRecentVersionException();
};

class ArchiveHelper {
public:
    // The archive is not owned.
    explicit ArchiveHelper(Archive &archive) : archive_(archive) {}

    bool IsStoring() const { return archive_.IsStoring(); }
    Archive &GetArchive() { return archive_; }

    ArchiveHelper &ReadByte(uint8_t &value);
    ArchiveHelper &ReadWord(uint16_t &value);
    ArchiveHelper &ReadInt(int32_t &value);
    ArchiveHelper &ReadInt(uint32_t &value);
    ArchiveHelper &ReadFloat(float &value);
    ArchiveHelper &ReadDouble(double &value);
    // Stored as a 4-byte int; any non-zero value is true.
    ArchiveHelper &ReadBool(bool &value);

    ArchiveHelper &WriteWord(uint16_t value);
    ArchiveHelper &WriteInt(int32_t value);
    ArchiveHelper &WriteInt(uint32_t value);
    ArchiveHelper &WriteFloat(float value);
    ArchiveHelper &WriteDouble(double value);
    // Written as the int 0 or 1.
    ArchiveHelper &WriteBool(bool value);

    // A counted string, wide or narrow as stored (narrow bytes are Windows-1252).
    ArchiveHelper &ReadString(std::wstring &value);
    // ReadString, then the text up to its first zero character.
    ArchiveHelper &ReadCString(std::wstring &value);
    // ReadString, then converted to Windows-1252.
    ArchiveHelper &ReadAnsiString(std::string &value);
    // Always written wide.
    ArchiveHelper &WriteString(const std::wstring &value);
    ArchiveHelper &WriteCString(const std::wstring &value) { return WriteString(value); }
    // Written narrow; the bytes are taken as Windows-1252.
    ArchiveHelper &WriteAnsiString(const std::string &value);

    // Raw bytes; Read returns how many could be read.
    size_t Read(void *data, size_t count) { return archive_.Read(data, count); }
    void Write(const void *data, size_t count) { archive_.Write(data, count); }

    // Element counts. Reading raises ArchiveException badIndex when the data left cannot hold that
    // many elements of at least minElementBytes bytes each.
    uint64_t ReadCount(uint64_t minElementBytes = 1) { return archive_.ReadCount(minElementBytes); }
    void WriteCount(uint64_t count) { archive_.WriteCount(count); }

    // A wide counted name followed by the word (flags with the low 3 bits cleared) | tag. Reading
    // keeps the tag (0 is read as 5) and the flags, and returns the name.
    std::wstring ReadHeader();
    void WriteHeader(const std::wstring &name, int flags, int tag);
    int GetTypeTag() const { return typeTag_; }
    int GetFlags() const { return flags_; }

    // Writes or reads a record's version; in both directions raises MoreRecentVersionException when
    // it is above highestKnown.
    void SerializeVersion(int &version, int highestKnown);
    // Positions are archived as their low 32 bits and read back zero-extended.
    void SerializeInt64As32(int64_t &value);

    std::wstring GetFilePath() const { return archive_.GetFilePath(); }
    void Close() { archive_.Close(); }

private:
    Archive &archive_;
    int typeTag_ = 0;
    int flags_ = 0;
};
