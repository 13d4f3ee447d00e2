// Saving a side resampled whole: its tracks written back to back, resampled at once, then cut apart.
#include "document/TrackSaver.h"
#include "document/TrackSaverShared.h"

#include "audio/InputFileReader.h"
#include "audio/codecs/AudioEncoder.h"
#include "document/CutList.h"
#include "records/CTrackArray.h"

#include "audio/ExcludeBlockSamples.h"
#include "audio/RiffChunkData.h"
#include "audio/WaveFile.h"
#include "audio/codecs/AudioEncoderFactory.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "dsp/SampleRateConverter.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "foundation/ProgressShare.h"
#include "foundation/Prompt.h"
#include "platform/AtomicFile.h"
#include "platform/OwnedFiles.h"
#include "settings/GlobalOptions.h"
#include "settings/OutputOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;
using namespace saving;

// The three vectors run in parallel and must hold at least one track, since paths.front() is read.
// The outcome is left in saveOk_ and saveCancelled_; the latter must be false on entry, or the
// shaping loop returns at its first track. Work goes through two temporary files: the joined side
// at the source's rate, then its resampled copy, from which the outputs are cut.
void TrackSaver::WriteResampledSide(const std::vector<int> &tracks, const std::vector<int> &numbers,
                                    const std::vector<std::wstring> &paths, const OutputOptions &output,
                                    Progress *progress) {
    const WaveFormat &format = c_.reader.GetFormat();
    const int channels = std::max<int>(format.channels, 1);
    const int outChannels = c_.sourceChannels() == 1 ? 1 : channels;
    const size_t count = tracks.size();
    const bool external = output.External.Enabled != 0;
    Metadata &album = c_.reader.GetMetadata();
    // Every output folder is made before any audio is processed, so one that cannot be made ends
    // the save early. MakeOutputFolder has already shown the message.
    for (const std::wstring &path : paths) {
        if (!MakeOutputFolder(path)) {
            saveOk_ = false;
            return;
        }
    }

    // The side at the source's rate: every track with its silences, fades and level, back to back.
    std::vector<TrackShape> shapes;
    std::vector<int64_t> frames;
    int64_t total = 0;
    // The bar counts each pass over the side by the tracks' lengths.
    int64_t at = 0, sideLength = 0;
    for (size_t i = 0; i < count; ++i) {
        // Only the outer ends of the side count as unjoined. With three tracks the flags are
        // false/true, true/true and true/false.
        shapes.push_back(
            ShapeTrack(tracks[i], i > 0, i + 1 < count, output, GetPathFileName(paths[i]), progress, at));
        if (saveCancelled_)
            return;
        sideLength += TrackLength(tracks[i]);
        // Lengths are in position units, four to a frame: a track of 400000 with a lead of 8000
        // and no tail gives 408000 / 4 = 102000 frames.
        frames.push_back((TrackLength(tracks[i]) + shapes[i].lead + shapes[i].tail) / 4);
        total += frames.back();
    }
    // The side and its resampled copy live in a fresh folder of ours (beside the first output where that
    // folder is ours alone), so no name of the user's can be taken over or removed with them.
    const fs::path firstFolder = ToFileSystemPath(paths.front()).parent_path();
    // Declared before the encoders and the converted file, so on an early return those are
    // destroyed first and the folder is removed last. A bare file name has an empty parent path,
    // hence the ".".
    ScratchFolder scratch(FromFileSystemPath(firstFolder.empty() ? fs::path(".") : firstFolder), progress);
    if (!scratch.IsMade()) {
        scratch.ReportNotMade(paths.front());
        saveOk_ = false;
        return;
    }
    const std::wstring side = scratch.Claim(L"side.wav");
    const std::wstring resampled =
        scratch.Claim(GetPathFileName(SampleRateConverter::GetDestinationPath(side)));
    // The converter's intermediate name is claimed too, though nothing here opens it, so that it
    // is released along with the folder.
    scratch.Claim(GetPathFileName(SampleRateConverter::GetIntermediatePath(side)));
    std::wstring error;
    std::unique_ptr<AudioEncoder> encoder =
        CreateEncoder(static_cast<int>(OutputFileType::Wave), false, 0, 0, 1, output, error);
    if (!encoder) {
        Report(progress, error);
        saveOk_ = false;
        return;
    }
    saveOk_ = encoder->Open(side, total, format.sampleRate, format.bitsPerSample, format.formatTag,
                            outChannels, 0) != 0;
    if (!saveOk_) {
        Report(progress, encoder->GetErrorText());
        return;
    }
    const std::unique_ptr<ProgressShare> write = NextPass(progress, at, sideLength);
    // The pass takes sideLength on the bar, but its positions also run through the silences, so
    // its own range is the whole side in position units.
    if (write)
        write->SetRange(0, 4 * total);
    int64_t base = 0;
    for (size_t i = 0; i < count && saveOk_; ++i) {
        if (progress) {
            progress->SetCurrentTask(static_cast<int>(i));
            progress->SetDetailText(L"Saving File " + GetPathFileName(paths[i]));
        }
        // A cancel may leave saveOk_ true, so saveCancelled_ is tested separately after the loop,
        // before Finish could complete a partial side.
        if (!WriteTrackAudio(*encoder, c_.tracks[tracks[i]], shapes[i], base, write.get()))
            break;
        base += 4 * frames[i];
    }
    if (saveCancelled_) {
        encoder->SetUserCancelled();
        encoder.reset();
        saveOk_ = false;
        return;
    }
    if (saveOk_ && !encoder->Finish(progress)) {
        Report(progress, encoder->GetErrorText());
        saveOk_ = false;
    }
    encoder.reset();
    if (!saveOk_) {
        return;
    }

    // Resampled once across the joins.
    if (progress) {
        progress->SetTitle(L"Resampling...");
        for (const std::wstring &path : paths)
            progress->ReportInfo(L"\tRe-Sampling: %s\r\n", path);
    }
    {
        // False covers both an error and a stop by the user; the pass tells which, and it must be
        // asked before it goes out of scope.
        const std::unique_ptr<ProgressShare> pass = NextPass(progress, at, sideLength);
        if (!ResampleFile(side, output.Resample, pass.get())) {
            saveOk_ = false;
            saveCancelled_ = Stopped(pass);
            return;
        }
    }

    // Cut at the joins moved by the side's ratio; the last track takes the converter's end.
    WaveFile converted;
    if (!converted.Open(resampled, false) || !converted.Validate() || !converted.GetDataChunk()) {
        Report(progress, converted.GetErrorText());
        saveOk_ = false;
        return;
    }
    const WaveFormat &to = converted.GetFormat();
    RiffChunkData &data = *converted.GetDataChunk();
    // The divisor is kept at 1 or more, so a frame size of zero cannot divide by zero.
    const int64_t outTotal = int64_t(data.GetSize() / uint64_t(std::max<int>(to.bytesPerFrame, 1)));
    const int64_t s = format.sampleRate, d = to.sampleRate;
    int64_t joinIn = 0, outStart = 0;
    SampleBuffer buffer;
    const std::unique_ptr<ProgressShare> cut = NextPass(progress, at, sideLength);
    if (cut)
        cut->SetRange(0, outTotal);
    for (size_t i = 0; i < count && saveOk_; ++i) {
        joinIn += frames[i];
        // Joins are rounded to the nearest output frame from the running total, so rounding errors
        // do not add up from track to track. From 44100 to 48000, a join at frame 100000 gives
        // (4800000000 + 22050) / 44100 = 108844. The product needs 64 bits, and the cap keeps a
        // join inside what the converter delivered.
        const int64_t outEnd = i + 1 == count ? outTotal : std::min(outTotal, (joinIn * d + s / 2) / s);
        const int tagNumber = numbers[i] == 0 ? album.startTrack : numbers[i];
        std::unique_ptr<AudioEncoder> out =
            CreateEncoder(output.FileType, external, tracks[i], tagNumber, 1, output, error);
        if (!out) {
            Report(progress, error);
            saveOk_ = false;
            break;
        }
        if (progress) {
            progress->SetCurrentTask(static_cast<int>(i));
            progress->SetDetailText(L"Saving File " + GetPathFileName(paths[i]));
        }
        // The output is opened with the converted file's format, not the source's.
        if (!out->Open(paths[i], outEnd - outStart, to.sampleRate, to.bitsPerSample, to.formatTag,
                       to.channels, 0)) {
            Report(progress, out->GetErrorText());
            saveOk_ = false;
            break;
        }
        for (int64_t f = outStart; f < outEnd && saveOk_;) {
            if (cut && cut->SetPosition(f)) {
                out->SetUserCancelled();
                saveCancelled_ = true;
                saveOk_ = false;
                break;
            }
            const int n = static_cast<int>(std::min<int64_t>(outEnd - f, kChunk / 4));
            // Offsets and counts are in samples, not frames: in stereo, frame 65536 starts at
            // sample 131072. Reading nothing counts as a failure.
            if (data.ReadSamplesAt(f * to.channels, n * to.channels, buffer) == 0) {
                Report(progress, data.GetErrorText());
                saveOk_ = false;
            } else if (!out->WriteInterleaved(buffer.GetData(), n, to.channels)) {
                Report(progress, out->GetErrorText());
                saveOk_ = false;
            }
            f += n;
        }
        // A copy of an external program's file to another drive holds the bar where the cutting is.
        const std::unique_ptr<ProgressShare> finish =
            cut ? std::make_unique<ProgressShare>(*cut, cut->GetShown(), cut->GetShown()) : nullptr;
        // Finish can also fail because the user stopped it, which is recorded as a cancel and not
        // reported as an error.
        if (saveOk_ && !out->Finish(finish.get())) {
            saveCancelled_ = Stopped(finish);
            if (!saveCancelled_)
                Report(progress, out->GetErrorText());
            saveOk_ = false;
        }
        // Each track starts exactly where the previous one ended, so no frame is lost or repeated
        // at a join.
        outStart = outEnd;
    }
    // Removed here and not left to the destructor, so that a folder that stays behind makes the
    // save count as failed. It is reported only when nothing else went wrong.
    if (!scratch.Remove(saveOk_))
        saveOk_ = false;
}
