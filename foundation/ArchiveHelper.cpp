/*
 * Gives record serialisers a chainable layer over an Archive they share with their caller. The
 * typed calls forward to the archive and return the helper, so a chain handles its fields in the
 * order written. Headers also leave their tag and flags in the helper for later queries, and the
 * Serialize calls choose their direction from the archive's mode. Errors of the archive pass
 * through unchanged.
 */
#include "foundation/ArchiveHelper.h"

#include "foundation/CodePage.h"
#include "resources/StringTable.h"

namespace {
constexpr unsigned kNewerVersionStringId = 61455;
}

MoreRecentVersionException::MoreRecentVersionException()
    : UserException(LoadResourceString(kNewerVersionStringId)) {}

// The value is assigned only after the archive's read has returned, so a read that throws leaves
// it as it was. The same holds for the readers below.
ArchiveHelper &ArchiveHelper::ReadByte(uint8_t &value) {
    value = archive_.ReadByte();
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadWord(uint16_t &value) {
    value = archive_.ReadWord();
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadInt(int32_t &value) {
    value = archive_.ReadInt32();
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadInt(uint32_t &value) {
    value = archive_.ReadUInt32();
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadFloat(float &value) {
    value = archive_.ReadFloat();
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadDouble(double &value) {
    value = archive_.ReadDouble();
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadBool(bool &value) {
    value = archive_.ReadInt32() != 0;
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteWord(uint16_t value) {
    archive_.WriteWord(value);
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteInt(int32_t value) {
    archive_.WriteInt32(value);
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteInt(uint32_t value) {
    archive_.WriteUInt32(value);
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteFloat(float value) {
    archive_.WriteFloat(value);
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteDouble(double value) {
    archive_.WriteDouble(value);
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteBool(bool value) {
    archive_.WriteInt32(value ? 1 : 0);
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadString(std::wstring &value) {
    value = archive_.ReadString();
    return *this;
}

// The whole counted string is consumed before the cut, so the next field starts at the right
// place: a stored "ab", zero, "cd" yields "ab".
ArchiveHelper &ArchiveHelper::ReadCString(std::wstring &value) {
    value = archive_.ReadString();
    if (auto zero = value.find(L'\0'); zero != std::wstring::npos)
        value.resize(zero);
    return *this;
}

ArchiveHelper &ArchiveHelper::ReadAnsiString(std::string &value) {
    value = codepage::ToAnsi(archive_.ReadString());
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteString(const std::wstring &value) {
    archive_.WriteString(value);
    return *this;
}

ArchiveHelper &ArchiveHelper::WriteAnsiString(const std::string &value) {
    archive_.WriteAnsiString(value);
    return *this;
}

// The word 0x1B gives tag 3 and flags 0x18; the word 0x10 has no tag bits and gives tag 5 with
// flags 0x10.
std::wstring ArchiveHelper::ReadHeader() {
    std::wstring name = archive_.ReadString();
    int32_t word = archive_.ReadInt32();
    typeTag_ = word & 7;
    if (typeTag_ == 0)
        typeTag_ = 5;
    flags_ = word & ~7;
    return name;
}

// Flags and tag are masked so that neither spills into the other's bits: a tag of 9 is written as
// 1. A tag of 0 stays 0 in this helper, though ReadHeader will report it as 5.
void ArchiveHelper::WriteHeader(const std::wstring &name, int flags, int tag) {
    archive_.WriteString(name);
    archive_.WriteInt32((flags & ~7) | (tag & 7));
    flags_ = flags & ~7;
    typeTag_ = tag & 7;
}

// The check comes after the transfer, so by the time it throws the four bytes have been written or
// read, and on loading version holds the refused number. Older versions pass, and the caller
// handles them by the value.
void ArchiveHelper::SerializeVersion(int &version, int highestKnown) {
    if (archive_.IsStoring())
        archive_.WriteInt32(version);
    else
        version = archive_.ReadInt32();
    if (version > highestKnown)
        throw MoreRecentVersionException();
}

// 0x100000005 is stored as 5, and -1 comes back as 4294967295. Storing leaves value itself
// unchanged.
void ArchiveHelper::SerializeInt64As32(int64_t &value) {
    if (archive_.IsStoring())
        archive_.WriteUInt32(static_cast<uint32_t>(value));
    else
        value = static_cast<int64_t>(archive_.ReadUInt32());
}
