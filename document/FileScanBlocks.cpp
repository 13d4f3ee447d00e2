// Re-scanning the selected block or the whole file with other detector settings: a re-scan replaces
// the corrections, a super-scan adds new ones at a higher rank so that they are applied after the old
// ones. The detector and the repair are the whole-file scan's; the new records go into the scratch
// array first and are merged into the main list.
#include "document/BlockScanRequest.h"
#include "document/CPellar3Doc.h"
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

#include <algorithm>
#include <chrono>

void CPellar3Doc::ResetWorkingCopyForRescan() {
    const bool scaled = reader_.leftGain != 1.0f || reader_.rightGain != 1.0f;
    reader_.leftGain = reader_.rightGain = 1.0f;
    if (!scaled || reader_.GetFrames() == 0)
        return;
    // The working copy holds the originals times the gains: with the gains back at 1 it must hold the
    // originals themselves, or every later copy from the originals would join unlike levels.
    if (views_)
        views_->BeginWaitCursor();
    if (!RestoreOriginal(0xFFFFFFFF, nullptr))
        ShowReaderError();
    RebuildCorrectedSplices();
    ForgetPeak();
    if (views_)
        views_->EndWaitCursor();
}

void CPellar3Doc::OnRescanClicks(bool super, bool wholeFile) {
    if (!scanOptions_)
        return;
    if (wholeFile) {
        SetBlock(0, GetDataEndPosition());
        BlockScan(*scanOptions_, super, true);
        ClearBlock();
        if (const Click *current = GetCurrentClick())
            MoveCursor(current->position);
    } else {
        if (!HasBlock())
            return;
        BlockScan(*scanOptions_, super, false);
    }
    ForgetPeak();
    if (views_)
        views_->UpdateAllViews();
}

void CPellar3Doc::BlockScan(ScanOptions &options, bool super, bool wholeFile) {
    ZoDidokOptions &detector = options.ZoDidok;
    BlockScanRequest request;
    request.settings = detector;
    request.settings.Sensitivity =
        blockScanSensitivity_ == BlockScanNotSet ? detector.Sensitivity : blockScanSensitivity_;
    request.settings.DetectMode = blockScanDetectMode_ == BlockScanNotSet
                                      ? detector.DetectMode
                                      : static_cast<ClickDetectMode>(blockScanDetectMode_);
    detector.SuperRepeat = std::max(detector.SuperRepeat, 1);
    // The dialog's list index: one pass is the first item.
    request.settings.SuperRepeat = super ? detector.SuperRepeat - 1 : -1;
    for (int i = std::max(selection_.GetBlockFirst(), 1);
         i <= selection_.GetBlockLast() && i + 1 < clicks_.GetCount(); ++i) {
        request.userPresent |= clicks_[i].type == ClickTypeUser;
        request.cutsPresent |= clicks_[i].type == ClickTypeExcludeBlock;
    }
    request.keepUser = request.userPresent;
    request.keepCuts = request.cutsPresent;
    if (super) {
        request.message =
            L"New corrections will be generated and superimposed on top of existing corrections.";
        request.caption = wholeFile ? L"Super-Scan for Clicks" : L"Super-Scan Block";
    } else if (wholeFile) {
        request.message = L"All corrections will be deleted.\nThe entire file will be re-scanned for clicks";
        request.caption = L"Re-Scan for Clicks";
    } else {
        request.message =
            L"Corrections in the selected block will be deleted.\nNew corrections will be generated.";
        request.caption = L"Re-Scan Block";
    }
    if (!prompts_ || !prompts_->RunBlockScanDialog(request))
        return;

    if (views_)
        views_->SetClickViewBusy(true);
    const Click kept = GetCurrentClick() ? *GetCurrentClick() : Click();
    const ZoDidokOptions &chosen = request.settings;
    blockScanSensitivity_ = chosen.Sensitivity;
    blockScanDetectMode_ = static_cast<int>(chosen.DetectMode);
    detector.SuperRepeat = std::max(chosen.SuperRepeat, -1) + 1;
    detector.AGC = chosen.AGC;
    detector.Discriminator = chosen.Discriminator;
    detector.MinMagnitude = chosen.MinMagnitude;
    detector.CorWidth = chosen.CorWidth;
    const bool keepCuts = super || request.keepCuts;
    const bool keepUser = super || request.keepUser;

    int rank = 1;
    if (super && wholeFile) {
        rank = ++superScanPass_;
    } else if (super) {
        int highest = 0;
        for (int i = std::max(selection_.GetBlockFirst(), 1);
             i <= selection_.GetBlockLast() && i + 1 < clicks_.GetCount(); ++i)
            highest = std::max(highest, clicks_[i].rank);
        rank = highest + 1;
        superScanPass_ = std::max(superScanPass_, rank);
    }
    const int64_t blockStart = selection_.GetBlockStart();
    const int64_t blockEnd = selection_.GetBlockEnd();
    const int64_t lo = std::max(clickableStart_, (blockStart / clickCountBlockSize_) * clickCountBlockSize_ +
                                                     alignmentOffset_);
    const int64_t hi = std::min(clickableEnd_, (blockEnd / clickCountBlockSize_) * clickCountBlockSize_ +
                                                   alignmentOffset_ + clickCountBlockSize_);

    std::unique_ptr<Progress> progress =
        views_ ? views_->CreateProgressDialog(wholeFile ? L"Re-Scanning" : L"Re-Scanning Block") : nullptr;
    const bool fast = wholeFile && !super && !keepCuts && !keepUser;
    if (!super) {
        if (!keepCuts) {
            bool removed = false;
            for (int i = cuts_.Blocks().GetCount() - 1; i >= 0; --i) {
                const ExcludeBlock &block = cuts_.Blocks()[size_t(i)];
                const int64_t marker = block.end + (block.splice / 8) * 4;
                if (marker >= blockStart && marker <= blockEnd) {
                    RemoveCut(i);
                    removed = true;
                }
            }
            if (removed) {
                RebuildAfterCut();
                SetBlock(blockStart, blockEnd);
            }
        }
        if (progress && !fast)
            progress->AddTask(L"Remove Old Corrections", true);
    }
    const int passes = std::max(detector.SuperRepeat, 1);
    int scanTask = 0;
    if (progress) {
        scanTask = progress->GetTaskCount();
        if (passes > 1) {
            progress->AddTask(Format(L"Scan for Clicks; Pass %d of %d", 1, passes), true);
            progress->AddTask(Format(L"Generate Corrections; Pass %d of %d", 1, passes), true);
        } else {
            progress->AddTask(L"Scan for Clicks", true);
            progress->AddTask(L"Generate Corrections", true);
        }
        progress->SetCurrentTask(0);
    }
    if (!super) {
        if (fast) {
            clicks_.RemoveAll();
            clicks_.Add(Click());
            clicks_.Add(Click());
            std::fill(clickCounts_.begin(), clickCounts_.end(), 0);
            SetCurrentRecord(0);
            if (views_)
                views_->ResetCorrectionList(0);
        } else {
            RemoveCorrectionsInBlock(keepCuts, keepUser, progress.get());
            // Cue markers belong to the user like the cuts do: the block keeps its cues.
            for (uint32_t cue : trackList_.CuePositions()) {
                if (cue < blockStart || cue > blockEnd)
                    continue;
                bool listed = false;
                for (int i = clicks_.FindPosition(cue);
                     i + 1 < clicks_.GetCount() && clicks_[i].position == cue; ++i)
                    listed |= clicks_[i].type == ClickTypeCue;
                if (!listed)
                    InsertRecord(Click(cue, 0, ClickTypeCue));
            }
            if (progress)
                progress->SetCurrentTask(scanTask);
        }
    }

    for (int pass = 1; pass <= passes; ++pass) {
        if (progress && pass > 1) {
            progress->RemoveTask(scanTask + 1);
            progress->RemoveTask(scanTask);
            progress->AddTask(Format(L"Scan for Clicks; Pass %d of %d", pass, passes), true);
            progress->AddTask(Format(L"Generate Corrections; Pass %d of %d", pass, passes), true);
            progress->SetCurrentTask(scanTask);
        }
        if (progress)
            progress->SetRange(lo, hi);
        ScanBlock(detector, lo, hi, rank, fast, progress.get());
        if (ApplyCorrections(scratchClicks_, progress.get()))
            DropDeclinedCorrections(scratchClicks_);
        SetCurrentRecord(0);
        if (!fast) {
            MergeScratchRecords(progress.get());
        } else {
            clicks_ = scratchClicks_;
            InsertTrackMarkers();
            InsertCutMarkers();
            for (uint32_t cue : trackList_.CuePositions())
                InsertRecord(Click(cue, 0, ClickTypeCue));
            FillCorrectionList();
        }
        if (progress && progress->IsCancelled())
            break;
    }
    scratchClicks_.RemoveAll();
    progress.reset();
    if (wholeFile) {
        SelectClick(1);
    } else {
        selection_.GetFreeCursor() = kept;
        SetCurrentRecord(-1);
        SetBlock(blockStart, blockEnd);
    }
    ForgetPeak();
    if (views_) {
        views_->SetClickViewBusy(false);
        views_->UpdateAllViews();
    }
    modified_ = true;
}

int CPellar3Doc::ScanBlock(ZoDidokOptions &detector, int64_t lo, int64_t hi, int rank, bool fast,
                           Progress *progress) {
    scratchClicks_.RemoveAll();
    scratchClicks_.SetGrowBy(ClickArray::ScanGrowth);
    scratchClicks_.Add(Click());
    Click slot;
    slot.rank = rank;
    const int first = scratchClicks_.Add(slot);
    rescanRank_ = rank;
    if (blockScanDetectMode_ == static_cast<int>(ClickDetectMode::Differential) && identicalChannels_) {
        ShowMessageBox(LoadResourceString(61450), MB_OK | MB_ICONINFORMATION);
        blockScanDetectMode_ = static_cast<int>(ClickDetectMode::PerChannel);
    }
    const bool differential = blockScanDetectMode_ == static_cast<int>(ClickDetectMode::Differential);
    ClickScanner scanner;
    scanner.Begin(std::max(blockScanSensitivity_, 0), differential, first);

    auto lastRefresh = std::chrono::steady_clock::now();
    const auto accept = [&](int candidate, const int16_t *values) {
        const int next = AcceptCandidate(detector, candidate, values);
        const auto now = std::chrono::steady_clock::now();
        if (progress && now - lastRefresh > std::chrono::milliseconds(600)) {
            lastRefresh = now;
            progress->SetDetailText(Format(L"Clicks Found = %d", scratchClicks_.GetCount() - 2));
        }
        return next;
    };
    const int64_t align = std::max<int64_t>(reader_.GetFormat().blockAlign, 1);
    const int64_t dataEnd = reader_.GetDataEnd();
    for (int64_t c = lo; c < hi; c += ClickScanner::StepPositions) {
        if (progress && progress->SetPosition(c))
            break;
        const int64_t offset = PositionToOffset(c);
        if (fast && offset < dataEnd &&
            !reader_.CopyOriginalToWork(offset,
                                        std::min(align * ClickScanner::BlockFrames, dataEnd - offset)))
            break;
        if (ReadScanBlock(c, scanner.GetBlock()) < 0)
            break;
        // A short last read is zero-filled: the step always covers its full length.
        scanner.Detect(c, ClickScanner::StepValues, scratchClicks_, accept);
        reader_.ReleasePagesBehind(offset);
    }
    const int tail = scanner.Finish(accept);
    scratchClicks_[tail] = Click();
    if (progress) {
        progress->SetDetailText(Format(L"Clicks Found = %d", scratchClicks_.GetCount() - 2));
        progress->NextTask();
    }
    return scratchClicks_.GetCount() - 2;
}

int CPellar3Doc::AcceptRescanCandidate(ZoDidokOptions &options, int candidate, const int16_t *values) {
    Click &q = scratchClicks_[candidate];
    // Strong clicks join the first pass; the rest keep the re-scan's rank (the detector may have set
    // the whole-file scan's rank of 1 while the candidate grew).
    const int rank = q.rank == 0 ? 0 : rescanRank_;
    ClickAcceptance::Rules rules;
    rules.sensitivity = blockScanSensitivity_;
    rules.minMagnitude = options.MinMagnitude;
    rules.discriminator = options.Discriminator;
    rules.agc = options.AGC;
    rules.narrow = options.CorWidth == CorrectionWidth::Narrow;
    rules.first = std::max(clickableStart_, selection_.GetBlockStart());
    rules.last = std::min(clickableEnd_, selection_.GetBlockEnd());
    const auto roughness = [this](int64_t position, float &left, float &right) {
        return MeasureChannelRoughness(position, left, right);
    };
    if (!ClickAcceptance::Judge(rules, q, values, roughness)) {
        q.rank = rescanRank_;
        return candidate;
    }
    q.rank = rank;
    const int64_t block = q.position / clickCountBlockSize_;
    if (block >= 0 && static_cast<size_t>(block) < clickCounts_.size())
        ++clickCounts_[static_cast<size_t>(block)];
    Click next;
    next.rank = rescanRank_;
    return scratchClicks_.Add(next);
}

void CPellar3Doc::MergeScratchRecords(Progress *progress) {
    // One walk over both lists in position order, into a new main list.
    ClickArray merged;
    merged.SetGrowBy(clicks_.GetCount() + scratchClicks_.GetCount());
    merged.Add(clicks_.IsEmpty() ? Click() : clicks_[0]);
    const int mainLast = clicks_.GetCount() - 1;
    int j = 1;
    for (int i = 1; i + 1 < scratchClicks_.GetCount(); ++i) {
        const Click &s = scratchClicks_[i];
        while (j < mainLast && clicks_[j].position < s.position)
            merged.Add(clicks_[j++]);
        // Only a repair can take the new one's width: a cut marker's width is its block number and a
        // boundary's its track, and a cue marker repairs nothing.
        const bool intoRecord = j < mainLast && clicks_[j].position == s.position && clicks_[j].width >= 0 &&
                                clicks_[j].type != ClickTypeExcludeBlock &&
                                clicks_[j].type >= ClickTypeUser && clicks_[j].type != ClickTypeCue;
        if (!intoRecord) {
            merged.Add(s);
            continue;
        }
        Click &m = clicks_[j];
        m.width = std::max(m.width, s.width);
        if (s.type == ClickTypeUser)
            m.type = ClickTypeUser;
    }
    while (j < mainLast)
        merged.Add(clicks_[j++]);
    merged.Add(mainLast >= 1 ? clicks_[mainLast] : Click());
    clicks_ = merged;
    SetCurrentRecord(0);
    if (progress)
        progress->SetDetailText(L"Tidying Up, please wait...");
    MarkCorrectionsUnderCuts();
    FillCorrectionList();
    if (views_)
        views_->SelectionChanged();
}

int CPellar3Doc::SuperScanPass(ZoDidokOptions &detector, Progress *progress) {
    if (!HasBlock())
        return 0;
    const int rank = ++superScanPass_;
    const int64_t lo =
        std::max(clickableStart_, (selection_.GetBlockStart() / clickCountBlockSize_) * clickCountBlockSize_ +
                                      alignmentOffset_);
    const int64_t hi =
        std::min(clickableEnd_, (selection_.GetBlockEnd() / clickCountBlockSize_) * clickCountBlockSize_ +
                                    alignmentOffset_ + clickCountBlockSize_);
    if (hi <= lo)
        return 0;
    const int found = ScanBlock(detector, lo, hi, rank, false, progress);
    SetCurrentRecord(0);
    MergeScratchRecords(progress);
    return found;
}
