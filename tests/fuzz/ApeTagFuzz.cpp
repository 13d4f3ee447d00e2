// The tag at the end of an APE file (APEv2, APEv1 or ID3v1), read from a file as the APE decoder does.
#include "audio/codecs/ApeTagReader.h"
#include "platform/File.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring path = fuzz_support::WriteInputFile(data, size, ".ape");
    File file;
    if (!file.Open(path, File::Mode::Read))
        return 0;
    ApeTagReader reader;
    reader.Read(file);
    return 0;
}
