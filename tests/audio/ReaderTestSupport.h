#pragma once
// Shared by the input reader tests: a reader over a private temporary folder, hand-made and
// tool-made recordings, a prompter that records what it is asked, and a watch that tells whether a
// file was ever opened for writing.
#include "AudioTestSupport.h"
#include "audio/InputFileReader.h"
#include "codecs/CodecTestSupport.h"
#include "records/CTrackArray.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reader_test {

using codec_test::Bytes;
namespace fs = std::filesystem;

using test_support::Narrow;

// Answers every message box with OK and keeps its text.
using test_support::RecordingPrompter;

// A progress that never asks to stop and keeps the name of every task it is shown.
class TaskRecordingProgress : public Progress {
public:
    bool UpdatePosition() override { return false; }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &task) override { shown.push_back(task.name); }
    std::vector<std::wstring> shown;
};

// Counts the events on a file that only a writer causes (a change, or closing after writing).
class WriteWatch {
public:
    explicit WriteWatch(const fs::path &path) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~WriteWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WriteWatch(const WriteWatch &) = delete;
    WriteWatch &operator=(const WriteWatch &) = delete;

    bool IsWatching() const { return fd_ >= 0; }
    int WriteEvents() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                if (event->mask & (IN_MODIFY | IN_CLOSE_WRITE))
                    ++events_;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return events_;
    }

private:
    int fd_ = -1;
    int events_ = 0;
};

// Interleaved 16-bit samples of a frame count: a different ramp-and-noise value in every sample, so
// that a misplaced byte shows.
inline std::vector<int16_t> MakeSamples16(int64_t frames, int channels, uint32_t seed = 7) {
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames * channels));
    for (int64_t i = 0; i < frames * channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples.push_back(static_cast<int16_t>(int32_t(seed >> 16) - 32768));
    }
    return samples;
}

// A plain WAVE file holding the given audio bytes.
inline void WriteWave(const fs::path &path, uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                      const Bytes &audio, int64_t riffSize = -1) {
    audiotest::RiffBuilder builder;
    builder.Fmt(tag, channels, rate, bits).Chunk("data", audio);
    audiotest::WriteBytes(path, builder.Build(riffSize));
}

inline Bytes ToBytes(const std::vector<int16_t> &samples) {
    return audiotest::Pcm16(samples);
}

// Every sample of a one-channel recording twice: what the decoders make of it when forced to stereo.
inline Bytes MonoToStereo(const Bytes &mono, int bytesPerSample) {
    Bytes out;
    out.reserve(mono.size() * 2);
    for (size_t i = 0; i + size_t(bytesPerSample) <= mono.size(); i += size_t(bytesPerSample))
        for (int copy = 0; copy < 2; ++copy)
            out.insert(out.end(), mono.begin() + std::ptrdiff_t(i),
                       mono.begin() + std::ptrdiff_t(i + bytesPerSample));
    return out;
}

inline std::vector<std::string> ListFolder(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A reader over its own track list, with a private temporary folder for the decoded inputs and the
// working copy.
class ReaderFixture : public ::testing::Test {
protected:
    ReaderFixture() {
        fs::create_directory(temp);
        fs::permissions(temp, fs::perms::owner_all);
    }

    std::wstring Wide(const std::string &name) const { return folder.Wide(name); }
    std::wstring TempFolder() const { return temp.wstring(); }
    // The working copy's name as the document makes it: the source's stem with ".~.wav".
    std::wstring WorkPath(const std::string &stem) const { return (temp / (stem + ".~.wav")).wstring(); }

    // AddInputFile and CreateWorkFile, as the document opens a recording.
    void Open(const std::string &name, bool allowRepair = false) {
        ASSERT_EQ(reader.AddInputFile(Wide(name), TempFolder(), allowRepair), 1)
            << Narrow(reader.GetErrorText());
        ASSERT_EQ(reader.CreateWorkFile(WorkPath(fs::path(name).stem().string())), 1)
            << Narrow(reader.GetErrorText());
    }

    // The reader's whole audio in a mode, as bytes.
    Bytes ReadAll(int mode) {
        SampleBuffer buffer;
        const int64_t bytes = reader.GetDataEnd() - reader.GetDataStart();
        EXPECT_EQ(reader.ReadSamples(reader.GetDataStart(), bytes, buffer, mode, true), 1)
            << Narrow(reader.GetErrorText());
        const uint8_t *p = buffer.GetData();
        return Bytes(p, p + size_t(buffer.GetCount()) * size_t(buffer.GetBytesPerSample()));
    }

    // The audio bytes of the working copy as the file holds them on disk.
    Bytes WorkFileAudio() {
        Bytes file = codec_test::ReadBytes(fs::path(reader.GetWorkingPath()));
        const auto start = size_t(reader.GetDataStart());
        const auto end = std::min(file.size(), size_t(reader.GetDataEnd()));
        return Bytes(file.begin() + std::ptrdiff_t(start), file.begin() + std::ptrdiff_t(end));
    }

    codec_test::TempFolder folder;
    fs::path temp = folder / "tmp";
    RecordingPrompter prompter;
    CTrackArray tracks;
    InputFileReader reader{tracks};
};

} // namespace reader_test
