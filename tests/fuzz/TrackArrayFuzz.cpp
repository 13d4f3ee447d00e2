// The track list in its archive form.
#include "records/CTrackArray.h"
#include "tests/fuzz/ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CTrackArray tracks;
    fuzz_support::LoadAndStore(tracks, data, size);
    return 0;
}
