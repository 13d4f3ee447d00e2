// The album record (with its cover picture) in its archive form, then the texts it takes from the
// track list as a session restore does.
#include "audio/metadata/AlbumInfo.h"
#include "records/CTrackArray.h"
#include "tests/fuzz/ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CTrackArray tracks;
    AlbumInfo album(tracks);
    fuzz_support::LoadAndStore(album, data, size);
    album.TakeTextsFromWholeSide();
    return 0;
}
