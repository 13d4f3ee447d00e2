// The data path of the input reader once the working copy exists: reading the originals, filling the
// working copy on demand, writing corrections back, the audition modes and the joins of cut blocks.
#include "audio/ExcludeBlockSamples.h"
#include "audio/InputFileReader.h"
#include "audio/RiffChunkData.h"
#include "foundation/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A buffer that already has the recording's sample size, channel count and type is left as it is;
// any other is switched to format_ before a read puts bytes into it.
void InputFileReader::PrepareBuffer(SampleBuffer &buffer) const {
    if (buffer.GetBytesPerSample() != format_.bytesPerSample || buffer.GetChannels() != format_.channels ||
        buffer.GetSampleType() != format_.formatTag)
        buffer.SetFormat(format_, 0);
}

// The end of the audio as a file offset: 1000 samples of 2 bytes from data start 44, with no
// length correction, end at 2044.
int64_t InputFileReader::GetAudioEnd() const {
    return samples_ * format_.bytesPerSample + lengthCorrection_ + dataStart_;
}

int64_t InputFileReader::GetCopiedUpTo() const {
    return filled_.FilledUpTo(dataStart_);
}

// Inputs alone do not make a merge: source_ must also be a file this program is creating, because
// ReadOriginalSamples writes to it whenever this is true.
bool InputFileReader::IsMerging() const {
    return !inputs_.empty() && source_ && source_->IsCreated();
}

// Fills the buffer piece by piece, going from one input to the next where the range crosses a
// join. The buffer's origin is the distance from the data start, which is what lets
// WriteBackSamples put the same bytes at the same place in the working copy.
int InputFileReader::ReadOriginalSamples(int64_t a, int64_t n, SampleBuffer &buffer) {
    if (a < dataStart_)
        return SetError(L"Read before header position.");
    n = std::max<int64_t>(n, 0);
    PrepareBuffer(buffer);
    buffer.Reserve(uint64_t(a - dataStart_), uint64_t(n), true);

    InputFile *input = nullptr;
    size_t index = 0;
    // The inputs come before source_ because during a merge source_ is the output being written,
    // not something to read from.
    if (!inputs_.empty()) {
        // Ends are exclusive, so an offset exactly on a join belongs to the later input: with
        // inputs [44, 1044) and [1044, 3044), a = 1044 selects the second.
        while (index < inputs_.size() && inputs_[index]->end <= a)
            ++index;
        if (index == inputs_.size())
            return SetError(L"No more input files.");
        input = inputs_[index].get();
    } else {
        input = source_.get();
        if (!input)
            return SetError(L"No more input files.");
    }

    const int bytesPerSample = std::max(format_.bytesPerSample, 1);
    uint8_t *out = buffer.GetData();
    int64_t done = 0;
    int64_t at = a;
    while (done < n) {
        if (at >= input->end) {
            ++index;
            if (inputs_.empty() || index >= inputs_.size())
                return SetError(L"Read past end of file.");
            input = inputs_[index].get();
            continue;
        }
        // A piece stops at the end of the current input. With a join at 1044, reading 100 bytes
        // from 1000 takes 44 bytes from one input and 56 from the next.
        const int64_t piece = std::min(n - done, input->end - at);
        RiffChunkData *data = input->GetWaveFile().GetDataChunk();
        if (!data->Seek(uint64_t(at - input->start)) || !data->ReadBytes(out + done, uint64_t(piece)))
            return SetError(L"%s", data->GetErrorText());
        done += piece;
        at += piece;
        // Counted after every piece, so if a later piece fails the buffer still tells how many
        // samples were read.
        const int count = static_cast<int>(done / bytesPerSample);
        buffer.SetCount(count);
        buffer.SetFileCount(count);
    }

    // While merging, every read of the originals also lays the bytes into the merged output.
    if (IsMerging() && done > 0) {
        RiffChunkData *output = source_->GetWaveFile().GetDataChunk();
        if (!output->Seek(uint64_t(a - dataStart_)) || !output->WriteBytes(out, uint64_t(done)))
            return SetError(L"%s", output->GetErrorText());
        // Recorded only after the write succeeded. CloseInputFiles discards the merged output
        // while this set has gaps, so a range must not be added before its bytes are in the file.
        mergeWritten_.Add(a, a + done);
    }
    return 1;
}

// Every buffered write to the working copy ends here. origin counts from the data start, not from
// the start of the file. Each successful route adds the range to filled_, which keeps later reads
// from fetching the originals over it.
int InputFileReader::WriteWorkBytes(uint64_t origin, const uint8_t *bytes, uint64_t count, bool throughFile) {
    const uint64_t room = dataEnd_ > dataStart_ ? uint64_t(dataEnd_ - dataStart_) : 0;
    // Compared by subtraction so that a huge count cannot wrap round: with room 1000 and origin
    // 900, a count of 200 exceeds the remaining 100 and is refused.
    if (origin > room || count > room - origin)
        return SetError(L"Attempt to write past the end of the file.");
    if (count == 0)
        return 1;
    const int64_t offset = dataStart_ + int64_t(origin);
    // A small patch from outside the map (a repaired click) goes in through the file: written through
    // the map, its page would fault to become writable, and writing the page back would then have to
    // take it from every processor's map again, each costing far more than the copy.
    constexpr uint64_t SmallPatch = 16 << 10;
    const bool outside = bytes < view_ || bytes >= view_ + dataEnd_;
    if (view_ && !throughFile && count <= SmallPatch && outside) {
        RiffChunkData *data = workFile_.GetDataChunk();
        // A failure here is not reported; control goes on to the copy through the map below.
        if (data && data->Seek(origin) && data->WriteBytes(bytes, count)) {
            ReleasePagesBehind(offset + int64_t(count));
            filled_.Add(offset, offset + int64_t(count));
            return 1;
        }
    }
    if (view_ && !throughFile) {
        // The map is indexed by file offset, header included, hence offset and not origin. The
        // copy is a memmove because the bytes may come from an overlapping part of the same map.
        uint8_t *destination = view_ + offset;
        // A buffer that refers to the mapped working copy is the working copy already.
        if (bytes != destination)
            std::memmove(destination, bytes, size_t(count));
        ReleasePagesBehind(offset + int64_t(count));
    } else {
        RiffChunkData *data = workFile_.GetDataChunk();
        if (!data || !data->Seek(origin) || !data->WriteBytes(bytes, count)) {
            if (data)
                workFile_.SetError(L"%s", data->GetErrorText());
            return data ? SetError(L"%s", data->GetErrorText()) : SetError(L"Data chunk is missing.");
        }
    }
    filled_.Add(offset, offset + int64_t(count));
    return 1;
}

// Relies on the origin the buffer got when it was read. An empty buffer skips the sample size
// check, and a negative file count is taken as zero.
int InputFileReader::WriteBackSamples(const SampleBuffer &buffer) {
    if (buffer.GetFileCount() > 0 && buffer.GetBytesPerSample() != format_.bytesPerSample)
        return SetError(L"Invalid bits per sample.");
    const uint64_t count = uint64_t(std::max(buffer.GetFileCount(), 0)) * uint64_t(format_.bytesPerSample);
    return WriteWorkBytes(buffer.GetOrigin(), buffer.GetData(), count, false);
}

int InputFileReader::WriteSamples(int64_t position, const SampleBuffer &buffer) {
    const int64_t dataOffset = PositionToOffset(position) - dataStart_;
    // Samples going back to where they were read take the ordinary route, through the map when
    // there is one. Samples going elsewhere are written through the file even when the working
    // copy is mapped.
    if (uint64_t(dataOffset) == buffer.GetOrigin())
        return WriteBackSamples(buffer);
    if (buffer.GetFileCount() > 0 && buffer.GetBytesPerSample() != format_.bytesPerSample)
        return SetError(L"Invalid bits per sample.");
    const uint64_t count = uint64_t(std::max(buffer.GetFileCount(), 0)) * uint64_t(format_.bytesPerSample);
    return WriteWorkBytes(uint64_t(dataOffset), buffer.GetData(), count, true);
}

// False is no error to the callers: they go on to copy the same range through a buffer. The bytes
// arrive unscaled, so this serves only where no channel gain has to be applied.
bool InputFileReader::CopyFromSource(int64_t a, int64_t n) {
    if (!source_ || !inputs_.empty() || n <= 0 || a < source_->start || n > source_->end - a ||
        a < dataStart_ || n > dataEnd_ - a)
        return false;
    RiffChunkData *from = source_->GetWaveFile().GetDataChunk();
    RiffChunkData *to = workFile_.GetDataChunk();
    const uint64_t at = uint64_t(a - source_->start);
    // The source's data chunk is checked as well as its start and end, so the system is not asked
    // to copy bytes beyond the chunk.
    if (!from || !to || at > from->GetSize() || uint64_t(n) > from->GetSize() - at)
        return false;
    if (!workFile_.GetFile().CopyRangeFrom(source_->GetWaveFile().GetFile(), from->GetDataOffset() + at,
                                           to->GetDataOffset() + uint64_t(a - dataStart_), uint64_t(n)))
        return false;
    filled_.Add(a, a + n);
    return true;
}

int InputFileReader::FillFromOriginals(int64_t a, int64_t n) {
    if (CopyFromSource(a, n))
        return 1;
    while (n > 0) {
        // The lower limit of one frame keeps the loop moving when the block size is still 0. With
        // blocks of 262144 bytes, a gap of 600000 is filled in steps of 262144, 262144 and 75712.
        const int64_t step = std::min(n, std::max<int64_t>(blockSize_, format_.bytesPerFrame));
        if (!ReadOriginalSamples(a, step, fillBuffer_) || !WriteBackSamples(fillBuffer_))
            return 0;
        a += step;
        n -= step;
    }
    return 1;
}

// Fills the gaps first and reads afterwards, so the result holds corrections where there are some
// and original audio elsewhere. The length is cut at the data end: with the end at 2044, asking
// for 400 bytes from 1944 gives 100.
int InputFileReader::ReadWorkSamples(int64_t a, int64_t n, SampleBuffer &buffer, bool ownCopy) {
    if (a > dataEnd_)
        return SetError(L"Attempt to read past the end of the file.");
    if (a < dataStart_)
        return SetError(L"Read before header position.");
    const int64_t len = std::max<int64_t>(std::min(dataEnd_ - a, n), 0);
    PrepareBuffer(buffer);

    // Only what was never filled comes from the originals: copied or corrected audio stays as it is.
    auto gaps = filled_.Gaps(a, a + len);
    if (gaps.size() == 1 && gaps.front().first == a && gaps.front().second == a + len) {
        // The whole range is new: copied into the mapped working copy by the system and read from
        // there, or read from the originals straight into the caller's buffer.
        if (view_ && CopyFromSource(a, len)) {
            // The list was taken before the copy, so it still names the range just filled; left as
            // it was, the loop below would copy it again.
            gaps.clear();
        } else {
            if (!ReadOriginalSamples(a, len, buffer))
                return 0;
            // The caller's buffer already holds the audio in its own storage, so writing it to the
            // working copy completes the read.
            return WriteBackSamples(buffer);
        }
    }
    // With [44, 1044) filled, a read of [844, 1244) fetches only [1044, 1244), and corrections
    // before 1044 survive.
    for (const auto &[begin, end] : gaps)
        if (!FillFromOriginals(begin, end - begin))
            return 0;

    if (view_) {
        ReleasePagesBehind(a + len);
        // Without ownCopy the buffer points into the map: it is usable only while the map exists,
        // and changing its samples would change the working copy.
        buffer.Attach(uint64_t(a - dataStart_), view_ + a, uint64_t(len), ownCopy);
        return 1;
    }
    buffer.Reserve(uint64_t(a - dataStart_), uint64_t(len), true);
    RiffChunkData *data = workFile_.GetDataChunk();
    if (len > 0 &&
        (!data->Seek(uint64_t(a - dataStart_)) || !data->ReadBytes(buffer.GetData(), uint64_t(len)))) {
        workFile_.SetError(L"%s", data->GetErrorText());
        return SetError(L"%s", data->GetErrorText());
    }
    const int count = static_cast<int>(len / std::max(format_.bytesPerSample, 1));
    buffer.SetCount(count);
    buffer.SetFileCount(count);
    return 1;
}

int InputFileReader::CopyOriginalToWork(int64_t a, int64_t n, Progress *progress) {
    const int64_t end = GetAudioEnd();
    // Starting exactly at the end is allowed and copies nothing.
    if (a > end)
        return SetError(L"Attempt to read past the end of the file.");
    const int64_t bytesPerSample = std::max(format_.bytesPerSample, 1);
    // Whole samples only, so that every step moves on.
    int64_t d = std::max<int64_t>(std::min(end - a, n), 0);
    d -= d % bytesPerSample;
    if (progress)
        progress->SetRange(a, a + d);
    const bool asTheyAre = leftGain == 1.0f && rightGain == 1.0f;
    while (d > 0) {
        const int64_t step = std::min(d, blockSize_ > 0 ? blockSize_ : d);
        int64_t got = step;
        // The copy inside the system cannot scale samples, so it is tried only when both gains are
        // exactly 1; otherwise each block is read, scaled and written back.
        if (!asTheyAre || !CopyFromSource(a, step)) {
            if (!ReadOriginalSamples(a, step, workBuffer_))
                return 0;
            workBuffer_.ApplyGain(leftGain, rightGain);
            if (!WriteBackSamples(workBuffer_))
                return 0;
            got = int64_t(workBuffer_.GetFileCount()) * bytesPerSample;
        }
        // A step that yielded nothing would leave a and d unchanged and repeat forever.
        if (got <= 0)
            return SetError(L"Read past end of file.");
        a += got;
        d -= got;
        // Blocks copied before the user stops stay in the working copy and stay recorded as
        // filled.
        if (progress && progress->SetPosition(a))
            return SetError(L"User aborted operation.");
    }
    return 1;
}

int InputFileReader::FlushWorkFile() {
    // Only the gaps are passed on, because CopyOriginalToWork replaces whatever a range held,
    // corrections included. The channel gains apply to what is filled here.
    for (const auto &[begin, end] : filled_.Gaps(dataStart_, GetAudioEnd()))
        if (!CopyOriginalToWork(begin, end - begin, nullptr))
            return 0;
    return 1;
}

int InputFileReader::ReadSamples(int64_t a, int64_t n, SampleBuffer &buffer, int mode, bool ownCopy) {
    // Every mode gives the same count for the same range: what lies beyond the audio is not read.
    if (mode != AuditionCorrected && a >= dataStart_ && a <= dataEnd_)
        n = std::min(n, dataEnd_ - a);
    switch (mode) {
    case AuditionOriginal:
        return ReadOriginalSamples(a, n, buffer);
    case AuditionCorrected:
        return ReadWorkSamples(a, n, buffer, ownCopy);
    case AuditionNoise: {
        if (!ReadOriginalSamples(a, n, buffer))
            return 0;
        buffer.ApplyGain(leftGain, rightGain);
        SampleBuffer spare;
        // The caller may have handed in workBuffer_ itself, as the original mode of ReadSamples16
        // does with its read. Reading the working copy into the same buffer would overwrite the
        // scaled originals before the subtraction, hence the spare.
        SampleBuffer &work = &buffer == &workBuffer_ ? spare : workBuffer_;
        if (!ReadWorkSamples(a, n, work, false))
            return 0;
        buffer.Subtract(work);
        return 1;
    }
    default:
        return SetError(L"Invalid audition mode.");
    }
}

int InputFileReader::ReadSamples16(int16_t *values, int64_t position, int64_t count, int mode) {
    count = std::max<int64_t>(count, 0);
    // The noise mode needs workBuffer_ for the working copy, so its result goes to secondBuffer_.
    SampleBuffer &buffer = mode == AuditionOriginal ? workBuffer_ : secondBuffer_;
    if (!ReadSamples(PositionToOffset(position), CountToBytes(count), buffer, mode, false))
        return 0;
    // Four position units make a frame and a frame gives two values: a count of 400 covers 100
    // frames and yields 200 values.
    buffer.GetSamples16(values, 0, static_cast<int>(count / 2));
    return 1;
}

int InputFileReader::ReadWorkFrames(int64_t first, int64_t last, int64_t n, SampleBuffer &buffer,
                                    bool ownCopy) {
    if (first > last)
        return SetError(L"Read beyond the end of the file.");
    const int64_t bytesPerFrame = format_.bytesPerFrame;
    // With first 900, last 1000 and n 400, only 100 frames are read; first equal to last gives an
    // empty read.
    return ReadWorkSamples(dataStart_ + first * bytesPerFrame, std::min(n, last - first) * bytesPerFrame,
                           buffer, ownCopy);
}

int InputFileReader::ReadWorkFramesPadded(int64_t first, int64_t last, int64_t n, SampleBuffer &buffer,
                                          bool ownCopy) {
    if (!ReadWorkFrames(first, last, n, buffer, ownCopy))
        return 0;
    buffer.Resize(static_cast<int>(n * format_.channels));
    return 1;
}

void InputFileReader::ApplyChannelGains16(int16_t *values, int64_t count) const {
    if (leftGain == 1.0f && rightGain == 1.0f)
        return;
    auto scale = [](int16_t value, float gain) {
        const float product = static_cast<float>(value) * gain;
        // Clamping lets a NaN through, and converting one to an integer is undefined, so it
        // becomes silence here.
        if (std::isnan(product))
            return int16_t(0);
        // Clamped before the conversion: 20000 with a gain of 2 gives 32767 instead of
        // overflowing. The fraction is dropped towards zero, so 1.5 becomes 1 and -1.5 becomes -1.
        return static_cast<int16_t>(std::clamp(static_cast<double>(product), -32768.0, 32767.0));
    };
    // Values are taken in left and right pairs; with an odd count the last value is left unscaled.
    for (int64_t i = 0; i + 1 < count; i += 2) {
        values[i] = scale(values[i], leftGain);
        values[i + 1] = scale(values[i + 1], rightGain);
    }
}

// Builds the join for one mode by mixing the audio just before the cut with the audio just after
// it. The block keeps one buffer per mode; their holder is made on the first call and used again
// by later ones.
int InputFileReader::BuildSpliceFade(ExcludeBlock &block, int mode, SampleBuffer &scratch) {
    const int64_t splice = std::max<int64_t>(block.splice, 0);
    if (!block.GetSamples())
        block.SetSamples(MakeExcludeBlockSamples(format_, static_cast<int>(splice / 2)));
    SampleBuffer &destination = block.GetSamples()->GetBuffer(mode);
    if (block.start - splice < dataStart_)
        return SetError(L"Fade position before start of file.");

    const int64_t bytes = CountToBytes(splice);
    // An own copy is essential: the fade is written into this buffer, and a reference to the map
    // would put it into the working copy itself.
    if (!ReadSamples(PositionToOffset(block.start - splice), bytes, destination, mode, true))
        return 0;
    if (!ReadSamples(PositionToOffset(block.end), bytes, scratch, mode, false))
        return 0;

    // The audio before the cut fades out while the audio after it fades in.
    const int64_t n = (splice / 4) * format_.channels;
    // A read cut short by the end of the audio is lengthened so that the loop can set all n
    // samples.
    if (destination.GetCount() < n)
        destination.Resize(static_cast<int>(n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t before = destination.GetSample(static_cast<int>(i));
        // Where the audio after the cut runs out, the fade goes to silence.
        const int64_t after = i < scratch.GetCount() ? scratch.GetSample(static_cast<int>(i)) : 0;
        // The weights are i and n - i, in 64-bit arithmetic so that the products have room. With n
        // = 4, a steady 1000 before and 200 after give 1000, 800, 600, 400. When n is 0 the loop
        // does not run, so nothing is divided by zero.
        destination.SetSample(static_cast<int>(i), (before * (n - i)) / n + (after * i) / n);
    }
    return 1;
}

int InputFileReader::PrepareSpliceFade(ExcludeBlock &block, int mode) {
    // Checked here because BuildSpliceFade picks the block's buffer by mode before ReadSamples
    // could refuse it.
    if (mode < AuditionOriginal || mode > AuditionNoise)
        return SetError(L"Invalid audition mode.");
    SampleBuffer scratch(format_, std::max(block.splice, 0) / 2);
    return BuildSpliceFade(block, mode, scratch);
}

int InputFileReader::PrepareSpliceFades(ExcludeBlock &block) {
    // One scratch buffer serves the modes in turn, since each needs the audio after the cut only
    // while its own fade is mixed. The first failure ends the loop, and fades already built stay
    // in the block.
    SampleBuffer scratch(format_, std::max(block.splice, 0) / 2);
    for (int mode = AuditionOriginal; mode <= AuditionNoise; ++mode)
        if (!BuildSpliceFade(block, mode, scratch))
            return 0;
    return 1;
}
