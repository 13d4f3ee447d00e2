// A MP3 file opened, its tags read and decoded whole, as an input file is.
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::DecodeWholeFile(data, size, ".mp3");
    return 0;
}
