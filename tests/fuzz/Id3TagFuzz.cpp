// An ID3v2 tag as it comes from a file (the head of an MP3, a WAVE "ID3 " chunk) parsed into items,
// and the items rendered into a tag again, as saving the file does.
#include "audio/metadata/Id3Tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MetadataItemArray items;
    ParseId3Tag(Id3TagBuffer(data, size), items);
    BuildId3Tag(items);
    return 0;
}
