#pragma once
// The document's access to its audio. Opens the recording the user chose (decoding anything but a
// two-channel WAVE file into a temporary WAVE file first), creates the working copy that receives
// every correction, and reads and writes audio in the three audition modes. Several recordings can
// also be opened as one, their audio written into a new merged file while it is read.
//
// The originals are never written. The working copy starts as zeros and is filled from the originals
// on demand; once a range is filled (or written), it is never copied from the originals again except
// through CopyOriginalToWork.
//
// Addresses: file offsets are byte offsets in the working copy, whose audio spans [data start, data
// end); the originals are addressed in the same layout. Document positions count 4 per frame
// whatever the frame size: position p is frame (p - data start) / 4.
#include "audio/FilledRanges.h"
#include "audio/InputFile.h"
#include "audio/SampleBuffer.h"
#include "audio/WaveFile.h"
#include "audio/WaveFormat.h"
#include "audio/metadata/FileFilter.h"
#include "audio/metadata/Metadata.h"
#include "foundation/ErrorObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTrackArray;
class ExcludeBlock;
class Progress;

enum AuditionMode : int {
    // The originals as opened.
    AuditionOriginal = 0,
    // The working copy.
    AuditionCorrected = 1,
    // What the corrections removed: the originals scaled by the channel gains minus the working copy.
    AuditionNoise = 2,
};

class InputFileReader : public ErrorObject {
public:
    // Frames per block of bulk copying.
    static constexpr int64_t BlockFrames = 65536;

    // Empty; the metadata record belongs to the document's track list.
    explicit InputFileReader(CTrackArray &owner);
    // Closes everything; the working copy is kept (the document deletes it with Close(true)).
    ~InputFileReader();
    InputFileReader(const InputFileReader &) = delete;
    InputFileReader &operator=(const InputFileReader &) = delete;

    // Opening and closing.

    // Opens one recording (decoding it into tempFolder unless it is a two-channel WAVE file) and
    // appends it to the inputs. A WAVE file that cannot be opened is also reported in a message box.
    int AddInputFile(const std::wstring &path, const std::wstring &tempFolder, bool allowRepair,
                     Progress *progress = nullptr);
    // Creates the working copy for the opened inputs at workingPath, or, when a file of that name is
    // there already (another input of the same name, a left-over), at a numbered variant of it.
    int CreateWorkFile(const std::wstring &workingPath);
    // Closes the inputs, the source and the working copy (deleting it when asked); removes every
    // temporary file; resets the recording's facts. Always 1.
    int Close(bool deleteWorkingCopy);
    int CloseSourceFile();
    // The original path of the source file; empty when there is none.
    std::wstring GetSourcePath() const;
    // Frames, samples and block size from the source (or the inputs); returns the frames.
    int64_t ComputeTotals();
    // Data start, residue and the first track position from the working copy's data offset.
    void SetDataStart(int64_t dataOffset);
    // Moves inputs that still start at 0 into the working copy's layout.
    void OffsetInputPositions();

    // Positions.

    // data start + bytes per frame x ((max(p, data start) - data start) / 4).
    int64_t PositionToOffset(int64_t position) const;
    // A count of position units in bytes: bytes per frame x (count / 4).
    int64_t CountToBytes(int64_t count) const;

    // Reading and writing.

    // Reads n bytes of the originals at file offset a into the buffer (own storage). While merging,
    // the same bytes are written into the merged output.
    int ReadOriginalSamples(int64_t a, int64_t n, SampleBuffer &buffer);
    // Reads the working copy at file offset a, filling what is missing of the range from the originals
    // first. Without ownCopy a mapped working copy is referenced, not copied.
    int ReadWorkSamples(int64_t a, int64_t n, SampleBuffer &buffer, bool ownCopy);
    // Writes the buffer's file count samples back at its origin.
    int WriteBackSamples(const SampleBuffer &buffer);
    // Writes the buffer's file count samples at a position (its origin when that is the same place).
    int WriteSamples(int64_t position, const SampleBuffer &buffer);
    // Copies a range of the originals, with the channel gains applied, into the working copy,
    // replacing what it held.
    int CopyOriginalToWork(int64_t a, int64_t n, Progress *progress = nullptr);
    // Where a pass through the working copy is: the process lets go of its copy of the mapped pages
    // well behind it (what was written through them stays in the file). Every read and write of the
    // mapped working copy reports itself here, so that any long pass going forward (filters, levels,
    // scans, repairs, saves) keeps only a few megabytes of it; a move of more than a few megabytes
    // either way starts a new pass.
    void ReleasePagesBehind(int64_t offset);
    // Fills every part of the working copy not filled yet.
    int FlushWorkFile();
    // Reads a range in an audition mode. Modes 0 and 2 read no further than the end of the audio,
    // as mode 1 does.
    int ReadSamples(int64_t a, int64_t n, SampleBuffer &buffer, int mode, bool ownCopy);
    // count position units from a position as 16-bit values for display and playback: count / 2
    // values, zeros after the audio read.
    int ReadSamples16(int16_t *values, int64_t position, int64_t count, int mode);
    // Frames [first, min(first + n, last)) of the working copy.
    int ReadWorkFrames(int64_t first, int64_t last, int64_t n, SampleBuffer &buffer, bool ownCopy);
    // ReadWorkFrames, the buffer then padded with zeros to n frames.
    int ReadWorkFramesPadded(int64_t first, int64_t last, int64_t n, SampleBuffer &buffer, bool ownCopy);
    // Scales interleaved 16-bit stereo values by the channel gains, truncating.
    void ApplyChannelGains16(int16_t *values, int64_t count) const;

    // Cut blocks: the cross-faded joins that play in place of a cut, for the three modes or one.
    int PrepareSpliceFades(ExcludeBlock &block);
    int PrepareSpliceFade(ExcludeBlock &block, int mode);

    // Merging.

    // Opens every file as an input, end to end, and creates the merged output at outputPath; fills in
    // the length of each file in position units, resets the track list and, with makeTracks, makes one
    // track per file.
    int OpenMergeFiles(const std::wstring &outputPath, const std::wstring &tempFolder,
                       const std::vector<std::wstring> &files, std::vector<int64_t> &lengths,
                       CTrackArray &tracks, bool makeTracks, Progress *progress);
    // One length per input in position units (4 per frame).
    void GetFileLengths(std::vector<int64_t> &lengths) const;
    // Closes every input (deleting the originals when asked, no error is held and a merged output is
    // complete); with an error held, or before a merged output has received all of the inputs' audio,
    // the unfinished output is given up instead and a file it was to replace stays as it was.
    int CloseInputFiles(bool deleteOriginals);
    // Completes the merged output from the originals where it was not read yet, then closes the
    // inputs; 1 when no error is held afterwards.
    int FinishMerge(bool deleteOriginals);

    // The recording's facts.
    int64_t GetFrames() const { return frames_; }
    int64_t GetSamples() const { return samples_; }
    int64_t GetDataStart() const { return dataStart_; }
    int64_t GetResidue() const { return residue_; }
    int64_t GetDataEnd() const { return dataEnd_; }
    int64_t GetLengthCorrection() const { return lengthCorrection_; }
    int64_t GetBlockSize() const { return blockSize_; }
    int64_t GetFirstTrackPosition() const { return firstTrackPosition_; }
    // Added by the views to a scroll target before it is mapped to the file. A recording, single or
    // merged, is one timeline from the data start, so it is 0.
    int64_t GetPositionBase() const { return positionBase_; }
    // The end of the filled part of the working copy that starts at the data start.
    int64_t GetCopiedUpTo() const;
    const FilledRanges &GetFilledRanges() const { return filled_; }
    const WaveFormat &GetFormat() const { return format_; }
    int GetSourceChannels() const { return sourceChannels_; }
    int GetSourceType() const { return sourceType_; }
    const std::wstring &GetWorkingPath() const { return workingPath_; }
    Metadata &GetMetadata() { return metadata_; }
    const Metadata &GetMetadata() const { return metadata_; }
    WaveFile &GetWorkFile() { return workFile_; }
    uint8_t *GetView() const { return view_; }
    const InputFile *GetSource() const { return source_.get(); }
    const std::vector<std::unique_ptr<InputFile>> &GetInputs() const { return inputs_; }

    // Channel gains applied when originals are copied into the working copy and in the noise mode.
    float leftGain = 1.0f;
    float rightGain = 1.0f;

private:
    int ChooseTemporaryPath(const std::wstring &path, const std::wstring &folder, std::wstring &chosen);
    int OpenInputWave(const std::wstring &path, const std::wstring &wavePath, bool temporary);
    void PrepareBuffer(SampleBuffer &buffer) const;
    // Fills [a, a + n) of the working copy from the originals as they are, block by block.
    int FillFromOriginals(int64_t a, int64_t n);
    // Fills [a, a + n) of the working copy from the one source file inside the system: the bytes never
    // pass through this process, and the map takes no page faults writing them. False (nothing
    // recorded as filled) where that does not apply: several inputs, a range outside the source's
    // audio, a system that cannot copy between the two files.
    bool CopyFromSource(int64_t a, int64_t n);
    int WriteWorkBytes(uint64_t origin, const uint8_t *bytes, uint64_t count, bool throughFile);
    int BuildSpliceFade(ExcludeBlock &block, int mode, SampleBuffer &scratch);
    // Reads the originals where the merged output has not received them yet.
    int CompleteMergedOutput();
    bool IsMerging() const;
    int64_t GetAudioEnd() const;

    int64_t blockSize_ = 0;
    SampleBuffer workBuffer_;
    SampleBuffer secondBuffer_;
    // For filling parts of a range, apart from the buffers the callers may hand in.
    SampleBuffer fillBuffer_;
    std::wstring workingPath_;
    int64_t frames_ = 0;
    int64_t samples_ = 0;
    int64_t dataStart_ = 0;
    int64_t residue_ = 0;
    int64_t dataEnd_ = 0;
    int64_t lengthCorrection_ = 0;
    int64_t nextStart_ = 0;
    FilledRanges filled_;
    // What the merged output has received, in the working copy's layout.
    FilledRanges mergeWritten_;
    WaveFile workFile_;
    // Set only for a working copy this reader created, so that nothing else is ever deleted.
    bool workCreated_ = false;
    uint8_t *view_ = nullptr;
    // Where the pages of the current pass were let go up to, where their writing was started up to,
    // and where the pass was last.
    int64_t releasedUpTo_ = 0;
    int64_t writingUpTo_ = 0;
    int64_t passAt_ = 0;
    std::unique_ptr<InputFile> source_;
    std::vector<std::unique_ptr<InputFile>> inputs_;
    WaveFormat format_;
    int sourceChannels_ = 0;
    int sourceType_ = 1239;
    int64_t firstTrackPosition_ = 0;
    int64_t positionBase_ = 0;
    Metadata metadata_;
};

// The filter of the dialogs that open recordings (sorted, "All Compatible Files" for every kind).
const FileFilter &GetInputFileFilter();

// path with "-n" put before its extension (before ".~.wav" for a working copy): "a.tmp" gives
// "a-2.tmp", "a.~.wav" gives "a-2.~.wav".
std::wstring MakeNumberedPath(const std::wstring &path, int n);
