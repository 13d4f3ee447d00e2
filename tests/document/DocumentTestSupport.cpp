/*
 * Answers the document's dialog and progress requests from fields a test sets beforehand, and
 * keeps what was asked so the test can check it afterwards. The wave writers turn a WaveSpec into
 * a header, then either append generated samples or just extend the file to its declared length.
 * Sample values depend only on frame and channel, so expected audio can be computed without
 * reading the file back.
 */
#include "tests/document/DocumentTestSupport.h"

#include "foundation/PathHelpers.h"
#include "platform/File.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/WaveWriter.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace document_test {

namespace {

// A progress that never cancels and shows nothing.
class SilentProgress : public Progress {
public:
    explicit SilentProgress(const std::wstring &title) : Progress(title) {}
    bool UpdatePosition() override { return false; }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
};

std::vector<uint8_t> Header(const WaveSpec &spec, uint64_t dataBytes) {
    return test_support::WaveHeader(spec.tag, spec.channels, spec.rate, spec.bits, dataBytes);
}

} // namespace

FakeSettings::FakeSettings() {
    global.SetDefaults();
    view.SetDefaults();
    track.SetDefaults();
    record.SetDefaults();
    filter.SetDefaults();
}

std::unique_ptr<Progress> FakeViews::CreateProgressDialog(const std::wstring &title) {
    progressTitles.push_back(title);
    if (makeProgress)
        return makeProgress(title);
    return std::make_unique<SilentProgress>(title);
}

// Path and error code are filled in even when the answer is false, so an empty openPath can still
// come with an error code.
bool FakePrompts::AskOpenPath(const std::wstring &folder, std::wstring &path, int &errorCode) {
    openFolderAsked = folder;
    path = openPath;
    errorCode = openError;
    return !openPath.empty();
}

bool FakePrompts::AskRecordPath(const std::wstring &folder, std::wstring &path) {
    recordFolderAsked = folder;
    path = recordPath;
    return !recordPath.empty();
}

bool FakePrompts::RunMergeDialog(bool asTracks, MergeRequest &request) {
    mergeAsTracksShown = asTracks;
    request = merge;
    return mergeOk;
}

// Without a recorder, recorded keeps the value RecordResult gives it; scanNow is passed on either
// way.
RecordResult FakePrompts::RunRecordDialog(RecordOptions &, File &file) {
    ++recordDialogs;
    RecordResult result;
    if (recorder)
        result.recorded = recorder(file);
    result.scanNow = scanNow;
    return result;
}

// For frames and channels from 0 up the result runs from -10000 to 9999: frame 33 of channel 0
// gives 20229, remainder 229, sample -9771.
int16_t TestSample(int64_t frame, int channel) {
    return static_cast<int16_t>(((frame * 613 + channel * 7919) % 20000) - 10000);
}

void WriteWave(const std::wstring &path, const WaveSpec &spec) {
    const int bytesPerSample = spec.bits / 8;
    const uint64_t dataBytes =
        static_cast<uint64_t>(spec.frames) * static_cast<uint64_t>(spec.channels * bytesPerSample);
    std::vector<uint8_t> bytes = Header(spec, dataBytes);
    for (int64_t f = 0; f < spec.frames; ++f)
        for (int c = 0; c < spec.channels; ++c) {
            const int32_t v = TestSample(f, c);
            // Float samples take four bytes each whatever spec.bits says, so the size in the
            // header matches only when bits is 32.
            if (spec.tag == 3) {
                const float x = static_cast<float>(v) / 32768.0f;
                uint32_t word;
                std::memcpy(&word, &x, 4);
                test_support::PutLe32(bytes, word);
            } else {
                // The 16-bit value in the top bits of the wider sample.
                const int64_t wide = static_cast<int64_t>(v) * (int64_t(1) << (spec.bits - 16));
                // Needs at least 16 bits, or the shift count goes negative. At 24 bits, -10000
                // becomes -2560000, stored as 00 F0 D8.
                test_support::PutLe(bytes, static_cast<uint64_t>(wide), bytesPerSample);
            }
        }
    if (!test_support::WriteBytes(ToFileSystemPath(path), bytes))
        throw std::runtime_error("cannot write test file");
}

void WriteSparseWave(const std::wstring &path, const WaveSpec &spec, uint64_t dataBytes) {
    const std::vector<uint8_t> bytes = Header(spec, dataBytes);
    test_support::WriteBytes(ToFileSystemPath(path), bytes);
    // The header must already be on disk, since resizing needs an existing file; the added bytes
    // read as zero. spec.frames plays no part here.
    std::filesystem::resize_file(ToFileSystemPath(path), bytes.size() + dataBytes);
}

} // namespace document_test
