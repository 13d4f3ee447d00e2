#pragma once
// Objects written to and read back from an in-memory archive after the archive header, as a session
// file holds them.
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The bytes of the header (with its text and flags) and the object.
template <class T>
std::vector<uint8_t> StoreAfterHeader(T &object, int flags, const std::wstring &header = L"test") {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(header, flags, 0);
    object.Serialize(ar);
    return archive.GetBuffer();
}

// Reads the header, then the object; name is the file name the archive's messages give. The bytes
// left unread.
template <class T>
uint64_t LoadAfterHeader(T &object, std::vector<uint8_t> bytes, const std::wstring &name = L"test") {
    Archive archive(std::move(bytes), name);
    ArchiveHelper ar(archive);
    ar.ReadHeader();
    object.Serialize(ar);
    return archive.GetBytesLeft();
}

} // namespace test_support
