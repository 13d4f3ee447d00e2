/*
 * Puts the fuzzer's bytes into a file and runs the readers that need a path on it, one for audio
 * and one for settings. Both go through WriteInputFile, which reuses one name per extension in a
 * folder owned by the process.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "audio/codecs/AudioDecoderFactory.h"
#include "audio/codecs/AudioFileType.h"
#include "audio/metadata/Metadata.h"
#include "records/CTrackArray.h"
#include "settings/OptionsStoreJson.h"
#include "settings/QuorvaneOptions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fuzz_support {

namespace {

// One private folder per process, removed at exit.
class InputFolder {
public:
    InputFolder() {
        std::error_code ec;
        std::filesystem::path parent = "/dev/shm";
        // Falls back to the system's temporary folder when shared memory is absent or not
        // writable.
        if (!std::filesystem::is_directory(parent, ec) || ::access(parent.c_str(), W_OK) != 0)
            parent = std::filesystem::temp_directory_path();
        std::string pattern = (parent / "quorvane-fuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so the folder's real name is in
        // pattern only after the call.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~InputFolder() {
        std::error_code ec;
        // The form with an error code does not throw on a failed removal, which would end the
        // process from inside a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

std::wstring WriteInputFile(const uint8_t *data, size_t size, const char *extension) {
    // Created at the first call and destroyed at normal exit.
    static InputFolder folder;
    const std::filesystem::path path = folder.Path() / (std::string("input") + extension);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    // Closing writes out what is still buffered, so the check has to come after it to catch a full
    // disk.
    out.close();
    if (!out)
        std::abort();
    return path.wstring();
}

void DecodeWholeFile(const uint8_t *data, size_t size, const char *extension) {
    const std::wstring path = WriteInputFile(data, size, extension);
    // The plain attempt comes first; repair is tried only when it fails.
    for (bool allowRepair : {false, true}) {
        std::unique_ptr<AudioDecoder> decoder = CreateAudioDecoder(path);
        if (!decoder->Open(path, allowRepair)) {
            // Only the WAVE reader repairs damaged headers: another would refuse the file again, at the
            // cost of a second search through it.
            if (decoder->GetFileType() != AudioFileWave)
                break;
            continue;
        }
        CTrackArray owner;
        Metadata record(owner);
        decoder->ReadMetadata(record);
        // Takes the samples and drops them, so the whole decoding path runs without writing
        // output.
        NullEncoder encoder;
        decoder->Decode(L"", encoder, nullptr, true);
        // A file that opened without repair needs no second pass.
        break;
    }
}

void LoadSettingsFile(const uint8_t *data, size_t size, const char *extension) {
    const std::wstring path = WriteInputFile(data, size, extension);
    auto store = std::make_shared<OptionsStoreJson>();
    QuorvaneOptions options(store);
    options.LoadSettingsFile(path, *store);
}

} // namespace fuzz_support
