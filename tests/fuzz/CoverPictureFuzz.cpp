// A cover picture's bytes (from a tag, a FLAC block, a file or a download): its header read for size,
// depth and type, and the thumbnail size worked out from them.
#include "audio/metadata/CoverPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CoverPicture picture;
    picture.SetData(data, static_cast<uint32_t>(size));
    picture.GetFileExtension();
    uint32_t width = 0, height = 0;
    picture.GetThumbnailSize(120, 120, width, height);
    return 0;
}
