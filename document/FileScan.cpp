// The whole-file scan and the judgement of its click candidates.
#include "document/FileScan.h"
#include "document/CPellar3Doc.h"
#include "document/ClickInterpolator.h"
#include "document/CorrectionEditor.h"

#include "document/ClickAcceptance.h"
#include "document/ClickScanner.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "foundation/Format.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "foundation/SamplePositions.h"
#include "resources/StringTable.h"
#include "settings/ScanOptions.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Frames read for the spectral test, and how many of them lie before the candidate.
constexpr int kSpectralFrames = 512;
constexpr int kSpectralFramesBefore = 256;
constexpr const wchar_t *kUpsampledWarning =
    L"This high resolution file only contains 16 bits of information. This could mean that your audio "
    L"capture "
    L"hardware or operating system is not recording at the bit depth you are expecting. This isn't a problem "
    L"for "
    L"Quorvane and you can disable this warning in auto-scan options.";

} // namespace

FileScan::FileScan(Context context) : c_(std::move(context)) {}

int64_t FileScan::PositionToOffset(int64_t position) const {
    const int64_t align = std::max<int64_t>(Doc().GetReader().GetFormat().blockAlign, 1);
    return Doc().GetRecording().start + align * ((position - Doc().GetRecording().start) / 4);
}

bool FileScan::ShowScanOptions() {
    return c_.prompts() && c_.prompts()->RunScanOptionsDialog();
}

bool FileScan::RescanAll() {
    if (!c_.scanOptions()) {
        Doc().SetProcessingState(StateWaveNotScanned);
        return false;
    }
    ScanOptions &options = *c_.scanOptions();
    ZoDidokOptions &detector = options.ZoDidok;
    if (Doc().GetProcessingState() >= StateReadyToSave &&
        ShowMessageBox(
            L"The Wave File Has already been Processed\nDo You want to Re-Process the current file?",
            MB_YESNO | MB_ICONQUESTION, L"Re-Scan Current File") != IDYES)
        return false;
    const bool skipDialog = Doc().GetProcessingState() <= StateWaveNotScanned && detector.Sensitivity != -1 &&
                            !options.ScanDialog;
    if (detector.Sensitivity == -1)
        detector.Sensitivity = 3;
    if (!skipDialog && !ShowScanOptions())
        return false;

    Doc().ResetDisplayBar();
    Doc().GetTrackList().SetGapless(options.Gapless);
    c_.cancelMark = 0;
    Doc().GetFilterState().Applied() = AppliedFilters();
    // The scan copies the originals into the working copy as it reads them, at these gains.
    Doc().GetReader().leftGain = Doc().GetReader().rightGain = 1.0f;

    std::unique_ptr<Progress> progress =
        Doc().GetViews() ? Doc().GetViews()->CreateProgressDialog(L"Scanning ") : nullptr;
    const bool vinyl = options.Source == SourceType::Vinyl;
    if (progress) {
        if (!vinyl) {
            progress->AddTask(L"Scan for Tracks", true);
            if (options.Subtractor != 0)
                progress->AddTaskWithQuestion(L"Apply Hiss Filter", 61448);
        } else if (detector.Sensitivity != 0) {
            progress->AddTask(L"Scan for Tracks and Clicks", true);
            progress->AddTask(L"Generate Corrections", true);
        } else
            progress->AddTask(L"Scan for Tracks", true);
    }
    if (!vinyl)
        detector.DetectMode = ClickDetectMode::PerChannel;
    Doc().SetProcessingState(StateWaveNotScanned);
    const bool ok = ScanFile(options, false, progress.get());
    if (ok && Doc().GetProcessingState() == StateWaveNotCorrected && vinyl && detector.Sensitivity != 0) {
        if (progress)
            progress->NextTask();
        const int64_t scanMark = c_.cancelMark;
        if (Doc().ApplyCorrections(Doc().GetRecords().Clicks(), progress.get()))
            Doc().GetRecords().DropDeclinedCorrections(Doc().GetRecords().Clicks());
        if (c_.cancelMark == 0)
            c_.cancelMark = scanMark;
    }
    if (ok && Doc().GetProcessingState() == StateWaveNotCorrected && !vinyl && options.Subtractor != 0)
        c_.applyTapeHissFilter(options, progress.get());
    // Stopped part way, by the user or by a re-scan that could not read on (a cleared document has
    // nothing left to end).
    if (c_.cancelMark != 0 && Doc().IsScanned())
        EndStoppedScan(vinyl, progress.get());
    // The cut joins and the peak were taken from the audio the scan replaced.
    Doc().RebuildCorrectedSplices();
    Doc().GetLevels().ForgetPeak();
    progress.reset();
    ShowFirstTrack();
    // The album's dialogs open over the scanned recording, its state read in the status bar.
    if (ImportDueAlbum())
        ShowFirstTrack();
    if (options.DetectUpsampled16 && highResolutionState_ == 1) {
        std::unique_ptr<Progress> notice =
            Doc().GetViews() ? Doc().GetViews()->CreateProgressDialog(L"Scanning ") : nullptr;
        if (notice)
            notice->ReportWarning(L"%s", std::wstring(kUpsampledWarning));
    }
    return ok;
}

void FileScan::ShowFirstTrack() {
    if (Doc().GetRecords().Clicks().GetCount() > 1) {
        const int marker = Doc().FindTrackMarker(1, +1);
        Doc().SelectClick(marker != 0 ? marker : 1);
        Doc().SwitchDisplayForMarker();
        if (Doc().GetViews())
            Doc().GetViews()->SetHorizontalScale(Doc().GetViews()->GetHorizontalScale());
    }
    if (Doc().GetViews())
        Doc().GetViews()->Notify(change::ViewsUpdate{});
}

bool FileScan::ImportDueAlbum() {
    if (!std::exchange(albumImportDue_, false) || !c_.prompts())
        return false;
    if (!c_.prompts()->ImportAlbumAfterScan(Doc().GetReader().GetMetadata(), Doc().GetTrackList().Tracks(),
                                            albumSearchAllowed_, Doc().GetRecording().sourcePath))
        return false;
    Doc().UpdateTrackTexts();
    Doc().RebuildTrackMarkers();
    Doc().SetModifiedFlag();
    return true;
}

void FileScan::EndStoppedScan(bool vinyl, Progress *progress) {
    if (Doc().GetProcessingState() > StateWaveNotCorrected) {
        if (progress) {
            ProgressTaskArray undo;
            undo.Add(L"Recover Waveform", true);
            progress->RestartAfterCancel(nullptr, undo);
        }
        if (vinyl) {
            // A cancelled repair: undo what was applied, keeping cuts and the user's own corrections.
            if (!Doc().GetCorrectionEditor().RemoveCorrectionsInBlock(
                    1, Doc().GetRecords().Clicks().GetCount() - 2, true, true, progress)) {
                // The originals could not be read (the failure was told there): every repair of the
                // list is in the working copy again, so the records stay to say so, as after a repair
                // that ran to its end.
                Doc().SetProcessingState(StateReadyToSave);
                return;
            }
        } else {
            // A cancelled hiss filter: the originals back up to where it had reached.
            c_.recoverUnfiltered(c_.cancelMark - Doc().GetRecording().start, false, progress);
            Doc().GetFilterState().Applied() = AppliedFilters();
        }
    }
    DropCorrections();
    const StopReport report = std::exchange(stopReport_, StopReport());
    if (report.reason.empty())
        return;
    std::wstring text =
        Format(L"The recording could not be read: %s\nThe re-scan has stopped; no corrections "
               L"are kept and the working copy is the recording as opened",
               report.reason);
    text += report.keptTo > report.keptFrom
                ? Format(L", except from %s to %s, where it still holds the corrections, filters and level "
                         L"changes made before the re-scan (saved tracks will carry them).",
                         SideTimeText(report.keptFrom), SideTimeText(report.keptTo))
                : std::wstring(L".");
    if (progress)
        progress->ReportError(L"%s", text);
    else
        ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

std::wstring FileScan::SideTimeText(int64_t offset) const {
    const int64_t start = Doc().GetRecording().start;
    const int64_t align = std::max<int64_t>(Doc().GetReader().GetFormat().blockAlign, 1);
    const int64_t position = start + 4 * ((offset - start) / align);
    const int64_t units = Doc().FileToSplicedPosition(position) - Doc().FileToSplicedPosition(start);
    TimeParts time;
    PositionToTime(std::max<int64_t>(units, 0), int(Doc().GetReader().GetFormat().sampleRate), time);
    return Format(L"%02d:%02d:%03d", time.minutes, time.seconds, time.milliseconds);
}

bool FileScan::RestoreOriginals(int64_t from, int64_t to, int64_t step) {
    InputFileReader &reader = Doc().GetReader();
    const int64_t align = std::max<int64_t>(reader.GetFormat().blockAlign, 1);
    // Where a step cannot be read, pieces of 1024 frames tell how much of it is left as it was.
    const int64_t piece = 1024 * align;
    bool whole = true;
    for (int64_t at = from; at < to; at += step) {
        const int64_t n = std::min(step, to - at);
        if (reader.CopyOriginalToWork(at, n))
            continue;
        for (int64_t p = at; p < at + n; p += piece) {
            const int64_t m = std::min(piece, at + n - p);
            if (reader.CopyOriginalToWork(p, m))
                continue;
            whole = false;
            if (stopReport_.reason.empty())
                stopReport_.reason = reader.GetErrorText();
            stopReport_.keptFrom =
                stopReport_.keptTo > stopReport_.keptFrom ? std::min(stopReport_.keptFrom, p) : p;
            stopReport_.keptTo = std::max(stopReport_.keptTo, p + m);
        }
    }
    return whole;
}

void FileScan::DropCorrections() {
    // Track-boundary records stay, and so do the cut markers: without its marker a cut could never
    // be undone.
    Doc().GetRecords().ScratchClicks().RemoveAll();
    for (int i = 1; i + 1 < Doc().GetRecords().Clicks().GetCount(); ++i)
        if (Doc().GetRecords().Clicks()[i].IsTrackMarker() ||
            Doc().GetRecords().Clicks()[i].type == ClickTypeExcludeBlock)
            Doc().GetRecords().ScratchClicks().Add(Doc().GetRecords().Clicks()[i]);
    Doc().GetRecords().Clicks().RemoveAll();
    Doc().GetRecords().Clicks().Add(Click());
    for (const Click &marker : Doc().GetRecords().ScratchClicks())
        Doc().GetRecords().Clicks().Add(marker);
    Doc().GetRecords().Clicks().Add(Click());
    Doc().GetRecords().ScratchClicks().RemoveAll();
    std::fill(Doc().GetRecording().clickCounts.begin(), Doc().GetRecording().clickCounts.end(), 0);
    Doc().Flags().signature = false;
    // The list showed the records just dropped: it is filled again from those that stay.
    Doc().GetSelection().SetCurrentRecord(0);
    Doc().FillCorrectionList();
}

namespace {

// The buffer's samples in steps of 1/256 of a 16-bit step, whatever their width: the unit the block
// levels are summed in.
void GetFineSamples(const SampleBuffer &buffer, int32_t *values, int count) {
    static_assert(ClickScanner::FineSteps == 256);
    buffer.GetIntSamples(values, count);
    switch (buffer.GetBytesPerSample()) {
    case 1:
        for (int i = 0; i < count; ++i)
            values[i] *= 65536;
        break;
    case 2:
        for (int i = 0; i < count; ++i)
            values[i] *= 256;
        break;
    case 4:
        // 32-bit integers and floats (value x 2^31) alike.
        for (int i = 0; i < count; ++i)
            values[i] /= 256;
        break;
    default:
        break;
    }
}

// One channel's values spread to left/right pairs in place, silence after them.
template <class T> void SpreadToPairs(T *values, int frames, int channels) {
    for (int j = frames - 1; j >= 0; --j)
        values[2 * j] = values[2 * j + 1] = values[j * channels];
    std::fill(values + 2 * frames, values + ClickScanner::BlockValues, T(0));
}

} // namespace

int FileScan::ReadScanBlock(int64_t c, int16_t *values, std::vector<int32_t> *fine) {
    const int channels = std::max<int>(Doc().GetReader().GetFormat().channels, 1);
    const int64_t align = std::max<int64_t>(Doc().GetReader().GetFormat().blockAlign, 1);
    if (fine)
        fine->clear();
    // The block holds left/right pairs; more channels would not fit it.
    if (channels > 2 ||
        !Doc().GetReader().ReadWorkSamples(PositionToOffset(c), align * ClickScanner::BlockFrames,
                                           Doc().GetSampleBuffer(), false)) {
        std::fill(values, values + ClickScanner::BlockValues, int16_t(0));
        return -1;
    }
    const SampleBuffer &buffer = Doc().GetSampleBuffer();
    const int count = std::min(buffer.GetCount(), ClickScanner::BlockFrames * channels);
    buffer.GetSamples16(values, 0, count);
    // 16-bit values are exact already; wider or narrower ones are measured in finer steps too.
    const bool fineFilled = fine && buffer.GetBytesPerSample() != 2;
    if (fineFilled) {
        fine->resize(ClickScanner::BlockValues);
        GetFineSamples(buffer, fine->data(), count);
    }
    // What the recording does not fill is silence; the rest is overwritten.
    if (channels == 2) {
        std::fill(values + count, values + ClickScanner::BlockValues, int16_t(0));
        if (fineFilled)
            std::fill(fine->begin() + count, fine->end(), 0);
        return std::min(count, ClickScanner::StepValues);
    }
    // One channel: the detector still works on left/right pairs.
    const int frames = count / channels;
    SpreadToPairs(values, frames, channels);
    if (fineFilled)
        SpreadToPairs(fine->data(), frames, channels);
    return std::min(2 * frames, ClickScanner::StepValues);
}

bool FileScan::MeasureHeardLevels(Progress *progress) {
    std::vector<int16_t> block(ClickScanner::BlockValues);
    std::vector<int> &heard = Doc().GetRecording().heardLevels;
    std::fill(heard.begin(), heard.end(), 0);
    std::vector<uint16_t> &bands = Doc().GetRecording().soundBands;
    std::fill(bands.begin(), bands.end(), 0);
    const int64_t first = Doc().GetRecording().start + 4096;
    const int64_t last = Doc().GetRecording().end - 4096;
    if (progress)
        progress->SetRange(first, std::max(first, last));
    for (int64_t c = first; c < last; c += ClickScanner::StepPositions) {
        if (progress && progress->SetPosition(c))
            return false;
        const int n = ReadScanBlock(c, block.data());
        // As the scan fails: levels that stopped here would read the rest of the side as silence.
        if (n < 0)
            return false;
        ClickScanner::HeardLevels(block.data(), c, n, heard);
        ClickScanner::SoundBands(block.data(), c, n, spectrum_, bands);
        Doc().GetReader().ReleasePagesBehind(PositionToOffset(c));
    }
    // Read to the end: the bar says so, however the last step's start fell short of it.
    if (progress)
        (void)progress->SetPosition(progress->GetRangeMaximum());
    return true;
}

bool FileScan::ScanFile(ScanOptions &options, bool skipAlbumLookup, Progress *progress) {
    albumImportDue_ = false;
    ZoDidokOptions &detector = options.ZoDidok;
    ClickScanner scanner;
    const bool differential = detector.DetectMode == ClickDetectMode::Differential;

    // The counts of the previous scan mean nothing while this one runs.
    if (DocumentViews *views = Doc().GetViews()) {
        views->Notify(change::StatusText{change::StatusKind::State, L"Scanning..."});
        views->Notify(change::StatusText{change::StatusKind::Clicks, L""});
        views->Notify(change::StatusText{change::StatusKind::Tracks, L""});
    }
    Doc().GetRecords().ScratchClicks().RemoveAll();
    Doc().GetRecords().Clicks().RemoveAll();
    // The list shows records, never keys of ones gone: it is filled again once the scan has its own.
    if (Doc().GetViews())
        Doc().GetViews()->Notify(change::CorrectionListReset{0});
    Doc().GetRecords().Clicks().SetGrowBy(ClickArray::ScanGrowth);
    Doc().GetRecords().Clicks().Add(Click());
    scanner.Begin(detector.Sensitivity, differential, Doc().GetRecords().Clicks().Add(Click()));
    Doc().SetProcessingState(StateScanIncomplete);
    double levelSum = 0, levelDifference = 0;
    Doc().GetLevels().SetChannelSums(0, 0);
    Doc().GetSelection().SetCurrentRecord(0);
    std::fill(Doc().GetRecording().clickCounts.begin(), Doc().GetRecording().clickCounts.end(), 0);

    const bool scannedBefore = Doc().IsScanned();
    stopReport_ = StopReport();
    // A read that fails: a new recording is given up; a re-scan stops there, told why by
    // EndStoppedScan, and ends as one the user stopped.
    bool failed = false;
    int64_t failedAt = 0;
    const auto fail = [&](int64_t at) {
        failed = true;
        failedAt = at;
        if (scannedBefore && stopReport_.reason.empty())
            stopReport_.reason = Doc().GetReader().GetErrorText();
    };
    const int64_t align = std::max<int64_t>(Doc().GetReader().GetFormat().blockAlign, 1);
    if (!Doc().GetReader().CopyOriginalToWork(Doc().GetRecording().start, 1024 * align)) {
        if (!scannedBefore) {
            if (progress)
                progress->ReportError(L"%s", Doc().GetReader().GetErrorText());
            return false;
        }
        fail(Doc().GetRecording().start);
    }
    identicalChannels_ = false;
    Doc().SetModifiedFlag();
    if (Doc().GetTrackList().Tracks().GetCount() < 2)
        Doc().RebuildTrackList();

    if (progress) {
        progress->SetRange(Doc().GetRecording().start + 4096,
                           Doc().GetRecording().end - Doc().GetRecording().start - 8192);
        if (scannedBefore) {
            progress->SetDefaultQuestion(L"Re-Scan will be aborted.\nReally Cancel?");
            progress->SetConfirmCancel(1);
        } else
            progress->SetConfirmCancel(2);
    }
    const bool detect = detector.Sensitivity != 0 && options.Source == SourceType::Vinyl;
    const auto refreshed = std::chrono::steady_clock::now();
    auto lastRefresh = refreshed;
    const auto accept = [&](int candidate, const int16_t *values) {
        const int next = AcceptCandidate(detector, candidate, values);
        const auto now = std::chrono::steady_clock::now();
        if (progress && now - lastRefresh > std::chrono::milliseconds(600)) {
            lastRefresh = now;
            progress->SetDetailText(Format(L"Clicks Found = %d", Doc().GetRecords().Clicks().GetCount() - 2));
        }
        return next;
    };

    // What an earlier pass left in the working copy (repairs, filters, levels) is not the recording:
    // each step's originals are copied over it before the step is read, and what no step reached is
    // copied after the loop, so the corrections of this scan are made to the recording as it was.
    const int64_t stepBytes = align * ClickScanner::BlockFrames;
    int64_t restoredTo =
        failed ? Doc().GetRecording().start : PositionToOffset(Doc().GetRecording().start + 4096);
    std::vector<int32_t> fine;
    bool stopped = false; // by the user: nothing to report
    bool cut = false;     // a re-scan stopped by the user: what it read stands
    int decided = -1;
    bool loadOnly = false;
    for (int64_t c = Doc().GetRecording().start + 4096; !failed && c < Doc().GetRecording().end - 4096;
         c += ClickScanner::StepPositions) {
        if (progress && progress->SetPosition(c)) {
            if (scannedBefore) {
                c_.cancelMark = c;
                cut = true;
                break;
            }
            if (loadOnly) {
                fail(c);
                stopped = true;
                break;
            }
            const unsigned question = options.Source == SourceType::Vinyl ? 32885 : 32886;
            const int answer = ShowMessageBox(LoadResourceString(question), MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDNO) {
                fail(c);
                stopped = true;
                break;
            }
            if (answer == IDYES) {
                // Load the rest without detecting, so the user keeps the file.
                c_.cancelMark = c;
                loadOnly = true;
                progress->Reset();
                progress->SetDefaultQuestion(L"File load will be aborted.\nReally Cancel?");
                progress->AddTask(L"Scan cancelled. Continuing to load file...", true);
                progress->SetConfirmCancel(1);
                progress->SetRange(Doc().GetRecording().start + 4096,
                                   Doc().GetRecording().end - Doc().GetRecording().start - 8192);
            }
        }
        if (!Doc().GetReader().CopyOriginalToWork(PositionToOffset(c), stepBytes)) {
            fail(c);
            break;
        }
        restoredTo = std::max(restoredTo, PositionToOffset(c) + stepBytes);
        const int n = ReadScanBlock(c, scanner.GetBlock(), &fine);
        if (n < 0) {
            fail(c);
            break;
        }
        if (options.DetectUpsampled16 && highResolutionState_ != 0) {
            const int upsampled = Doc().GetSampleBuffer().DetectUpsampled16();
            if (upsampled != 2)
                highResolutionState_ = upsampled;
        }
        Recording &recording = Doc().GetRecording();
        scanner.MeasureStep(c, n, recording.blockLevels, recording.quick, levelSum, levelDifference,
                            fine.empty() ? nullptr : fine.data(), recording.heardLevels, spectrum_,
                            recording.soundBands);
        Doc().GetLevels().SetChannelSums(levelSum, levelDifference);
        if (decided < 0) {
            decided = scanner.TestIdenticalChannels(n);
            if (decided == 1) {
                identicalChannels_ = true;
                if (scanner.IsDifferential()) {
                    if (progress)
                        progress->ReportNotice(61450);
                    detector.DetectMode = ClickDetectMode::PerChannel;
                    scanner.DropDifferential();
                }
            }
        }
        if (!loadOnly && detect)
            scanner.Detect(c, n, Doc().GetRecords().Clicks(), accept);
        Doc().GetReader().ReleasePagesBehind(PositionToOffset(c));
    }

    if (failed && !scannedBefore) {
        if (progress && !stopped)
            progress->ReportError(L"%s", Doc().GetReader().GetErrorText());
        Doc().DeleteContents();
        return false;
    }
    // What an earlier pass left where no step reached goes back to the originals too: after a re-scan
    // stopped part way that is the rest of the side, which its dropped records leave as the recording.
    // What cannot be read there makes a re-scan stop as a failed read does.
    const int64_t audioEnd = Doc().GetReader().GetDataEnd();
    if (!scannedBefore) {
        if (restoredTo < audioEnd)
            (void)Doc().GetReader().CopyOriginalToWork(restoredTo, audioEnd - restoredTo);
    } else if (!RestoreOriginals(restoredTo, audioEnd, stepBytes) && !failed) {
        fail(Doc().GetRecording().start + 4 * ((stopReport_.keptFrom - Doc().GetRecording().start) / align));
    }
    if (failed)
        c_.cancelMark = std::max<int64_t>(failedAt, 1);
    // A scan that read to the end (detecting or loading only) ends its bar there.
    if (progress && !failed && !cut)
        (void)progress->SetPosition(progress->GetRangeMaximum());
    Doc().Flags().signature =
        Doc().GetRecords().Clicks().HasCorrections() && Doc().GetSettings().GetViewOptions().Signature;
    if (progress)
        progress->SetDetailText(Format(L"Clicks Found = %d", Doc().GetRecords().Clicks().GetCount() - 2));
    const int tail = scanner.Finish(accept);
    // The tail is a default record: a rejected last candidate leaves its magnitude behind otherwise.
    Doc().GetRecords().Clicks()[tail] = Click();
    c_.setScanned(true);
    if (c_.cancelMark == 0)
        Doc().SetProcessingState(StateWaveNotCorrected);
    Doc().GetSelection().SetCurrentRecord(0);
    Doc().InsertTrackMarkers();
    Doc().InsertCutMarkers();
    Doc().FillCorrectionList();
    Doc().GetReader().FlushWorkFile();
    const ScanOptions &settingsGroup = c_.scanOptions() ? *c_.scanOptions() : options;
    if (settingsGroup.SplitTracks) {
        // The import asks its questions in dialogs: never while a batch runs unattended, and never over
        // the scan's progress window, which would stay under them with the program held. It runs once
        // that window has gone (ImportDueAlbum), matching the tracks the finder finds here to the album.
        albumImportDue_ = !skipAlbumLookup && !Doc().GetRunningBatch() && c_.prompts();
        albumSearchAllowed_ = settingsGroup.WebImport;
        if (Doc().GetTrackList().Tracks().GetStatus() == TrackListReset)
            Doc().GetTrackList().Tracks().FindTracks(0);
        Doc().UpdateTrackTexts();
        Doc().RebuildTrackMarkers();
    } else {
        Doc().UpdateTrackTexts();
    }
    if (progress) {
        const int found = Doc().GetTrackList().Tracks().GetCount() - 1;
        progress->SetStatusText(settingsGroup.SplitTracks && found == 1
                                    ? std::wstring(L"No tracks were found")
                                    : Format(L"Tracks Found = %d", found));
    }
    Doc().SetModifiedFlag();
    return !failed;
}

int FileScan::AcceptCandidate(ZoDidokOptions &options, int candidate, const int16_t *values) {
    if (!Doc().GetRecords().ScratchClicks().IsEmpty())
        return AcceptRescanCandidate(options, candidate, values);
    Click &q = Doc().GetRecords().Clicks()[candidate];
    ClickAcceptance::Rules rules;
    rules.sensitivity = options.Sensitivity;
    rules.minMagnitude = options.MinMagnitude;
    rules.discriminator = options.Discriminator;
    rules.agc = options.AGC;
    rules.narrow = options.CorWidth == CorrectionWidth::Narrow;
    rules.first = Doc().GetRecording().clickableStart;
    rules.last = Doc().GetRecording().clickableEnd;
    const auto roughness = [this](int64_t position, float &left, float &right) {
        return MeasureChannelRoughness(position, left, right);
    };
    if (!ClickAcceptance::Judge(rules, q, values, roughness))
        return candidate;
    const int64_t block = q.position / Doc().GetRecording().clickCountBlockSize;
    if (block >= 0 && static_cast<size_t>(block) < Doc().GetRecording().clickCounts.size())
        ++Doc().GetRecording().clickCounts[static_cast<size_t>(block)];
    return Doc().GetRecords().Clicks().Add(Click());
}

bool FileScan::MeasureChannelRoughness(int64_t position, float &left, float &right) {
    const int64_t align = std::max<int64_t>(Doc().GetReader().GetFormat().blockAlign, 1);
    const int channels = std::max<int>(Doc().GetReader().GetFormat().channels, 1);
    const int64_t first = std::max(position - 4 * kSpectralFramesBefore, Doc().GetRecording().start);
    if (channels > 2 || Doc().GetTransform().GetSize() < kSpectralFrames ||
        !Doc().GetReader().ReadWorkSamples(PositionToOffset(first), align * kSpectralFrames,
                                           Doc().GetSampleBuffer(), false))
        return false;
    int16_t values[2 * kSpectralFrames] = {};
    Doc().GetSampleBuffer().GetSamples16(
        values, 0, std::min(Doc().GetSampleBuffer().GetCount(), kSpectralFrames * channels));
    float *results[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch) {
        // A larger transform gets zeros beyond the 512 values, not what a previous use left there.
        std::fill(Doc().GetTransform().buffer.begin(), Doc().GetTransform().buffer.end(), 0.0);
        const int source = std::min(ch, channels - 1);
        for (int j = 0; j < kSpectralFrames; ++j)
            Doc().GetTransform().buffer[static_cast<size_t>(j)] = values[j * channels + source];
        *results[ch] = MeasureSpectralRoughness();
    }
    return true;
}

float FileScan::MeasureSpectralRoughness() {
    return ClickAcceptance::MeasureSpectralRoughness(Doc().GetTransform());
}
