// The click list in its archive form.
#include "records/ClickArray.h"
#include "tests/fuzz/ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ClickArray clicks;
    fuzz_support::LoadAndStore(clicks, data, size);
    return 0;
}
