#include "tests/document/DocumentTestSupport.h"

#include "foundation/PathHelpers.h"
#include "foundation/StringHelpers.h"
#include "platform/File.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

void Put(std::vector<uint8_t> &bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Header(const WaveSpec &spec, uint64_t dataBytes) {
    std::vector<uint8_t> h;
    const int blockAlign = spec.channels * spec.bits / 8;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    Put(h, 36 + dataBytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(h, 16, 4);
    Put(h, static_cast<uint64_t>(spec.tag), 2);
    Put(h, static_cast<uint64_t>(spec.channels), 2);
    Put(h, static_cast<uint64_t>(spec.rate), 4);
    Put(h, static_cast<uint64_t>(spec.rate) * static_cast<uint64_t>(blockAlign), 4);
    Put(h, static_cast<uint64_t>(blockAlign), 2);
    Put(h, static_cast<uint64_t>(spec.bits), 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    Put(h, dataBytes, 4);
    return h;
}

} // namespace

int RecordingPrompter::Ask(const std::wstring &text, unsigned type) {
    texts.push_back(text);
    types.push_back(type);
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    if ((type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL)
        return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    return IDOK;
}

FakeSettings::FakeSettings() {
    global.SetDefaults();
    view.SetDefaults();
    track.SetDefaults();
    record.SetDefaults();
    filter.SetDefaults();
}

std::unique_ptr<Progress> FakeViews::CreateProgressDialog(const std::wstring &title) {
    progressTitles.push_back(title);
    return std::make_unique<SilentProgress>(title);
}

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

RecordResult FakePrompts::RunRecordDialog(RecordOptions &, File &file) {
    ++recordDialogs;
    RecordResult result;
    if (recorder)
        result.recorded = recorder(file);
    result.scanNow = scanNow;
    return result;
}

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
            if (spec.tag == 3) {
                const float x = static_cast<float>(v) / 32768.0f;
                uint32_t word;
                std::memcpy(&word, &x, 4);
                Put(bytes, word, 4);
            } else {
                // The 16-bit value in the top bits of the wider sample.
                const int64_t wide = static_cast<int64_t>(v) * (int64_t(1) << (spec.bits - 16));
                Put(bytes, static_cast<uint64_t>(wide), bytesPerSample);
            }
        }
    std::ofstream out(ToNativePath(path), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write test file");
}

void WriteSparseWave(const std::wstring &path, const WaveSpec &spec, uint64_t dataBytes) {
    const std::vector<uint8_t> bytes = Header(spec, dataBytes);
    {
        std::ofstream out(ToNativePath(path), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::resize_file(ToFileSystemPath(path), bytes.size() + dataBytes);
}

bool RunCommand(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::wstring Wide(const std::filesystem::path &path) {
    std::wstring wide;
    SetWideFromUtf8(wide, path.string());
    return wide;
}

} // namespace document_test
