// "Load Settings..." of a JSON settings file.
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::LoadSettingsFile(data, size, ".json");
    return 0;
}
