// Saving tracks: one output file per track along the spliced timeline, with silences, fades, level
// change and resampling, through the encoder of the output settings; and the save flow around it.
#include "document/CPellar3Doc.h"

#include "audio/ExcludeBlockSamples.h"
#include "audio/codecs/AudioEncoderFactory.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "dsp/SampleRateConverter.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "platform/OwnedFiles.h"
#include "settings/GlobalOptions.h"
#include "settings/OutputOptions.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Samples move in pieces of at most this many position units (65536 frames).
constexpr int64_t kChunk = 0x40000;
// In position units, four to a frame, so one piece is 588 frames. Silences are cut down to whole
// multiples of it.
constexpr int64_t kSector = 2352;
// Fade gains are recomputed every this many frames.
constexpr int kGainFrames = 20;

// A sample in 16-bit terms.
int To16(int value, int bits) {
    // Widened before abs, because the lowest int has no positive counterpart in 32 bits. A 24-bit
    // 8388607 becomes 32767 and an 8-bit 127 becomes 32512, so peaks of all depths compare on one
    // scale.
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

bool SamePath(const std::wstring &a, const std::wstring &b) {
    std::error_code ec;
    if (fs::equivalent(ToFileSystemPath(a), ToFileSystemPath(b), ec))
        return true;
    // An output that does not exist yet cannot be matched by equivalent, so the resolved paths are
    // compared instead.
    return fs::weakly_canonical(ToFileSystemPath(a), ec) == fs::weakly_canonical(ToFileSystemPath(b), ec);
}

// The path stays inside the folder once "..", links and the like are resolved.
bool IsInsideFolder(const std::wstring &path, const std::wstring &folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(ToFileSystemPath(path), ec);
    const fs::path f = fs::weakly_canonical(ToFileSystemPath(folder), ec);
    if (ec || f.empty())
        return false;
    // With the folder "out", the path "out/a/b.wav" gives "a/b.wav" and passes, "other/b.wav"
    // gives "../other/b.wav" and fails, and the folder itself gives "." and fails. The result is
    // empty when no relative path exists, as between two drives.
    const fs::path relative = p.lexically_relative(f);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// A status that cannot be read counts as not writable, so SaveTracks refuses the file before
// anything is written.
bool IsOwnerWritable(const std::wstring &path) {
    std::error_code ec;
    const fs::perms perms = fs::status(ToFileSystemPath(path), ec).permissions();
    return !ec && (perms & fs::perms::owner_write) != fs::perms::none;
}

// A missing file is no error here, which lets WriteTrack clean up names that may already have been
// renamed away.
void RemoveQuietly(const std::wstring &path) {
    std::error_code ec;
    fs::remove(ToFileSystemPath(path), ec);
}

std::wstring Widen(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

void Report(Progress *progress, const std::wstring &text) {
    // The text is passed as an argument of %s, so a percent sign in a file name is not read as a
    // format code.
    if (progress)
        progress->ReportError(L"%s", text);
    else
        ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

} // namespace

// Hands the audio between two spliced positions to fn in order, as a buffer, the index of its
// first sample, the sample count and the spliced position. Each piece is either a plain stretch
// read from the recording or part of the join before a cut. The result is false when a read fails
// or fn returns false. A caller that changes the samples must ask for ownCopy.
bool CPellar3Doc::WalkSplicedAudio(int64_t from, int64_t to, bool ownCopy,
                                   const std::function<bool(SampleBuffer &, int, int, int64_t)> &fn) {
    const int channels = std::max<int>(reader_.GetFormat().channels, 1);
    SampleBuffer straight(reader_.GetFormat());
    SampleBuffer scratch(reader_.GetFormat());
    int64_t s = from;
    while (s < to) {
        // The file position is worked out afresh for each piece, which is how the walk jumps over
        // a cut once its join has been played.
        const int64_t p = SplicedToFilePosition(s);
        int64_t n = std::min(to - s, kChunk);
        ExcludeBlock *join = nullptr;
        for (ExcludeBlock &block : excludeBlocks_) {
            if (p >= block.start - block.splice && p < block.start) {
                join = &block;
                break;
            }
            // A plain piece ends where the next join begins. With a block start of 100000, a
            // splice of 8000 and p at 90000, n shrinks to 2000 and the next round starts inside
            // the join at 92000. Stopping at the first block ahead relies on the blocks being in
            // ascending order.
            if (block.start - block.splice > p) {
                n = std::min(n, block.start - block.splice - p);
                break;
            }
        }
        if (join) {
            // A piece may start inside a join: it takes the join from that offset on.
            n = std::min(n, join->start - p);
            // A join without samples is prepared on first use and then kept with its block for
            // later walks.
            if (!join->GetSamples() && !reader_.PrepareSpliceFades(*join))
                return false;
            SampleBuffer &samples = join->GetSamples()->GetBuffer(AuditionCorrected);
            // Position units become frames and then samples: 4000 units into a stereo join is
            // frame 1000, sample 2000.
            const int first = static_cast<int>((p - (join->start - join->splice)) / 4 * channels);
            // The count is held to what the join really contains. If nothing is left, fn is not
            // called but the walk still moves on.
            const int count =
                std::max(0, std::min(static_cast<int>(n / 4 * channels), samples.GetCount() - first));
            // The join's buffer stays with its block. Fading or scaling it in place would change
            // the join for later listening and apply the gain again at the next save, so the
            // caller gets a scratch copy.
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
            if (!reader_.ReadWorkSamples(reader_.PositionToOffset(p), reader_.CountToBytes(n), straight,
                                         ownCopy))
                return false;
            if (straight.GetCount() > 0 && !fn(straight, 0, straight.GetCount(), s))
                return false;
        }
        // Moves on by at least one frame, so a remainder of fewer than 4 units cannot keep the
        // loop running forever.
        s += std::max<int64_t>(n, 4);
    }
    return true;
}

// Gives the highest absolute sample in 16-bit terms, or -1 for an empty track, a failed read or a
// cancelled walk. WriteTrack uses only a peak above zero, so silence and -1 both leave the level
// as it is.
int CPellar3Doc::FindTrackPeak(int track, Progress *progress) {
    const Track &t = tracks_[track];
    if (t.end <= t.start)
        return -1;
    const int bits = reader_.GetFormat().bitsPerSample;
    int peak = 0;
    if (progress)
        progress->SetRange(t.start, t.end);
    const bool done =
        WalkSplicedAudio(t.start, t.end, false, [&](SampleBuffer &b, int first, int count, int64_t s) {
            for (int i = first; i < first + count; ++i)
                peak = std::max(peak, To16(b.GetSample(i), bits));
            // SetPosition returns true when the user has cancelled, which ends the walk. The -1
            // that results does not say why, so WriteTrack asks IsCancelled itself.
            return !(progress && progress->SetPosition(s));
        });
    return done ? peak : -1;
}

// Writes one track in a fixed order: level factor, encoder, leading silence, audio with fades,
// trailing silence, then resampling and a second encoding where needed. It returns 0 only when the
// output folder cannot be made and 1 otherwise, even after an error or a cancel. The outcome is in
// saveOk_ and saveCancelled_, which SaveTracks reads after each call.
int CPellar3Doc::WriteTrack(int track, int number, const std::wstring &path, bool joinedBefore,
                            bool joinedAfter, const OutputOptions &output, Progress *progress) {
    // Starts as false, so each early return below counts as a failure. Only a successful Open sets
    // it to true.
    saveOk_ = false;
    const Track &t = tracks_[track];
    const WaveFormat &format = reader_.GetFormat();
    const int channels = std::max<int>(format.channels, 1);
    const std::wstring name = GetPathFileName(path);

    // A silence of 5000 units becomes 4704, two whole pieces. Each fade gets one piece more than
    // the track asks for, so even a fade of 0 runs over 588 frames. A joined side has neither
    // silence nor fade, so the audio runs straight on into the neighbouring file.
    const int64_t lead = joinedBefore ? 0 : t.silenceIn / kSector * kSector;
    const int64_t tail = joinedAfter ? 0 : t.silenceOut / kSector * kSector;
    const int64_t fadeIn = joinedBefore ? 0 : t.fadeIn + kSector;
    const int64_t fadeOut = joinedAfter ? 0 : t.fadeOut + kSector;
    const int64_t length = std::max<int64_t>(t.end - t.start, 0);

    // The level factor; an empty or silent track keeps its level.
    double factor = 1;
    const double level = output.Normalise || output.Scale ? output.Gain : 0;
    if (output.Normalise) {
        if (progress)
            progress->SetDetailText(L"Normalising File " + name);
        const int peak = FindTrackPeak(track, progress);
        // The gain in decibels is taken relative to full scale. With a gain of 0 and a peak of
        // 8192 the factor is 32767 / 8192, just under 4.
        if (peak > 0)
            factor = std::pow(10.0, level / 20) * 32767 / peak;
    } else if (output.Scale) {
        if (progress)
            progress->SetDetailText(L"Scaling File " + name);
        // Without a peak to relate to, the gain acts on the samples directly: -20 gives a factor
        // of 0.1.
        factor = std::pow(10.0, level / 20);
    }
    // A cancel during the peak search is caught here, before an encoder or an output file exists.
    if (progress && progress->IsCancelled()) {
        saveCancelled_ = true;
        return 1;
    }
    const bool levelChange = factor != 1;
    if (progress) {
        progress->SetDetailText(L"Saving File " + name);
        progress->SetRange(0, length);
    }

    std::error_code ec;
    const fs::path folder = ToFileSystemPath(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec)) {
            ShowMessageBox(L"Failed to create output folder.", MB_OK | MB_ICONERROR);
            return 0;
        }
    }

    // With resampling, the track is first written as a wave file at the recording's own rate,
    // under the final name plus ".wav". That file is converted and only then encoded or renamed to
    // the final name, so an external encoder is left for the last step.
    const bool resample =
        output.Resample.IsRequired(static_cast<int>(format.sampleRate), format.bitsPerSample);
    const bool external = output.External.Enabled != 0;
    const std::wstring intermediate = path + L".wav";
    const std::wstring target = resample ? intermediate : path;
    const int fileType = resample ? static_cast<int>(OutputFileType::Wave) : output.FileType;
    std::wstring error;
    // Track number 0 stands for the album's start track.
    const int tagNumber = number == 0 ? reader_.GetMetadata().startTrack : number;
    std::unique_ptr<AudioEncoder> encoder = CreateAudioEncoder(
        fileType, external && !resample, output, &reader_.GetMetadata(), &t, tagNumber, 1, error);
    if (!encoder) {
        Report(progress, error);
        return 1;
    }
    // A one-channel recording is opened as mono, although each write still passes the channel
    // count of the working buffers.
    const int outChannels = sourceChannels_ == 1 ? 1 : channels;
    saveOk_ = encoder->Open(target, (length + lead + tail) / 4, format.sampleRate, format.bitsPerSample,
                            format.formatTag, outChannels, 0) != 0;
    if (!saveOk_) {
        Report(progress, encoder->GetErrorText());
        return 1;
    }

    // Writes zeros piece by piece and stops at the first error. It does nothing once saveOk_ is
    // false, so the call for the trailing silence needs no test of its own.
    const auto writeSilence = [&](int64_t positions) {
        std::vector<uint8_t> zeros(static_cast<size_t>(kSector / 4 * format.bytesPerFrame), 0);
        for (int64_t done = 0; saveOk_ && done < positions; done += kSector) {
            const int64_t frames = std::min(kSector, positions - done) / 4;
            if (!encoder->WriteInterleaved(zeros.data(), frames, channels)) {
                Report(progress, encoder->GetErrorText());
                saveOk_ = false;
            }
        }
    };
    writeSilence(lead);

    const bool linear = fadeLinear_;
    // Takes the distance from the track start in position units and returns a gain between 0 and
    // 1. Halfway through a fade the linear form gives 0.5 and the other 0.001 to the power 0.5,
    // about 0.032. Where both fades overlap in a short track, the fade-out value replaces the
    // fade-in value.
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
        WalkSplicedAudio(
            t.start, t.end, mayFade || levelChange, [&](SampleBuffer &b, int first, int count, int64_t s) {
                const int64_t frames = count / channels;
                const int64_t rel = s - t.start;
                // A piece that meets no fade and needs no level change skips the sample loop and
                // goes to the encoder as it was read.
                const bool touched =
                    levelChange || (mayFade && (rel < fadeIn || rel + frames * 4 > length - fadeOut));
                if (touched) {
                    double g = 1;
                    for (int64_t f = 0; f < frames; ++f) {
                        // The gain steps on a grid counted from the track start, so the
                        // pieces the audio comes in do not change it.
                        const int64_t frame = rel / 4 + f;
                        // A piece starting at frame 47 takes the gain of frame 40, at position
                        // 160, just as that frame would in the middle of a longer piece.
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
                // The first sample need not be at the start of the buffer, since a join handed out
                // without a copy can begin partway in.
                const uint8_t *bytes =
                    b.GetData() + static_cast<size_t>(first) * size_t(b.GetBytesPerSample());
                if (!encoder->WriteInterleaved(bytes, frames, channels)) {
                    Report(progress, encoder->GetErrorText());
                    saveOk_ = false;
                    return false;
                }
                if (progress && progress->SetPosition(rel)) {
                    saveCancelled_ = true;
                    return false;
                }
                return true;
            });
    }
    // The end of the track is always shown: a track written within one refresh interval would
    // otherwise leave the bar empty.
    if (saveOk_ && !saveCancelled_ && progress && progress->SetPosition(length))
        saveCancelled_ = true;
    if (saveCancelled_) {
        // The encoder learns of the cancel before it is destroyed, and it is destroyed before the
        // intermediate file, which it may have been writing, is removed.
        encoder->SetUserCancelled();
        encoder.reset();
        saveOk_ = false;
        RemoveQuietly(intermediate);
        return 1;
    }
    writeSilence(tail);
    if (saveOk_ && !encoder->Finish(progress)) {
        Report(progress, encoder->GetErrorText());
        saveOk_ = false;
    }
    // The encoder must be gone before the converter opens the file it wrote.
    encoder.reset();

    if (resample) {
        if (saveOk_) {
            if (progress)
                progress->ShowInfo(L"\tRe-Sampling: " + path + L"\r\n");
            SampleRateConverter converter;
            if (!converter.ConvertFile(intermediate, output.Resample.Rate, output.Resample.Bits,
                                       output.Resample.Dither, output.Resample.PDF, 0, false,
                                       output.Resample.TwoPass, progress)) {
                ShowMessageBox(converter.GetErrorText(), MB_OK | MB_ICONERROR);
                saveOk_ = false;
            } else {
                // The converted file takes over the intermediate name, so the next step reads the
                // same path and the unconverted audio is gone.
                fs::rename(ToFileSystemPath(SampleRateConverter::GetDestinationPath(intermediate)),
                           ToFileSystemPath(intermediate), ec);
                if (ec) {
                    Report(progress, Widen(ec.message()));
                    saveOk_ = false;
                }
            }
        }
        if (saveOk_) {
            // A plain wave output is already complete at this point and only needs its final name.
            // Other types, and any external encoder, get the intermediate file as input.
            if (output.FileType != static_cast<int>(OutputFileType::Wave) || external) {
                std::unique_ptr<AudioEncoder> second = CreateAudioEncoder(
                    output.FileType, external, output, &reader_.GetMetadata(), &t, tagNumber, 1, error);
                if (!second) {
                    Report(progress, error);
                    saveOk_ = false;
                } else if (!second->EncodeWaveFile(intermediate, path, progress, false)) {
                    Report(progress, second->GetErrorText());
                    saveOk_ = false;
                }
            } else {
                fs::rename(ToFileSystemPath(intermediate), ToFileSystemPath(path), ec);
                saveOk_ = !ec;
            }
        }
        // Both names are cleared after success and failure alike. Those already renamed away are
        // simply not found.
        RemoveQuietly(SampleRateConverter::GetDestinationPath(intermediate));
        RemoveQuietly(intermediate);
    }
    return 1;
}

// Runs the whole save: dialog, session, checks of each output, free space, then the tracks one
// after the other. It returns 1 when all tracks are written, 2 when the user cancels or declines
// or there is no dialog to ask with, and 0 when the save is refused or fails. With closeAfter, the
// document is emptied at the end and an output named like the input takes its place.
int CPellar3Doc::SaveTracks(bool closeAfter) {
    if (views_)
        views_->StopPlayback();
    UpdateTrackTexts();
    SaveTracksRequest request;
    if (!prompts_ || !prompts_->RunSaveTracksDialog(request))
        return 2;
    const OutputOptions &output = request.output;
    // The three lists are read by one index, so the shortest sets how many tracks are saved.
    const size_t count = std::min({request.tracks.size(), request.numbers.size(), request.paths.size()});

    // The session first; the tracks decide afterwards whether the work counts as saved.
    if (settings_.GetGlobalOptions().AutoSave) {
        // AutoSave returns at once when modified_ is false, so the flag is raised to make it
        // write.
        modified_ = true;
        AutoSave();
    } else if (modified_) {
        SaveSession();
        // SaveSession clears the flag. It is raised again so that a refused or failed track save
        // still leaves the document marked as changed.
        modified_ = true;
    }

    // Every output checked before anything is written.
    bool inputError = false, writeError = false, folderError = false, anyExists = false;
    std::wstring list;
    std::error_code ec;
    for (size_t i = 0; i < count; ++i) {
        const std::wstring &path = request.paths[i];
        if (!IsInsideFolder(path, request.folder))
            folderError = true;
        // Writing over the input is allowed only with closeAfter, because the swap has to wait
        // until the reader has closed the file.
        if (SamePath(path, sourcePath_) && !closeAfter)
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
    if (anyExists && !prompts_->ConfirmOverwrite(list))
        return 2;

    int64_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const Track &t = tracks_[request.tracks[i]];
        bytes += reader_.CountToBytes(std::max<int64_t>(t.end - t.start, 0));
    }
    if (!CheckFreeSpace(request.folder.empty()
                            ? FromFileSystemPath(ToFileSystemPath(request.paths.front()).parent_path())
                            : request.folder,
                        bytes))
        return 0;

    std::unique_ptr<Progress> progress = views_ ? views_->CreateProgressDialog(L"Saving tracks") : nullptr;
    saveCancelled_ = false;
    saveOk_ = true;
    // The temporary outputs this run finished, to be swapped over the input after closing.
    std::vector<std::wstring> finishedTilde;
    for (size_t i = 0; i < count && saveOk_; ++i) {
        std::wstring path = request.paths[i];
        const bool overInput = SamePath(path, sourcePath_);
        // The reader still takes samples from the input during the run, so this track goes to a
        // name beside it.
        if (overInput) {
            path += L"~~~";
            // Ours until it replaces the input after closing; a crash before that leaves it for the
            // next start to remove.
            platform::OwnedFiles::Claim(ToNativePath(path));
        }
        // One task, renamed for each track: the dialog draws only its first rows, so a task per track
        // would leave the bold row behind from the sixth track on.
        if (progress)
            progress->RenameCurrentTask(Format(L"Saving track %d", request.numbers[i]), true);
        // Of three gapless tracks, the first keeps its opening silence and fade, the last keeps
        // its closing ones, and the middle one has none.
        const bool joinedBefore = gapless_ && i > 0;
        const bool joinedAfter = gapless_ && i + 1 < count;
        WriteTrack(request.tracks[i], request.numbers[i], path, joinedBefore, joinedAfter, output,
                   progress.get());
        if (saveCancelled_)
            break;
        if (saveOk_ && overInput)
            finishedTilde.push_back(path);
    }
    progress.reset();
    const bool complete = saveOk_ && !saveCancelled_;
    if (views_)
        views_->UpdateAllViews();
    if (!complete)
        return saveCancelled_ ? 2 : 0;
    modified_ = false;
    if (views_)
        views_->SetStatusPaneText(0, L"Ready");

    if (closeAfter) {
        // Copied, because the path is still needed after DeleteContents has emptied the document.
        // The reader is closed before the renames so that it no longer holds the file being
        // replaced.
        const std::wstring source = sourcePath_;
        reader_.Close(true);
        DeleteContents();
        modified_ = false;
        for (const std::wstring &tilde : finishedTilde) {
            // rename replaces the input in one step: there is never a moment without either file.
            fs::rename(ToFileSystemPath(tilde), ToFileSystemPath(source), ec);
            // The claim is dropped after a failed rename too, so the finished audio stays on disk
            // under its temporary name.
            platform::OwnedFiles::Release(ToNativePath(tilde));
            if (ec)
                ShowMessageBox(Widen(ec.message()), MB_OK | MB_ICONERROR);
        }
    }
    return 1;
}
