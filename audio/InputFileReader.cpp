#include "audio/InputFileReader.h"

#include "audio/RiffChunkData.h"
#include "audio/codecs/AudioDecoderFactory.h"
#include "audio/codecs/AudioEncoderWave.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "platform/File.h"
#include "platform/OwnedFiles.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Enough numbered variants for any number of inputs of one name and left-overs of earlier runs.
constexpr int kMaxNameVariants = 1000;

// Writes a decoded input only as a new file of its own (created with O_EXCL|O_NOFOLLOW): when the name
// was taken after it was chosen, the decoding fails instead of replacing what is there.
// It carries no tags: the input's own tags are read from the input, not from this copy.
class TemporaryWaveEncoder : public AudioEncoderWave {
public:
    TemporaryWaveEncoder() : AudioEncoderWave(nullptr, nullptr, 1) {
        SetFileMode(File::Mode::CreateNew);
        // A source cut off is as long as the audio it gave.
        SetEndAtWrittenAudio(true);
    }

    int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate, int bitsPerSample,
             int formatTag, int channels, int trackIndex) override {
        if (!AudioEncoderWave::Open(path, totalFrames, sampleRate, bitsPerSample, formatTag, channels,
                                    trackIndex))
            return SetError(L"Failed to create file %s.", path);
        // Claimed as it was made (File::Mode::CreateNew).
        ownFile_ = true;
        return 1;
    }
    bool IsOwnFile() const { return ownFile_; }

private:
    bool ownFile_ = false;
};

} // namespace

std::wstring MakeNumberedPath(const std::wstring &path, int n) {
    size_t nameStart = path.rfind(L'/');
    nameStart = nameStart == std::wstring::npos ? 0 : nameStart + 1;
    std::wstring suffix = std::to_wstring(n);
    size_t at = std::wstring::npos;
    static const std::wstring workSuffix = L".~.wav";
    if (path.size() >= nameStart + workSuffix.size() + 1 &&
        path.compare(path.size() - workSuffix.size(), workSuffix.size(), workSuffix) == 0)
        at = path.size() - workSuffix.size();
    else if (size_t dot = path.rfind(L'.'); dot != std::wstring::npos && dot > nameStart)
        at = dot;
    if (at == std::wstring::npos)
        return path + L"-" + suffix;
    return path.substr(0, at) + L"-" + suffix + path.substr(at);
}

const FileFilter &GetInputFileFilter() {
    static const FileFilter filter = BuildFileFilter({{L"Ape Files", L"*.ape"},
                                                      {L"Flac Files", L"*.flac"},
                                                      {L"Mp3 Files", L"*.mp3"},
                                                      {L"Wave Files ", L"*.wav"},
                                                      {L"Quorvane Session Files", L"*.ses;*.bak"},
                                                      {L"All Compatible Files", L""}},
                                                     true);
    return filter;
}

InputFileReader::InputFileReader(CTrackArray &owner) : metadata_(owner) {}

InputFileReader::~InputFileReader() {
    Close(false);
}

int InputFileReader::ChooseTemporaryPath(const std::wstring &path, const std::wstring &folder,
                                         std::wstring &chosen) {
    const std::wstring base = JoinPath(folder, GetPathTitle(path) + L".tmp");
    // Another input of the same name, or a left-over of an earlier run (a link included), moves us on
    // to a numbered name; nothing that is there is ever opened.
    for (int n = 0; n < kMaxNameVariants; ++n) {
        std::wstring candidate = n == 0 ? base : MakeNumberedPath(base, n);
        struct stat st;
        if (::lstat(ToNativePath(candidate).c_str(), &st) != 0) {
            if (errno != ENOENT)
                return SetError(L"Failed to create file %s.", candidate);
            chosen = candidate;
            return 1;
        }
    }
    return SetError(L"Failed to create file %s.", base);
}

int InputFileReader::AddInputFile(const std::wstring &path, const std::wstring &tempFolder, bool allowRepair,
                                  Progress *progress) {
    const bool first = inputs_.empty() && !source_;
    if (first)
        ClearError();

    std::unique_ptr<AudioDecoder> decoder = CreateAudioDecoder(path);
    if (!decoder->Open(path, allowRepair))
        return SetError(L"%s", decoder->GetErrorText());
    if (!decoder->GetWarningText().empty())
        SetWarning(L"%s", decoder->GetWarningText());

    std::wstring wavePath = path;
    bool temporary = false;
    if (decoder->GetFileType() != AudioFileWave || decoder->GetFormat().channels != 2) {
        if (!ChooseTemporaryPath(path, tempFolder, wavePath))
            return 0;
        temporary = true;
        int decoded;
        std::wstring failure;
        {
            TemporaryWaveEncoder encoder;
            int task = progress ? progress->InsertTask(L"Decode file", true) : -1;
            decoded = decoder->Decode(wavePath, encoder, progress, true);
            if (!decoded)
                failure = decoder->GetErrorText();
            else if (!encoder.IsFinished() && !encoder.Finish(nullptr)) {
                decoded = 0;
                failure = encoder.GetErrorText();
            }
            if (progress)
                progress->RemoveTask(task);
            // A failed encoder removes the file it made; a file it did not make is not ours to touch.
            if (!decoded && encoder.IsOwnFile() && File::Exists(wavePath))
                File::Remove(wavePath);
        }
        if (!decoded)
            return SetError(L"%s", failure);
        // A file read only in part (cut off) says so once it is open.
        if (!decoder->GetWarningText().empty())
            SetWarning(L"%s", decoder->GetWarningText());
    }

    // The FLAC decoder knows the format only after decoding.
    if (first) {
        sourceChannels_ = decoder->GetFormat().channels;
        sourceType_ = decoder->GetFileType();
    }
    decoder->ReadMetadata(metadata_);
    decoder.reset();

    if (!OpenInputWave(path, wavePath, temporary)) {
        ShowMessageBox(Format(L"Failed to open %s.", wavePath));
        return 0;
    }
    return 1;
}

int InputFileReader::OpenInputWave(const std::wstring &path, const std::wstring &wavePath, bool temporary) {
    auto input = std::make_unique<InputFile>();
    // A temporary file that is not taken up is removed with the input object.
    if (!input->Open(path, wavePath, nextStart_, temporary))
        return SetErrorFrom(*input);
    if (!input->GetWarningText().empty())
        SetWarning(L"%s", input->GetWarningText());

    const WaveFormat &format = input->GetFormat();
    if (inputs_.empty()) {
        format_ = format;
    } else {
        if (format.sampleRate != format_.sampleRate)
            return SetError(L"Mismatched sample rate.");
        if (format.bitsPerSample != format_.bitsPerSample)
            return SetError(L"Mismatched bits per sample.");
        if (format.channels != format_.channels)
            return SetError(L"Mismatched channels.");
    }
    nextStart_ = input->end;
    inputs_.push_back(std::move(input));
    return 1;
}

int64_t InputFileReader::ComputeTotals() {
    const int64_t bytesPerFrame = format_.bytesPerFrame;
    frames_ = 0;
    if (bytesPerFrame > 0) {
        if (source_) {
            frames_ = (source_->end - source_->start) / bytesPerFrame;
        } else {
            for (const auto &input : inputs_)
                frames_ += (input->end - input->start) / bytesPerFrame;
        }
    }
    samples_ = frames_ * format_.channels;
    blockSize_ = bytesPerFrame * BlockFrames;
    return frames_;
}

void InputFileReader::SetDataStart(int64_t dataOffset) {
    dataStart_ = dataOffset;
    residue_ = dataOffset % 4;
    // Two CD sectors of 16-bit stereo after the data start, on the sector grid, back on the frame grid.
    const int64_t bytesPerFrame = std::max(format_.bytesPerFrame, 1);
    firstTrackPosition_ = residue_ + ((4704 / bytesPerFrame) * 4 + dataOffset) / 2352 * 2352;
}

void InputFileReader::OffsetInputPositions() {
    if (inputs_.empty() || inputs_.front()->start != 0)
        return;
    for (auto &input : inputs_) {
        input->start += dataStart_;
        input->end += dataStart_;
    }
}

int InputFileReader::CreateWorkFile(const std::wstring &workingPath) {
    workingPath_ = workingPath;
    ComputeTotals();
    if (format_.bytesPerFrame <= 0 || (inputs_.empty() && !source_))
        return SetError(L"No more input files.");

    // A working copy of the same name may exist: another recording of that name open elsewhere, or a
    // left-over of a run that ended without cleaning up. Neither is touched; the copy takes a
    // numbered name instead.
    bool created = false;
    for (int n = 0; n < kMaxNameVariants && !created; ++n) {
        std::wstring candidate = n == 0 ? workingPath : MakeNumberedPath(workingPath, n);
        if (workFile_.Create(candidate, frames_, format_.sampleRate, format_.bitsPerSample, format_.formatTag,
                             format_.channels, {}, File::Mode::CreateNew)) {
            // Claimed as it was made (File::Mode::CreateNew), so that no kill leaves it for good.
            workingPath_ = candidate;
            created = true;
        } else if (workFile_.GetFile().GetErrno() != EEXIST) {
            return SetErrorFrom(workFile_);
        }
    }
    if (!created)
        return SetErrorFrom(workFile_);
    workCreated_ = true;

    RiffChunkData *data = workFile_.GetDataChunk();
    if (!data->WriteBytes(nullptr, 0))
        return SetErrorFrom(*data);
    SetDataStart(static_cast<int64_t>(data->GetDataOffset()));
    const int64_t declared = static_cast<int64_t>(data->GetSize());
    dataEnd_ = dataStart_ + declared;
    lengthCorrection_ += samples_ * format_.bytesPerSample - declared;
    filled_.Clear();
    OffsetInputPositions();

    if (inputs_.size() == 1) {
        // A normal open: the one input is the source. The output of a one-file merge would never be
        // filled, so it is given up rather than left behind as a file of silence.
        if (source_)
            source_->Discard();
        source_ = std::move(inputs_.front());
        inputs_.clear();
        mergeWritten_.Clear();
    }

    view_ = workFile_.MapView();
    metadata_.SetMono(format_.channels == 1);
    return 1;
}

int InputFileReader::CloseSourceFile() {
    if (source_) {
        source_->Close(false);
        source_.reset();
    }
    return 1;
}

std::wstring InputFileReader::GetSourcePath() const {
    return source_ ? source_->GetOriginalPath() : std::wstring();
}

int InputFileReader::Close(bool deleteWorkingCopy) {
    CloseInputFiles(false);
    CloseSourceFile();

    view_ = nullptr;
    releasedUpTo_ = 0;
    writingUpTo_ = 0;
    passAt_ = 0;
    workFile_.Close();
    if (deleteWorkingCopy && workCreated_) {
        if (File::Exists(workingPath_))
            File::Remove(workingPath_);
        workCreated_ = false;
    } else if (workCreated_) {
        platform::OwnedFiles::Release(ToNativePath(workingPath_));
    }

    samples_ = 0;
    dataStart_ = 0;
    dataEnd_ = 0;
    lengthCorrection_ = 0;
    residue_ = 0;
    frames_ = 0;
    sourceChannels_ = 0;
    leftGain = 1.0f;
    rightGain = 1.0f;
    filled_.Clear();
    mergeWritten_.Clear();
    metadata_.Clear();
    return 1;
}

int64_t InputFileReader::PositionToOffset(int64_t position) const {
    return dataStart_ + int64_t(format_.bytesPerFrame) * ((std::max(position, dataStart_) - dataStart_) / 4);
}

int64_t InputFileReader::CountToBytes(int64_t count) const {
    return int64_t(format_.bytesPerFrame) * (count / 4);
}

void InputFileReader::ReleasePagesBehind(int64_t offset) {
    // Bytes let go at a time, kept behind the pass for the reads that look back, and the largest move
    // that still counts as the same pass going on.
    constexpr int64_t Step = 4 << 20;
    constexpr int64_t KeepBehind = 1 << 20;
    constexpr int64_t Jump = 8 << 20;
    if (!view_)
        return;
    const int64_t behind = offset - KeepBehind;
    if (offset < passAt_ - Jump || offset > passAt_ + Jump) {
        // Somewhere else: a new pass (or a single read) starts here; what lies behind it is not its own.
        releasedUpTo_ = writingUpTo_ = std::max<int64_t>(behind, 0);
    } else if (behind - writingUpTo_ >= Step) {
        // The pages of one step are written while the pass goes on, and let go a step later, when
        // writing them no longer holds the pass up.
        workFile_.StartViewWriteBack(uint64_t(writingUpTo_), uint64_t(behind - writingUpTo_));
        if (writingUpTo_ > releasedUpTo_)
            workFile_.ReleaseView(uint64_t(releasedUpTo_), uint64_t(writingUpTo_ - releasedUpTo_));
        releasedUpTo_ = writingUpTo_;
        writingUpTo_ = behind;
    }
    passAt_ = offset;
}
