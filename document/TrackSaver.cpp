// Saving tracks: see TrackSaver.h.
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
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;
using namespace saving;

namespace {

constexpr int64_t kSector = 2352;
// Fade gains are recomputed every this many frames.
constexpr int kGainFrames = 20;

// A sample in 16-bit terms.
int To16(int value, int bits) {
    const int64_t v = std::abs(static_cast<int64_t>(value));
    switch (bits) {
    case 8:
        return static_cast<int>(v << 8);
    case 16:
        return static_cast<int>(v);
    case 24:
        return static_cast<int>(v >> 8);
    default:
        return static_cast<int>(v >> 16);
    }
}

// Moves a finished file to its final name with its data on disk first.
void MoveIntoPlace(const std::wstring &from, const std::wstring &to, Progress *progress,
                   std::error_code &ec) {
    ec.clear();
    // The scratch folder may lie on another drive than the output: then the file is copied.
    if (!platform::MoveDurablyAt(AT_FDCWD, ToNativePath(from), ToFileSystemPath(to), progress))
        ec = std::error_code(errno, std::generic_category());
}

// Whether a resampled track reaches its output by a copy from the scratch folder's drive.
bool IsCopied(const OutputOptions &output, const ScratchFolder &scratch) {
    return output.FileType == static_cast<int>(OutputFileType::Wave) && output.External.Enabled == 0 &&
           scratch.IsElsewhere();
}

bool SamePath(const std::wstring &a, const std::wstring &b) {
    std::error_code ec;
    if (fs::equivalent(ToFileSystemPath(a), ToFileSystemPath(b), ec))
        return true;
    return fs::weakly_canonical(ToFileSystemPath(a), ec) == fs::weakly_canonical(ToFileSystemPath(b), ec);
}

// The path stays inside the folder once "..", links and the like are resolved.
bool IsInsideFolder(const std::wstring &path, const std::wstring &folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(ToFileSystemPath(path), ec);
    const fs::path f = fs::weakly_canonical(ToFileSystemPath(folder), ec);
    if (ec || f.empty())
        return false;
    const fs::path relative = p.lexically_relative(f);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool IsOwnerWritable(const std::wstring &path) {
    std::error_code ec;
    const fs::perms perms = fs::status(ToFileSystemPath(path), ec).permissions();
    return !ec && (perms & fs::perms::owner_write) != fs::perms::none;
}

void RemoveQuietly(const std::wstring &path) {
    std::error_code ec;
    fs::remove(ToFileSystemPath(path), ec);
}

std::wstring Widen(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

// A file reserved to replace the input that will not: removed, and no longer ours.
void DropReservedFile(const std::wstring &path) {
    RemoveQuietly(path);
    platform::OwnedFiles::Release(ToNativePath(path));
}

// A failed file operation, said where the save reports its errors (its message held to 256 characters).
void ReportFileException(const std::error_code &error, Progress *progress) {
    Report(progress, Widen(error.message()).substr(0, 256));
}

} // namespace

bool TrackSaver::WalkSplicedAudio(int64_t from, int64_t to, bool ownCopy,
                                  const std::function<bool(SampleBuffer &, int, int, int64_t)> &fn) {
    const int channels = std::max<int>(c_.reader.GetFormat().channels, 1);
    SampleBuffer straight(c_.reader.GetFormat());
    SampleBuffer scratch(c_.reader.GetFormat());
    int64_t s = from;
    while (s < to) {
        const int64_t p = c_.cuts.SplicedToFilePosition(s);
        int64_t n = std::min(to - s, kChunk);
        // The next cut ends the straight part at its join, or the piece lies inside that join.
        ExcludeBlock *join = nullptr;
        if (const int next = c_.cuts.FindNextCut(p); next >= 0) {
            ExcludeBlock &block = c_.cuts.BlocksForChange().GetAt(next);
            if (p >= block.start - block.splice)
                join = &block;
            else
                n = std::min(n, block.start - block.splice - p);
        }
        if (join) {
            // A piece may start inside a join: it takes the join from that offset on.
            n = std::min(n, join->start - p);
            if (!join->GetSamples() && !c_.reader.PrepareSpliceFades(*join))
                return false;
            SampleBuffer &samples = join->GetSamples()->GetBuffer(AuditionCorrected);
            const int first = static_cast<int>((p - (join->start - join->splice)) / 4 * channels);
            const int count =
                std::max(0, std::min(static_cast<int>(n / 4 * channels), samples.GetCount() - first));
            if (ownCopy) {
                scratch.Resize(0);
                samples.CopySamplesTo(scratch, first, count, 0);
                scratch.SetCount(count);
                if (count > 0 && !fn(scratch, 0, count, s))
                    return false;
            } else if (count > 0 && !fn(samples, first, count, s)) {
                return false;
            }
        } else {
            if (!c_.reader.ReadWorkSamples(c_.reader.PositionToOffset(p), c_.reader.CountToBytes(n), straight,
                                           ownCopy))
                return false;
            if (straight.GetCount() > 0 && !fn(straight, 0, straight.GetCount(), s))
                return false;
        }
        s += std::max<int64_t>(n, 4);
    }
    return true;
}

int TrackSaver::FindTrackPeak(int track, Progress *progress) {
    const Track &t = c_.tracks[track];
    if (t.end <= t.start)
        return -1;
    const int bits = c_.reader.GetFormat().bitsPerSample;
    int peak = 0;
    if (progress)
        progress->SetRange(t.start, t.end);
    const bool done =
        WalkSplicedAudio(t.start, t.end, false, [&](SampleBuffer &b, int first, int count, int64_t s) {
            for (int i = first; i < first + count; ++i)
                peak = std::max(peak, To16(b.GetSample(i), bits));
            return !(progress && progress->SetPosition(s));
        });
    return done ? peak : -1;
}

std::unique_ptr<AudioEncoder> TrackSaver::CreateEncoder(int fileType, bool external, int track, int number,
                                                        int setSize, const OutputOptions &output,
                                                        std::wstring &error) {
    return CreateAudioEncoder(fileType, external, output, &c_.reader.GetMetadata(), &c_.tracks[track], number,
                              setSize, error);
}

bool TrackSaver::IsExternalEncoderAvailable(const OutputOptions &output) {
    return output.External.Encoder.IsUsable();
}

int TrackSaver::ResampleFile(const std::wstring &path, const ResampleOptions &settings, Progress *progress) {
    SampleRateConverter converter;
    if (!converter.ConvertFile(path, settings.Rate, settings.Bits, settings.Dither, settings.PDF, 0, false,
                               settings.TwoPass, progress)) {
        // A stop the user asked for is no failure to tell them about.
        if (!(progress && progress->IsCancelled()))
            ShowMessageBox(converter.GetErrorText(), MB_OK | MB_ICONERROR);
        return 0;
    }
    return 1;
}

int TrackSaver::SavePasses(const OutputOptions &output, bool resample, bool side) {
    int passes = output.Normalise ? 2 : 1;
    // An external program's run on a track written as it is, with the copy of its file to another
    // drive, is a pass of its own.
    if (output.External.Enabled && !resample && !side)
        ++passes;
    if (resample) {
        ++passes;
        if (side || output.FileType != static_cast<int>(OutputFileType::Wave) || output.External.Enabled)
            ++passes;
    }
    return passes;
}

bool TrackSaver::IsResampled(const OutputOptions &output) const {
    const WaveFormat &format = c_.reader.GetFormat();
    return output.Resample.IsRequired(static_cast<int>(format.sampleRate), format.bitsPerSample);
}

int64_t TrackSaver::TrackLength(int track) const {
    const Track &t = c_.tracks[track];
    return std::max<int64_t>(t.end - t.start, 0);
}

TrackSaver::TrackShape TrackSaver::ShapeTrack(int track, bool joinedBefore, bool joinedAfter,
                                              const OutputOptions &output, const std::wstring &name,
                                              Progress *progress, int64_t &at) {
    const Track &t = c_.tracks[track];
    TrackShape shape;
    shape.lead = joinedBefore ? 0 : t.silenceIn / kSector * kSector;
    shape.tail = joinedAfter ? 0 : t.silenceOut / kSector * kSector;
    shape.fadeIn = joinedBefore ? 0 : t.fadeIn + kSector;
    shape.fadeOut = joinedAfter ? 0 : t.fadeOut + kSector;

    // The level factor; an empty or silent track keeps its level.
    const double level = output.Normalise || output.Scale ? output.Gain : 0;
    if (output.Normalise) {
        if (progress)
            progress->SetDetailText(L"Normalising File " + name);
        const std::unique_ptr<ProgressShare> pass = NextPass(progress, at, TrackLength(track));
        const int peak = FindTrackPeak(track, pass.get());
        if (Stopped(pass))
            saveCancelled_ = true;
        if (peak > 0)
            shape.factor = std::pow(10.0, level / 20) * 32767 / peak;
    } else if (output.Scale) {
        if (progress)
            progress->SetDetailText(L"Scaling File " + name);
        shape.factor = std::pow(10.0, level / 20);
    }
    if (progress && progress->IsCancelled())
        saveCancelled_ = true;
    return shape;
}

bool TrackSaver::WriteTrackAudio(AudioEncoder &encoder, const Track &t, const TrackShape &shape, int64_t base,
                                 Progress *progress) {
    const WaveFormat &format = c_.reader.GetFormat();
    const int channels = std::max<int>(format.channels, 1);
    const int64_t length = std::max<int64_t>(t.end - t.start, 0);
    const int64_t fadeIn = shape.fadeIn, fadeOut = shape.fadeOut;
    const double factor = shape.factor;
    const bool levelChange = factor != 1;

    const auto writeSilence = [&](int64_t positions) {
        std::vector<uint8_t> zeros(static_cast<size_t>(kSector / 4 * format.bytesPerFrame), 0);
        for (int64_t done = 0; saveOk_ && done < positions; done += kSector) {
            const int64_t frames = std::min(kSector, positions - done) / 4;
            if (!encoder.WriteInterleaved(zeros.data(), frames, channels)) {
                Report(progress, encoder.GetErrorText());
                saveOk_ = false;
            }
        }
    };
    writeSilence(shape.lead);

    const bool linear = c_.fadeLinear();
    const auto gainAt = [&](int64_t rel) {
        double g = 1;
        if (fadeIn > 0 && rel < fadeIn) {
            const double d = double(fadeIn - rel) / double(fadeIn);
            g = linear ? 1 - d : std::pow(0.001, d);
        }
        const int64_t fadeOutStart = length - fadeOut;
        if (fadeOut > 0 && rel > fadeOutStart) {
            const double d = double(rel - fadeOutStart) / double(fadeOut);
            g = linear ? 1 - d : std::pow(0.001, d);
        }
        return std::max(g, 0.0);
    };

    const bool mayFade = fadeIn > 0 || fadeOut > 0;
    if (saveOk_) {
        const bool walked = WalkSplicedAudio(
            t.start, t.end, mayFade || levelChange, [&](SampleBuffer &b, int first, int count, int64_t s) {
                const int64_t frames = count / channels;
                const int64_t rel = s - t.start;
                const bool touched =
                    levelChange || (mayFade && (rel < fadeIn || rel + frames * 4 > length - fadeOut));
                if (touched) {
                    double g = 1;
                    for (int64_t f = 0; f < frames; ++f) {
                        // The gain steps on a grid counted from the track start, so the
                        // pieces the audio comes in do not change it.
                        const int64_t frame = rel / 4 + f;
                        if (f == 0 || frame % kGainFrames == 0)
                            g = gainAt(frame / kGainFrames * kGainFrames * 4);
                        if (g >= 1 && !levelChange)
                            continue;
                        const double scale = g * factor;
                        for (int c = 0; c < channels; ++c) {
                            const int i = first + static_cast<int>(f * channels + c);
                            b.SetSample(i, std::llround(b.GetSample(i) * scale));
                        }
                    }
                }
                const uint8_t *bytes =
                    b.GetData() + static_cast<size_t>(first) * size_t(b.GetBytesPerSample());
                if (!encoder.WriteInterleaved(bytes, frames, channels)) {
                    Report(progress, encoder.GetErrorText());
                    saveOk_ = false;
                    return false;
                }
                if (progress && progress->SetPosition(base + rel)) {
                    saveCancelled_ = true;
                    return false;
                }
                return true;
            });
        // A stop the writer asked for is already in saveOk_ or saveCancelled_; anything else is audio
        // that could not be read, and a track cut short there is no saved track.
        if (!walked && saveOk_ && !saveCancelled_) {
            Report(progress, c_.reader.GetErrorText());
            // Held by the encoder too, so that the part it wrote goes with it.
            encoder.SetErrorFrom(c_.reader);
            saveOk_ = false;
        }
    }
    if (saveCancelled_)
        return false;
    writeSilence(shape.tail);
    return saveOk_;
}

int TrackSaver::WriteTrack(int track, int number, const std::wstring &path, bool joinedBefore,
                           bool joinedAfter, const OutputOptions &output, Progress *progress) {
    const int64_t work = TrackLength(track) * SavePasses(output, IsResampled(output), false);
    if (progress)
        progress->SetRange(0, work);
    const int made = WriteTrackFrom(track, number, path, joinedBefore, joinedAfter, output, progress, 0);
    // The end is always shown, however the passes' last positions fell between refreshes.
    if (progress && saveOk_ && !saveCancelled_)
        (void)progress->SetPosition(work);
    return made;
}

int TrackSaver::WriteTrackFrom(int track, int number, const std::wstring &path, bool joinedBefore,
                               bool joinedAfter, const OutputOptions &output, Progress *progress,
                               int64_t at) {
    saveOk_ = false;
    // A cancel belongs to the save it ended: the batch's next file saves again.
    saveCancelled_ = false;
    const std::wstring name = GetPathFileName(path);
    const TrackShape shape = ShapeTrack(track, joinedBefore, joinedAfter, output, name, progress, at);
    if (saveCancelled_)
        return 1;
    if (progress)
        progress->SetDetailText(L"Saving File " + name);

    if (!MakeOutputFolder(path))
        return 0;
    return EncodeTrack(track, number, path, shape, output, progress, at);
}

int TrackSaver::EncodeTrack(int track, int number, const std::wstring &path, const TrackShape &shape,
                            const OutputOptions &output, Progress *progress, int64_t at) {
    const Track &t = c_.tracks[track];
    const WaveFormat &format = c_.reader.GetFormat();
    const int channels = std::max<int>(format.channels, 1);
    const int64_t length = TrackLength(track);
    std::error_code ec;

    const bool resample = IsResampled(output);
    const bool external = output.External.Enabled != 0;
    // The re-sampling files live in a fresh folder of ours (beside the output where that folder is ours
    // alone), so no name of the user's can be taken over or removed with them.
    std::optional<ScratchFolder> scratch;
    std::wstring intermediate;
    if (resample) {
        const fs::path folder = ToFileSystemPath(path).parent_path();
        scratch.emplace(FromFileSystemPath(folder.empty() ? fs::path(".") : folder), progress);
        if (!scratch->IsMade()) {
            scratch->ReportNotMade(path);
            return 1;
        }
        intermediate = scratch->Claim(L"track.wav");
        scratch->Claim(GetPathFileName(SampleRateConverter::GetDestinationPath(intermediate)));
        scratch->Claim(GetPathFileName(SampleRateConverter::GetIntermediatePath(intermediate)));
    }
    const std::wstring target = resample ? intermediate : path;
    const int fileType = resample ? static_cast<int>(OutputFileType::Wave) : output.FileType;
    std::wstring error;
    // Track number 0 stands for the album's start track.
    const int tagNumber = number == 0 ? c_.reader.GetMetadata().startTrack : number;
    std::unique_ptr<AudioEncoder> encoder =
        CreateEncoder(fileType, external && !resample, track, tagNumber, 1, output, error);
    if (!encoder) {
        Report(progress, error);
        return 1;
    }
    const int outChannels = c_.sourceChannels() == 1 ? 1 : channels;
    saveOk_ = encoder->Open(target, (length + shape.lead + shape.tail) / 4, format.sampleRate,
                            format.bitsPerSample, format.formatTag, outChannels, 0) != 0;
    if (!saveOk_) {
        Report(progress, encoder->GetErrorText());
        return 1;
    }

    {
        const std::unique_ptr<ProgressShare> pass = NextPass(progress, at, length);
        if (pass)
            pass->SetRange(0, length);
        // Its failure or cancel is in saveOk_ and saveCancelled_, read next.
        (void)WriteTrackAudio(*encoder, t, shape, 0, pass.get());
        // The end of the track is always shown: a track written within one refresh interval would
        // otherwise leave its share of the bar empty.
        if (saveOk_ && !saveCancelled_ && pass && pass->SetPosition(length))
            saveCancelled_ = true;
    }
    if (saveCancelled_) {
        encoder->SetUserCancelled();
        encoder.reset();
        saveOk_ = false;
        return 1;
    }
    // The program's run shows on its own pass; the copy of its file to another drive moves it.
    const std::unique_ptr<ProgressShare> finish =
        external && !resample ? NextPass(progress, at, length) : nullptr;
    if (finish)
        finish->SetRange(0, length);
    if (saveOk_ && !encoder->Finish(finish ? finish.get() : progress)) {
        saveCancelled_ = Stopped(finish);
        if (!saveCancelled_)
            Report(progress, encoder->GetErrorText());
        saveOk_ = false;
    }
    encoder.reset();

    if (resample) {
        if (saveOk_) {
            if (progress) {
                progress->SetTitle(L"Resampling...");
                progress->ReportInfo(L"\tRe-Sampling: %s\r\n", path);
            }
            // A copy to the output's drive shows on the second half of the resampling's share of the bar.
            const int64_t resampling = IsCopied(output, *scratch) ? length - length / 2 : length;
            const std::unique_ptr<ProgressShare> pass = NextPass(progress, at, resampling);
            if (!ResampleFile(intermediate, output.Resample, pass.get())) {
                saveOk_ = false;
                saveCancelled_ = Stopped(pass);
            } else {
                fs::rename(ToFileSystemPath(SampleRateConverter::GetDestinationPath(intermediate)),
                           ToFileSystemPath(intermediate), ec);
                if (ec) {
                    ReportFileException(ec, progress);
                    saveOk_ = false;
                }
            }
        }
        if (saveOk_) {
            if (output.FileType != static_cast<int>(OutputFileType::Wave) || external) {
                std::unique_ptr<AudioEncoder> second =
                    CreateEncoder(output.FileType, external, track, tagNumber, 1, output, error);
                const std::unique_ptr<ProgressShare> pass = NextPass(progress, at, length);
                if (!second) {
                    Report(progress, error);
                    saveOk_ = false;
                } else if (!second->EncodeWaveFile(intermediate, path, pass.get(), false)) {
                    saveCancelled_ = Stopped(pass);
                    if (!saveCancelled_)
                        Report(progress, second->GetErrorText());
                    saveOk_ = false;
                }
            } else {
                const std::unique_ptr<ProgressShare> copy =
                    IsCopied(output, *scratch) ? NextPass(progress, at, length / 2) : nullptr;
                MoveIntoPlace(intermediate, path, copy.get(), ec);
                saveCancelled_ = ec == std::errc::operation_canceled;
                if (ec && !saveCancelled_)
                    ReportFileException(ec, progress);
                saveOk_ = !ec;
            }
        }
        if (!scratch->Remove(saveOk_))
            saveOk_ = false;
    }
    return 1;
}

int TrackSaver::SaveTracks(bool closeAfter) {
    DocumentViews *views = c_.views();
    DocumentPrompts *prompts = c_.prompts();
    if (views)
        views->StopPlayback();
    c_.updateTrackTexts();
    SaveTracksRequest request;
    if (!prompts || !prompts->RunSaveTracksDialog(request))
        return 2;
    const OutputOptions &output = request.output;
    const size_t count = std::min({request.tracks.size(), request.numbers.size(), request.paths.size()});

    // The session first; the tracks decide afterwards whether the work counts as saved.
    c_.saveSessionFirst();

    // Every output checked before anything is written.
    bool inputError = false, writeError = false, folderError = false, anyExists = false;
    std::wstring list;
    std::error_code ec;
    for (size_t i = 0; i < count; ++i) {
        const std::wstring &path = request.paths[i];
        if (!IsInsideFolder(path, request.folder))
            folderError = true;
        if (SamePath(path, c_.sourcePath()) && !closeAfter)
            inputError = true;
        // A folder of that name cannot be overwritten: it is refused before any question.
        if (fs::is_directory(ToFileSystemPath(path), ec)) {
            ShowMessageBox(L"The operation cannot be completed.\nA folder has the name of an output file:\n" +
                               path,
                           MB_OK | MB_ICONERROR);
            return 0;
        }
        const bool exists = fs::exists(ToFileSystemPath(path), ec);
        list += (exists ? L"* " : L"   ") + path + L"\n";
        anyExists |= exists;
        if (exists && !IsOwnerWritable(path))
            writeError = true;
    }
    if (inputError || writeError || folderError) {
        ShowMessageBox(
            inputError ? L"The operation cannot be completed.\nThe input file must not be overwritten."
            : folderError
                ? L"The operation cannot be completed.\nA file name leads outside the output folder."
                : L"The operation cannot be completed.\nA file cannot be written to.\nThis may be because it "
                  L"is read only.",
            MB_OK | MB_ICONERROR);
        return 0;
    }
    if (anyExists && !prompts->ConfirmOverwrite(list))
        return 2;

    int64_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const Track &t = c_.tracks[request.tracks[i]];
        bytes += c_.reader.CountToBytes(std::max<int64_t>(t.end - t.start, 0));
    }
    if (!c_.checkFreeSpace(request.folder.empty()
                               ? FromFileSystemPath(ToFileSystemPath(request.paths.front()).parent_path())
                               : request.folder,
                           bytes))
        return 0;

    std::unique_ptr<Progress> progress =
        c_.views() ? c_.views()->CreateProgressDialog(L"Saving tracks") : nullptr;
    saveCancelled_ = false;
    saveOk_ = true;
    // The temporary outputs this run finished, to be swapped over the input after closing.
    std::vector<std::wstring> finishedTilde;
    std::vector<std::wstring> paths;
    std::vector<bool> overInput;
    for (size_t i = 0; i < count; ++i) {
        std::wstring path = request.paths[i];
        overInput.push_back(SamePath(path, c_.sourcePath()));
        if (overInput.back()) {
            // A file of ours, made afresh (a user's own "~~~" file is left alone), until it replaces
            // the input after closing; a crash before that leaves it for the next start to remove.
            path = platform::ReserveTildePath(path);
            if (path.empty()) {
                ShowMessageBox(L"Failed to create a file beside " + request.paths[i] + L".",
                               MB_OK | MB_ICONERROR);
                for (size_t j = 0; j < paths.size(); ++j)
                    if (overInput[j])
                        DropReservedFile(paths[j]);
                return 0;
            }
        }
        paths.push_back(path);
    }
    // Resampled track by track, every join of a gapless side would gain frames and the filter's edges.
    const bool resample = IsResampled(output);
    const bool asOneSide = c_.gapless() && count > 1 && resample;
    // One bar for the whole save, over every pass of every track, and a task per track, so that the
    // list shows which tracks are done and which one is being written.
    const int passes = SavePasses(output, resample, asOneSide);
    int64_t work = 0;
    for (size_t i = 0; i < count; ++i)
        work += TrackLength(request.tracks[i]) * passes;
    if (progress) {
        for (size_t i = 0; i < count; ++i)
            progress->AddTaskFormat(L"Saving track %d", request.numbers[i]);
        progress->SetRange(0, work);
    }
    if (asOneSide) {
        WriteResampledSide(std::vector<int>(request.tracks.begin(), request.tracks.begin() + long(count)),
                           std::vector<int>(request.numbers.begin(), request.numbers.begin() + long(count)),
                           paths, output, progress.get());
        for (size_t i = 0; i < count && saveOk_ && !saveCancelled_; ++i)
            if (overInput[i])
                finishedTilde.push_back(paths[i]);
    }
    int64_t at = 0;
    for (size_t i = 0; !asOneSide && i < count && saveOk_; ++i) {
        if (progress)
            progress->SetCurrentTask(static_cast<int>(i));
        const bool joinedBefore = c_.gapless() && i > 0;
        const bool joinedAfter = c_.gapless() && i + 1 < count;
        // An output folder that cannot be made leaves saveOk_ cleared, which ends the loop.
        (void)WriteTrackFrom(request.tracks[i], request.numbers[i], paths[i], joinedBefore, joinedAfter,
                             output, progress.get(), at);
        at += TrackLength(request.tracks[i]) * passes;
        if (saveCancelled_)
            break;
        // The bar stands at the track's end when the next track's task is shown, however its last
        // positions fell between refreshes.
        if (progress)
            (void)progress->SetPosition(at);
        if (saveOk_ && overInput[i])
            finishedTilde.push_back(paths[i]);
    }
    // The end is always shown, however the passes' last positions fell between refreshes.
    if (progress && saveOk_ && !saveCancelled_)
        (void)progress->SetPosition(work);
    progress.reset();
    const bool complete = saveOk_ && !saveCancelled_;
    if (DocumentViews *after = c_.views())
        after->Notify(change::ViewsUpdate{});
    if (!complete) {
        // Nothing replaces the input: the files reserved for that go.
        for (size_t i = 0; i < count; ++i)
            if (overInput[i])
                DropReservedFile(paths[i]);
        return saveCancelled_ ? 2 : 0;
    }
    c_.setModified(false);
    if (DocumentViews *after = c_.views())
        after->Notify(change::StatusText{change::StatusKind::Message, L"Ready"});

    if (closeAfter) {
        const std::wstring source = c_.sourcePath();
        c_.closeDocument();
        for (const std::wstring &tilde : finishedTilde) {
            // rename replaces the input in one step: there is never a moment without either file.
            MoveIntoPlace(tilde, source, nullptr, ec);
            platform::OwnedFiles::Release(ToNativePath(tilde));
            if (ec)
                ReportFileException(ec, nullptr);
        }
    }
    return 1;
}
