// The whole-file scan of CPellar3Doc and the judgement of its click candidates.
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
#include "resources/StringTable.h"
#include "settings/ScanOptions.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <chrono>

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

int64_t CPellar3Doc::PositionToOffset(int64_t position) const {
    const int64_t align = std::max<int64_t>(reader_.GetFormat().blockAlign, 1);
    return start_ + align * ((position - start_) / 4);
}

bool CPellar3Doc::ShowScanOptions() {
    return prompts_ && prompts_->RunScanOptionsDialog();
}

bool CPellar3Doc::RescanAll() {
    if (!scanOptions_) {
        processingState_ = StateWaveNotScanned;
        return false;
    }
    ScanOptions &options = *scanOptions_;
    ZoDidokOptions &detector = options.ZoDidok;
    if (processingState_ >= StateReadyToSave &&
        ShowMessageBox(
            L"The Wave File Has already been Processed\nDo You want to Re-Process the current file?",
            MB_YESNO | MB_ICONQUESTION, L"Re-Scan Current File") != IDYES)
        return false;
    const bool skipDialog =
        processingState_ <= StateWaveNotScanned && detector.Sensitivity != -1 && !options.ScanDialog;
    if (detector.Sensitivity == -1)
        detector.Sensitivity = 3;
    if (!skipDialog && !ShowScanOptions())
        return false;

    ResetDisplayBar();
    trackList_.SetGapless(options.Gapless);
    cancelMark_ = 0;
    filterState_.Applied() = AppliedFilters();
    ResetWorkingCopyForRescan();

    std::unique_ptr<Progress> progress = views_ ? views_->CreateProgressDialog(L"Scanning ") : nullptr;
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
    processingState_ = StateWaveNotScanned;
    const bool ok = ScanFile(options, false, progress.get());
    if (ok && processingState_ == StateWaveNotCorrected && vinyl && detector.Sensitivity != 0) {
        if (progress)
            progress->NextTask();
        const int64_t scanMark = cancelMark_;
        if (ApplyCorrections(clicks_, progress.get()))
            DropDeclinedCorrections(clicks_);
        if (cancelMark_ == 0)
            cancelMark_ = scanMark;
    }
    if (ok && processingState_ == StateWaveNotCorrected && !vinyl && options.Subtractor != 0)
        ApplyTapeHissFilter(options, progress.get());
    if (ok && cancelMark_ != 0) {
        if (processingState_ > StateWaveNotCorrected) {
            if (progress) {
                ProgressTaskArray undo;
                undo.Add(L"Recover Waveform", true);
                progress->RestartAfterCancel(nullptr, undo);
            }
            if (vinyl) {
                // A cancelled repair: undo what was applied, keeping cuts and the user's own corrections.
                editor_.RemoveCorrectionsInBlock(1, clicks_.GetCount() - 2, true, true, progress.get());
            } else {
                // A cancelled hiss filter: the originals back up to where it had reached.
                RecoverUnfiltered(cancelMark_ - start_, false, progress.get());
                filterState_.Applied() = AppliedFilters();
            }
        }
        DropCorrections();
    }
    progress.reset();
    if (clicks_.GetCount() > 1) {
        const int marker = FindTrackMarker(1, +1);
        SelectClick(marker != 0 ? marker : 1);
        SwitchDisplayForMarker();
        if (views_)
            views_->SetHorizontalScale(views_->GetHorizontalScale());
    }
    if (views_)
        views_->UpdateAllViews();
    if (options.DetectUpsampled16 && highResolutionState_ == 1) {
        std::unique_ptr<Progress> notice = views_ ? views_->CreateProgressDialog(L"Scanning ") : nullptr;
        if (notice)
            notice->ReportWarning(L"%s", std::wstring(kUpsampledWarning));
    }
    return ok;
}

void CPellar3Doc::DropCorrections() {
    // Track-boundary records stay, and so do the cut markers: without its marker a cut could never
    // be undone.
    scratchClicks_.RemoveAll();
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i)
        if (clicks_[i].IsTrackMarker() || clicks_[i].type == ClickTypeExcludeBlock)
            scratchClicks_.Add(clicks_[i]);
    clicks_.RemoveAll();
    clicks_.Add(Click());
    for (const Click &marker : scratchClicks_)
        clicks_.Add(marker);
    clicks_.Add(Click());
    scratchClicks_.RemoveAll();
    std::fill(clickCounts_.begin(), clickCounts_.end(), 0);
    signature_ = false;
}

int CPellar3Doc::ReadScanBlock(int64_t c, int16_t *values) {
    const int channels = std::max<int>(reader_.GetFormat().channels, 1);
    const int64_t align = std::max<int64_t>(reader_.GetFormat().blockAlign, 1);
    std::fill(values, values + ClickScanner::BlockValues, int16_t(0));
    // The block holds left/right pairs; more channels would not fit it.
    if (channels > 2)
        return -1;
    if (!reader_.ReadWorkSamples(PositionToOffset(c), align * ClickScanner::BlockFrames, sampleBuffer_,
                                 false))
        return -1;
    const int count = std::min(sampleBuffer_.GetCount(), ClickScanner::BlockFrames * channels);
    if (channels == 2) {
        sampleBuffer_.GetSamples16(values, 0, count);
        return std::min(count, ClickScanner::StepValues);
    }
    // One channel: the detector still works on left/right pairs.
    sampleBuffer_.GetSamples16(values, 0, count);
    const int frames = count / channels;
    for (int j = frames - 1; j >= 0; --j)
        values[2 * j] = values[2 * j + 1] = values[j * channels];
    return std::min(2 * frames, ClickScanner::StepValues);
}

bool CPellar3Doc::ScanFile(ScanOptions &options, bool skipAlbumLookup, Progress *progress) {
    ZoDidokOptions &detector = options.ZoDidok;
    ClickScanner scanner;
    const bool differential = detector.DetectMode == ClickDetectMode::Differential;

    scratchClicks_.RemoveAll();
    clicks_.RemoveAll();
    clicks_.SetGrowBy(ClickArray::ScanGrowth);
    clicks_.Add(Click());
    scanner.Begin(detector.Sensitivity, differential, clicks_.Add(Click()));
    processingState_ = StateScanIncomplete;
    double levelSum = 0, levelDifference = 0;
    levels_.SetChannelSums(0, 0);
    selection_.SetCurrentRecord(0);
    std::fill(clickCounts_.begin(), clickCounts_.end(), 0);

    const int64_t align = std::max<int64_t>(reader_.GetFormat().blockAlign, 1);
    if (!reader_.CopyOriginalToWork(start_, 1024 * align)) {
        if (progress)
            progress->ReportError(L"%s", reader_.GetErrorText());
        return false;
    }
    identicalChannels_ = false;
    modified_ = true;
    if (trackList_.Tracks().GetCount() < 2)
        RebuildTrackList();

    const bool scannedBefore = scanned_;
    if (progress) {
        progress->SetRange(start_ + 4096, end_ - start_ - 8192);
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
            progress->SetDetailText(Format(L"Clicks Found = %d", clicks_.GetCount() - 2));
        }
        return next;
    };

    bool failed = false;
    bool stopped = false; // by the user: nothing to report
    int decided = -1;
    bool loadOnly = false;
    for (int64_t c = start_ + 4096; c < end_ - 4096; c += ClickScanner::StepPositions) {
        if (progress && progress->SetPosition(c)) {
            if (scannedBefore) {
                cancelMark_ = c;
                break;
            }
            if (loadOnly) {
                failed = stopped = true;
                break;
            }
            const unsigned question = options.Source == SourceType::Vinyl ? 32885 : 32886;
            const int answer = ShowMessageBox(LoadResourceString(question), MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDNO) {
                failed = stopped = true;
                break;
            }
            if (answer == IDYES) {
                // Load the rest without detecting, so the user keeps the file.
                cancelMark_ = c;
                loadOnly = true;
                progress->Reset();
                progress->SetDefaultQuestion(L"File load will be aborted.\nReally Cancel?");
                progress->AddTask(L"Scan cancelled. Continuing to load file...", true);
                progress->SetConfirmCancel(1);
                progress->SetRange(start_ + 4096, end_ - start_ - 8192);
            }
        }
        const int n = ReadScanBlock(c, scanner.GetBlock());
        if (n < 0) {
            failed = true;
            break;
        }
        if (options.DetectUpsampled16 && highResolutionState_ != 0) {
            const int upsampled = sampleBuffer_.DetectUpsampled16();
            if (upsampled != 2)
                highResolutionState_ = upsampled;
        }
        scanner.Statistics(c, n, blockLevels_, quick_, levelSum, levelDifference);
        levels_.SetChannelSums(levelSum, levelDifference);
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
            scanner.Detect(c, n, clicks_, accept);
        reader_.ReleasePagesBehind(PositionToOffset(c));
    }

    if (failed && !scannedBefore) {
        if (progress && !stopped)
            progress->ReportError(L"%s", reader_.GetErrorText());
        DeleteContents();
        return false;
    }
    signature_ = clicks_.HasCorrections() && settings_.GetViewOptions().Signature;
    if (progress)
        progress->SetDetailText(Format(L"Clicks Found = %d", clicks_.GetCount() - 2));
    const int tail = scanner.Finish(accept);
    // The tail is a default record: a rejected last candidate leaves its magnitude behind otherwise.
    clicks_[tail] = Click();
    scanned_ = true;
    if (cancelMark_ == 0)
        processingState_ = StateWaveNotCorrected;
    SetCurrentRecord(0);
    InsertTrackMarkers();
    InsertCutMarkers();
    RebuildTracksMenu();
    FillCorrectionList();
    reader_.FlushWorkFile();
    const ScanOptions &settingsGroup = scanOptions_ ? *scanOptions_ : options;
    if (settingsGroup.SplitTracks) {
        // The import asks its questions in dialogs: never while a batch runs unattended.
        if (!skipAlbumLookup && !runningBatch_ && prompts_)
            prompts_->ImportAlbumAfterScan(reader_.GetMetadata(), trackList_.Tracks(), settingsGroup.WebImport,
                                           sourcePath_);
        // Without an album to match (or when the import was declined) the finder runs on its own.
        if (trackList_.Tracks().GetStatus() == TrackListReset)
            trackList_.Tracks().FindTracks(0);
        UpdateTrackTexts();
        RebuildTrackMarkers();
    } else {
        UpdateTrackTexts();
    }
    if (progress) {
        const int found = trackList_.Tracks().GetCount() - 1;
        progress->SetStatusText(settingsGroup.SplitTracks && found == 1
                                    ? std::wstring(L"No tracks were found")
                                    : Format(L"Tracks Found = %d", found));
    }
    modified_ = true;
    return true;
}

int CPellar3Doc::AcceptCandidate(ZoDidokOptions &options, int candidate, const int16_t *values) {
    if (!scratchClicks_.IsEmpty())
        return AcceptRescanCandidate(options, candidate, values);
    Click &q = clicks_[candidate];
    ClickAcceptance::Rules rules;
    rules.sensitivity = options.Sensitivity;
    rules.minMagnitude = options.MinMagnitude;
    rules.discriminator = options.Discriminator;
    rules.agc = options.AGC;
    rules.narrow = options.CorWidth == CorrectionWidth::Narrow;
    rules.first = clickableStart_;
    rules.last = clickableEnd_;
    const auto roughness = [this](int64_t position, float &left, float &right) {
        return MeasureChannelRoughness(position, left, right);
    };
    if (!ClickAcceptance::Judge(rules, q, values, roughness))
        return candidate;
    const int64_t block = q.position / clickCountBlockSize_;
    if (block >= 0 && static_cast<size_t>(block) < clickCounts_.size())
        ++clickCounts_[static_cast<size_t>(block)];
    return clicks_.Add(Click());
}

bool CPellar3Doc::MeasureChannelRoughness(int64_t position, float &left, float &right) {
    const int64_t align = std::max<int64_t>(reader_.GetFormat().blockAlign, 1);
    const int channels = std::max<int>(reader_.GetFormat().channels, 1);
    const int64_t first = std::max(position - 4 * kSpectralFramesBefore, start_);
    if (channels > 2 || transform_.GetSize() < kSpectralFrames ||
        !reader_.ReadWorkSamples(PositionToOffset(first), align * kSpectralFrames, sampleBuffer_, false))
        return false;
    int16_t values[2 * kSpectralFrames] = {};
    sampleBuffer_.GetSamples16(values, 0, std::min(sampleBuffer_.GetCount(), kSpectralFrames * channels));
    float *results[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch) {
        // A larger transform gets zeros beyond the 512 values, not what a previous use left there.
        std::fill(transform_.buffer.begin(), transform_.buffer.end(), 0.0);
        const int source = std::min(ch, channels - 1);
        for (int j = 0; j < kSpectralFrames; ++j)
            transform_.buffer[static_cast<size_t>(j)] = values[j * channels + source];
        *results[ch] = MeasureSpectralRoughness();
    }
    return true;
}

float CPellar3Doc::MeasureSpectralRoughness() {
    return ClickAcceptance::MeasureSpectralRoughness(transform_);
}
