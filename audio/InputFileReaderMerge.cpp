// Opening several recordings as one: the inputs lie end to end, and a new WAVE file (the merged
// output) receives their audio as it is read.
#include "audio/InputFileReader.h"
#include "audio/RiffChunkData.h"
#include "foundation/Progress.h"
#include "records/CTrackArray.h"

#include <algorithm>

int InputFileReader::OpenMergeFiles(const std::wstring &outputPath, const std::wstring &tempFolder,
                                    const std::vector<std::wstring> &files, std::vector<int64_t> &lengths,
                                    CTrackArray &tracks, bool makeTracks, Progress *progress) {
    ClearError();
    // A previous source is let go without being finished.
    source_.reset();
    mergeWritten_.Clear();

    if (progress) {
        int first = progress->AddTask(L"Processing merge files.", true);
        progress->AddTask(L"Merging", true);
        progress->SetCurrentTask(first);
        progress->SetRange(0, static_cast<int64_t>(files.size()));
    }
    if (files.empty())
        return SetError(L"No more input files.");
    for (size_t i = 0; i < files.size(); ++i) {
        if (progress && progress->SetPosition(static_cast<int64_t>(i)))
            return SetError(L"User aborted operation.");
        if (!AddInputFile(files[i], tempFolder, false, progress))
            return SetError(L"Failed to open merge file %s. %s", files[i], GetErrorText());
    }

    if (progress)
        progress->NextTask();
    GetFileLengths(lengths);
    const int64_t frames = ComputeTotals();

    auto output = std::make_unique<InputFile>();
    if (!output->Create(outputPath, outputPath, frames, format_, 0, false)) {
        SetErrorFrom(*output);
        output->Discard();
        return 0;
    }
    source_ = std::move(output);

    SetDataStart(static_cast<int64_t>(source_->GetWaveFile().GetDataChunk()->GetDataOffset()));
    source_->start += dataStart_;
    source_->end += dataStart_;
    OffsetInputPositions();

    // Positions run 4 per frame whatever the channel count, so a second holds 4 x rate of them. The
    // list spans the merged data itself: anchored anywhere else, every boundary would land that far
    // from its join.
    tracks.Reset(dataStart_, dataStart_ + frames * 4, int64_t(4) * format_.sampleRate, metadata_, true);
    if (makeTracks) {
        // One track per file and no other: the list keeps only its whole-side entry first.
        tracks.ResetToOneTrack();
        tracks.Truncate(1);
        tracks.SetStatus(TrackListOnePerInputFile);
        const int64_t bytesPerFrame = format_.bytesPerFrame;
        for (size_t i = 0; i < inputs_.size(); ++i) {
            const int64_t f = (inputs_[i]->start - dataStart_) / bytesPerFrame;
            const int64_t g = (inputs_[i]->end - dataStart_) / bytesPerFrame;
            const int64_t join = dataStart_ + 4 * f;
            const int64_t next = dataStart_ + 4 * g;
            // Each boundary lies at its join, as the cue markers of a plain merge do; only the side's
            // own ends keep the list's limits.
            tracks.AddUntitledTrack(i > 0 ? join : tracks.SnapStart(join),
                                    i + 1 < inputs_.size() ? next : tracks.SnapEnd(next));
        }
    }

    metadata_.defaultTrack.title.clear();
    metadata_.startTrack = 1;
    metadata_.SetMono(format_.channels == 1);
    return 1;
}

void InputFileReader::GetFileLengths(std::vector<int64_t> &lengths) const {
    lengths.clear();
    const int64_t bytesPerFrame = std::max(format_.bytesPerFrame, 1);
    for (const auto &input : inputs_)
        lengths.push_back((input->end - input->start) / bytesPerFrame * 4);
}

int InputFileReader::CompleteMergedOutput() {
    if (!IsMerging())
        return 1;
    for (const auto &[begin, end] : mergeWritten_.Gaps(source_->start, source_->end)) {
        for (int64_t at = begin; at < end;) {
            const int64_t step = std::min(end - at, std::max<int64_t>(blockSize_, format_.bytesPerFrame));
            if (!ReadOriginalSamples(at, step, fillBuffer_))
                return 0;
            at += step;
        }
    }
    return 1;
}

int InputFileReader::CloseInputFiles(bool deleteOriginals) {
    const bool merging = IsMerging();
    // Decided once: an error in closing one input must not let the others be deleted while the merged
    // output is kept, nor the other way round.
    const bool failed = GetErrorFlag() != 0;
    // A merged output that has not received all of the inputs' audio (a scan that stopped early) is
    // never kept: closing it would put a file of silence in place of whatever was at the path.
    const bool incomplete = merging && !mergeWritten_.Gaps(source_->start, source_->end).empty();
    const bool deleteThem = deleteOriginals && !failed && !incomplete;
    for (auto &input : inputs_)
        if (!input->Close(deleteThem))
            SetErrorFrom(*input);
    inputs_.clear();
    if ((failed || incomplete) && merging) {
        source_->Discard();
        source_.reset();
    }
    nextStart_ = 0;
    mergeWritten_.Clear();
    return GetErrorFlag() ? 0 : 1;
}

int InputFileReader::FinishMerge(bool deleteOriginals) {
    // The originals may go only when the merged output holds all of their audio.
    if (!GetErrorFlag())
        CompleteMergedOutput();
    CloseInputFiles(deleteOriginals);
    return GetErrorFlag() ? 0 : 1;
}
