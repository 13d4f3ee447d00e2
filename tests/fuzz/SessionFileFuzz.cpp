// A session file as a whole: every section the flags of its header allow, read into a document that
// has no recording open (as "Session File Properties..." and the first step of a restore read it),
// then written again.
#include "bench/BenchSettings.h"
#include "document/CPellar3Doc.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    BenchSettings settings;
    CPellar3Doc doc(settings);
    std::wstring input;
    if (doc.GetSessionStore().ReadRecords(std::vector<uint8_t>(data, data + size), L"fuzz.ses", input))
        (void)doc.GetSessionStore().WriteBytes();
    return 0;
}
