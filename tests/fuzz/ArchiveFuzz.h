#pragma once
// The archive forms a session file holds: a session header (whose flags pick the record layouts), then
// the record, read from the bytes and written again with the same flags, as opening and saving a
// session do. Damaged data must end in an exception of the archive layer.
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_support {

template <class Record> void LoadAndStore(Record &record, const uint8_t *data, size_t size) {
    int flags = 0;
    try {
        Archive in(std::vector<uint8_t>(data, data + size), L"fuzz");
        ArchiveHelper reader(in);
        reader.ReadHeader();
        flags = reader.GetFlags();
        record.Serialize(reader);
    } catch (const Exception &) {
        return;
    }
    Archive out;
    ArchiveHelper writer(out);
    writer.WriteHeader(L"fuzz", flags, 0);
    record.Serialize(writer);
}

} // namespace fuzz_support
