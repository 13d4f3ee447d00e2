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
#include "document/FileScan.h"
#include "foundation/Format.h"
#include "foundation/Progress.h"
#include "foundation/Prompt.h"
#include "resources/StringTable.h"
#include "settings/ScanOptions.h"

#include <algorithm>
#include <chrono>

// Runs a re-scan or super-scan from the command through to the merged correction list. The command
// fixes the selected block, then BlockScan takes the dialog's choices, works out rank and range,
// and for each pass calls ScanBlock to fill the scratch array, applies the repairs and merges.
// SuperScanPass takes the same route without dialog or repairs. ScanBlock and the acceptance share
// the sensitivity, detect mode and rank fields, so these must be set before detection starts. The
// lists carry an empty or boundary record at each end, which the loops here step over.
void FileScan::OnRescanClicks(bool super, bool wholeFile) {
    if (!c_.scanOptions())
        return;
    if (wholeFile) {
        Doc().SetBlock(0, c_.dataEnd());
        BlockScan(*c_.scanOptions(), super, true);
        Doc().ClearBlock();
        if (const Click *current = Doc().GetSelection().Current().get())
            Doc().MoveCursor(current->position);
    } else {
        if (!Doc().GetSelection().HasBlock())
            return;
        BlockScan(*c_.scanOptions(), super, false);
    }
    Doc().GetLevels().ForgetPeak();
    if (Doc().GetViews())
        Doc().GetViews()->Notify(change::ViewsUpdate{});
}

// Nothing in the recording changes until the dialog is accepted. After that the order matters: old
// corrections go first, then each pass detects, repairs and merges, and the selection is put back
// last, because the list has been rebuilt in between.
void FileScan::BlockScan(ScanOptions &options, bool super, bool wholeFile) {
    ZoDidokOptions &detector = options.ZoDidok;
    BlockScanRequest request;
    request.settings = detector;
    // The last block scan's choices take precedence over the general scan settings; those serve
    // only while the block values still hold BlockScanNotSet.
    request.settings.Sensitivity =
        blockScanSensitivity_ == BlockScanNotSet ? detector.Sensitivity : blockScanSensitivity_;
    request.settings.DetectMode = blockScanDetectMode_ == BlockScanNotSet
                                      ? detector.DetectMode
                                      : static_cast<ClickDetectMode>(blockScanDetectMode_);
    // A plain re-scan stores 0 passes below, so the count is lifted to at least 1 before it
    // becomes a list index. Three passes give index 2, and -1 marks a scan without repeats.
    detector.SuperRepeat = std::max(detector.SuperRepeat, 1);
    // The dialog's list index: one pass is the first item.
    request.settings.SuperRepeat = super ? detector.SuperRepeat - 1 : -1;
    // The head record at index 0 and the tail record are left out, even when the block reaches
    // over the whole list.
    for (int i = std::max(Doc().GetSelection().GetBlockFirst(), 1);
         i <= Doc().GetSelection().GetBlockLast() && i + 1 < Doc().GetRecords().Clicks().GetCount(); ++i) {
        request.userPresent |= Doc().GetRecords().Clicks()[i].type == ClickTypeUser;
        request.cutsPresent |= Doc().GetRecords().Clicks()[i].type == ClickTypeExcludeBlock;
    }
    // The dialog starts out keeping user corrections and cuts when the block has them, so losing
    // them takes a deliberate choice.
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
    if (!c_.prompts() || !c_.prompts()->RunBlockScanDialog(request))
        return;

    if (Doc().GetViews())
        Doc().GetViews()->SetClickViewBusy(true);
    // Copied by value, because the record it points to may be removed or moved while the list is
    // rebuilt.
    const Click kept = Doc().GetSelection().Current().get() ? *Doc().GetSelection().Current().get() : Click();
    const ZoDidokOptions &chosen = request.settings;
    blockScanSensitivity_ = chosen.Sensitivity;
    blockScanDetectMode_ = static_cast<int>(chosen.DetectMode);
    // Turns the list index back into a count: index 2 becomes 3 passes, and the -1 of a plain
    // re-scan becomes 0, which the loop below treats as one pass.
    detector.SuperRepeat = std::max(chosen.SuperRepeat, -1) + 1;
    detector.AGC = chosen.AGC;
    detector.Discriminator = chosen.Discriminator;
    detector.MinMagnitude = chosen.MinMagnitude;
    detector.CorWidth = chosen.CorWidth;
    // A super-scan lays new corrections over the old ones, so it removes neither cuts nor user
    // corrections, whatever the request says.
    const bool keepCuts = super || request.keepCuts;
    const bool keepUser = super || request.keepUser;

    // A plain re-scan uses rank 1. A whole-file super-scan takes the next pass number, so the
    // first one gets 2. On a block, the highest rank found there counts: with ranks 0, 1 and 3 the
    // new one is 4, and the pass counter is raised to 4 so that a later whole-file super-scan gets
    // 5. The rank is set before the pass loop, so repeated passes share it.
    int rank = 1;
    if (super && wholeFile) {
        rank = ++superScanPass_;
    } else if (super) {
        int highest = 0;
        for (int i = std::max(Doc().GetSelection().GetBlockFirst(), 1);
             i <= Doc().GetSelection().GetBlockLast() && i + 1 < Doc().GetRecords().Clicks().GetCount(); ++i)
            highest = std::max(highest, Doc().GetRecords().Clicks()[i].rank);
        rank = highest + 1;
        superScanPass_ = std::max(superScanPass_, rank);
    }
    const int64_t blockStart = Doc().GetSelection().GetBlockStart();
    const int64_t blockEnd = Doc().GetSelection().GetBlockEnd();
    // The start is rounded down to a whole count block and shifted by the alignment offset, but
    // never falls before the clickable area. With a block size of 1000 and no offset, a selection
    // from 2500 to 4200 is scanned from 2000 to 5000.
    const int64_t lo = std::max(Doc().GetRecording().clickableStart,
                                (blockStart / Doc().GetRecording().clickCountBlockSize) *
                                        Doc().GetRecording().clickCountBlockSize +
                                    Doc().GetRecording().alignmentOffset);
    // This end is exclusive. It lies one whole count block past the rounded-down selection end, so
    // the last, partly selected count block is covered too.
    const int64_t hi = std::min(
        Doc().GetRecording().clickableEnd,
        (blockEnd / Doc().GetRecording().clickCountBlockSize) * Doc().GetRecording().clickCountBlockSize +
            Doc().GetRecording().alignmentOffset + Doc().GetRecording().clickCountBlockSize);

    std::unique_ptr<Progress> progress =
        Doc().GetViews()
            ? Doc().GetViews()->CreateProgressDialog(wholeFile ? L"Re-Scanning" : L"Re-Scanning Block")
            : nullptr;
    // The quick way is open only when nothing of the old list has to survive. The list can then be
    // emptied at once, and ScanBlock puts the originals back step by step instead of a separate
    // removal over the whole range.
    const bool fast = wholeFile && !super && !keepCuts && !keepUser;
    if (!super) {
        if (!keepCuts) {
            bool removed = false;
            // Runs from the last cut to the first, so that removing one does not shift the indices
            // still to be visited.
            for (int i = Doc().GetCuts().Blocks().GetCount() - 1; i >= 0; --i) {
                const ExcludeBlock &block = Doc().GetCuts().Blocks()[size_t(i)];
                // Half the splice length, rounded down to a multiple of 4, is added to the cut's
                // end: a splice of 20 gives 2 * 4 = 8. The cut goes only if this point lies in the
                // selection, both ends included.
                const int64_t marker = block.end + (block.splice / 8) * 4;
                if (marker >= blockStart && marker <= blockEnd) {
                    Doc().RemoveCut(i);
                    removed = true;
                }
            }
            if (removed) {
                // Done once after all removals rather than for each cut; the selection is then set
                // again from the saved positions.
                Doc().RebuildAfterCut();
                Doc().SetBlock(blockStart, blockEnd);
            }
        }
        if (progress && !fast)
            progress->AddTask(L"Remove Old Corrections", true);
    }
    const int passes = std::max(detector.SuperRepeat, 1);
    int scanTask = 0;
    if (progress) {
        // The index of the scan task, whether or not a removal task was added before it. The later
        // passes use it to replace their two tasks.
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
            // The list is reduced to its two end records, since the code here expects a head and a
            // tail even when there are no clicks.
            Doc().GetRecords().Clicks().RemoveAll();
            Doc().GetRecords().Clicks().Add(Click());
            Doc().GetRecords().Clicks().Add(Click());
            // Accepted candidates only add to these counts, so without clearing them the new
            // clicks would be counted on top of the old ones.
            std::fill(Doc().GetRecording().clickCounts.begin(), Doc().GetRecording().clickCounts.end(), 0);
            Doc().GetSelection().SetCurrentRecord(0);
            if (Doc().GetViews())
                Doc().GetViews()->Notify(change::CorrectionListReset{0});
        } else {
            Doc().RemoveCorrectionsInBlock(keepCuts, keepUser, progress.get());
            // Cue markers belong to the user like the cuts do: the block keeps its cues.
            for (uint32_t cue : Doc().GetTrackList().CuePositions()) {
                if (cue < blockStart || cue > blockEnd)
                    continue;
                bool listed = false;
                // Several records can share one position, so all of them are looked at; a cue is
                // inserted only when none of them is one already, which keeps cues from doubling.
                for (int i = Doc().GetRecords().Clicks().FindPosition(cue);
                     i + 1 < Doc().GetRecords().Clicks().GetCount() &&
                     Doc().GetRecords().Clicks()[i].position == cue;
                     ++i)
                    listed |= Doc().GetRecords().Clicks()[i].type == ClickTypeCue;
                if (!listed)
                    c_.insertRecord(Click(cue, 0, ClickTypeCue));
            }
            if (progress)
                progress->SetCurrentTask(scanTask);
        }
    }

    for (int pass = 1; pass <= passes; ++pass) {
        if (progress && pass > 1) {
            // The higher index is removed first; the other way round, the second task would have
            // moved down before its turn.
            progress->RemoveTask(scanTask + 1);
            progress->RemoveTask(scanTask);
            progress->AddTask(Format(L"Scan for Clicks; Pass %d of %d", pass, passes), true);
            progress->AddTask(Format(L"Generate Corrections; Pass %d of %d", pass, passes), true);
            progress->SetCurrentTask(scanTask);
        }
        if (progress)
            progress->SetRange(lo, hi);
        ScanBlock(detector, lo, hi, rank, fast, progress.get());
        // The repairs are applied while the new records still stand alone in the scratch array.
        // Records whose correction was declined are dropped before the merge, so they never reach
        // the main list.
        if (Doc().ApplyCorrections(Doc().GetRecords().ScratchClicks(), progress.get()))
            Doc().GetRecords().DropDeclinedCorrections(Doc().GetRecords().ScratchClicks());
        Doc().GetSelection().SetCurrentRecord(0);
        if (!fast) {
            MergeScratchRecords(progress.get());
        } else {
            // The scratch array holds clicks only, so track, cut and cue markers must be inserted
            // again before the correction list is filled from the result.
            Doc().GetRecords().Clicks() = Doc().GetRecords().ScratchClicks();
            Doc().InsertTrackMarkers();
            Doc().InsertCutMarkers();
            for (uint32_t cue : Doc().GetTrackList().CuePositions())
                c_.insertRecord(Click(cue, 0, ClickTypeCue));
            Doc().FillCorrectionList();
        }
        // Checked after the merge, so what a cancelled pass had found and put into the scratch
        // array is still in the list.
        if (progress && progress->IsCancelled())
            break;
    }
    Doc().GetRecords().ScratchClicks().RemoveAll();
    progress.reset();
    if (wholeFile) {
        Doc().SelectClick(1);
    } else {
        // The record copied before the scan becomes the free cursor, with no list record current,
        // as old indices no longer fit the rebuilt list.
        Doc().GetSelection().GetFreeCursor() = kept;
        Doc().GetSelection().SetCurrentRecord(-1);
        Doc().SetBlock(blockStart, blockEnd);
    }
    Doc().GetLevels().ForgetPeak();
    if (Doc().GetViews()) {
        Doc().GetViews()->SetClickViewBusy(false);
        Doc().GetViews()->Notify(change::ViewsUpdate{});
    }
    Doc().SetModifiedFlag();
}

// Builds the scratch array as a head record, the accepted clicks and one open candidate slot. The
// detector fills the slot, and the accept callback answers with the slot to fill next. At the end
// the open slot becomes the tail, so the array has the same shape as the main list, also after a
// stop.
int FileScan::ScanBlock(ZoDidokOptions &detector, int64_t lo, int64_t hi, int rank, bool fast,
                        Progress *progress) {
    Doc().GetRecords().ScratchClicks().RemoveAll();
    Doc().GetRecords().ScratchClicks().SetGrowBy(ClickArray::ScanGrowth);
    Doc().GetRecords().ScratchClicks().Add(Click());
    Click slot;
    slot.rank = rank;
    const int first = Doc().GetRecords().ScratchClicks().Add(slot);
    rescanRank_ = rank;
    // Identical channels have no difference to detect in, so the mode falls back to per-channel.
    // The changed mode stays in the field and is offered by the next dialog.
    if (blockScanDetectMode_ == static_cast<int>(ClickDetectMode::Differential) && identicalChannels_) {
        ShowMessageBox(LoadResourceString(61450), MB_OK | MB_ICONINFORMATION);
        blockScanDetectMode_ = static_cast<int>(ClickDetectMode::PerChannel);
    }
    const bool differential = blockScanDetectMode_ == static_cast<int>(ClickDetectMode::Differential);
    ClickScanner scanner;
    // The sensitivity may still be BlockScanNotSet, which is negative; the detector then gets 0.
    scanner.Begin(std::max(blockScanSensitivity_, 0), differential, first);

    auto lastRefresh = std::chrono::steady_clock::now();
    const auto accept = [&](int candidate, const int16_t *values) {
        const int next = AcceptCandidate(detector, candidate, values);
        const auto now = std::chrono::steady_clock::now();
        // Limits the text to one update in 600 milliseconds, however densely the clicks come.
        if (progress && now - lastRefresh > std::chrono::milliseconds(600)) {
            lastRefresh = now;
            // The head and the open slot are not clicks: 12 records mean 10 found.
            progress->SetDetailText(
                Format(L"Clicks Found = %d", Doc().GetRecords().ScratchClicks().GetCount() - 2));
        }
        return next;
    };
    const int64_t align = std::max<int64_t>(Doc().GetReader().GetFormat().blockAlign, 1);
    const int64_t dataEnd = Doc().GetReader().GetDataEnd();
    // Stopped by the user or by a failed read: the bar stays where the scan stopped.
    bool stopped = false;
    for (int64_t c = lo; c < hi; c += ClickScanner::StepPositions) {
        if (progress && progress->SetPosition(c)) {
            stopped = true;
            break;
        }
        const int64_t offset = PositionToOffset(c);
        // The originals must be copied back before the block is read, or the detector would see
        // data that is already repaired. The length is cut at the end of the data, and past that
        // end nothing is copied. A failed copy skips the read and stops the scan just as a failed
        // read does.
        stopped = (fast && offset < dataEnd &&
                   !Doc().GetReader().CopyOriginalToWork(
                       offset, std::min(align * ClickScanner::BlockFrames, dataEnd - offset))) ||
                  ReadScanBlock(c, scanner.GetBlock()) < 0;
        if (stopped)
            break;
        // A short last read is zero-filled: the step always covers its full length.
        scanner.Detect(c, ClickScanner::StepValues, Doc().GetRecords().ScratchClicks(), accept);
        Doc().GetReader().ReleasePagesBehind(offset);
    }
    // Finish can still pass a last candidate to the callback, so the slot is blanked only
    // afterwards, at the index it returns.
    const int tail = scanner.Finish(accept);
    Doc().GetRecords().ScratchClicks()[tail] = Click();
    if (progress) {
        progress->SetDetailText(
            Format(L"Clicks Found = %d", Doc().GetRecords().ScratchClicks().GetCount() - 2));
        if (!stopped)
            (void)progress->SetPosition(progress->GetRangeMaximum());
        progress->NextTask();
    }
    return Doc().GetRecords().ScratchClicks().GetCount() - 2;
}

// A rejected candidate's slot is handed back for reuse, so the array does not grow; an accepted
// one stays, is counted, and a fresh slot is added behind it.
int FileScan::AcceptRescanCandidate(ZoDidokOptions &options, int candidate, const int16_t *values) {
    Click &q = Doc().GetRecords().ScratchClicks()[candidate];
    // Strong clicks join the first pass; the rest keep the re-scan's rank (the detector may have set
    // the whole-file scan's rank of 1 while the candidate grew).
    const int rank = q.rank == 0 ? 0 : rescanRank_;
    ClickAcceptance::Rules rules;
    rules.sensitivity = blockScanSensitivity_;
    rules.minMagnitude = options.MinMagnitude;
    rules.discriminator = options.Discriminator;
    rules.agc = options.AGC;
    rules.narrow = options.CorWidth == CorrectionWidth::Narrow;
    // The scanned range is rounded outwards to whole count blocks, so the limits given to the
    // judgement are narrowed again to the selection and the clickable area.
    rules.first = std::max(Doc().GetRecording().clickableStart, Doc().GetSelection().GetBlockStart());
    rules.last = std::min(Doc().GetRecording().clickableEnd, Doc().GetSelection().GetBlockEnd());
    const auto roughness = [this](int64_t position, float &left, float &right) {
        return MeasureChannelRoughness(position, left, right);
    };
    if (!ClickAcceptance::Judge(rules, q, values, roughness)) {
        // The rank is set back for the next candidate in this slot, as the rejected one may have
        // left another value there.
        q.rank = rescanRank_;
        return candidate;
    }
    q.rank = rank;
    // With a block size of 1000, position 2500 counts in entry 2. Positions outside the table are
    // left uncounted, while the click itself is kept.
    const int64_t block = q.position / Doc().GetRecording().clickCountBlockSize;
    if (block >= 0 && static_cast<size_t>(block) < Doc().GetRecording().clickCounts.size())
        ++Doc().GetRecording().clickCounts[static_cast<size_t>(block)];
    Click next;
    next.rank = rescanRank_;
    return Doc().GetRecords().ScratchClicks().Add(next);
}

// Both lists must be sorted by position, which makes a single pass enough. With main records at
// 100 and 300 and new ones at 200 and 300, the result is 100, 200, 300, the last with the larger
// of the two widths.
void FileScan::MergeScratchRecords(Progress *progress) {
    // One walk over both lists in position order, into a new main list.
    ClickArray merged;
    merged.SetGrowBy(Doc().GetRecords().Clicks().GetCount() + Doc().GetRecords().ScratchClicks().GetCount());
    merged.Add(Doc().GetRecords().Clicks().IsEmpty() ? Click() : Doc().GetRecords().Clicks()[0]);
    // This is -1 for an empty list and 0 for a lone head; in both cases the walk takes nothing
    // from the main list, and a blank tail is added at the end.
    const int mainLast = Doc().GetRecords().Clicks().GetCount() - 1;
    int j = 1;
    for (int i = 1; i + 1 < Doc().GetRecords().ScratchClicks().GetCount(); ++i) {
        const Click &s = Doc().GetRecords().ScratchClicks()[i];
        // The comparison is strict, so a main record at the same position waits. A new record that
        // cannot join it is therefore placed in front of it.
        while (j < mainLast && Doc().GetRecords().Clicks()[j].position < s.position)
            merged.Add(Doc().GetRecords().Clicks()[j++]);
        // Only a repair can take the new one's width: a cut marker's width is its block number and a
        // boundary's its track, and a cue marker repairs nothing.
        const bool intoRecord = j < mainLast && Doc().GetRecords().Clicks()[j].position == s.position &&
                                Doc().GetRecords().Clicks()[j].width >= 0 &&
                                Doc().GetRecords().Clicks()[j].type != ClickTypeExcludeBlock &&
                                Doc().GetRecords().Clicks()[j].type >= ClickTypeUser &&
                                Doc().GetRecords().Clicks()[j].type != ClickTypeCue;
        if (!intoRecord) {
            merged.Add(s);
            continue;
        }
        // The main record is changed in place and copied later, as j does not move on here;
        // further new records at this position can join it too. It keeps its own rank and takes
        // only the larger width and, where it applies, the user type.
        Click &m = Doc().GetRecords().Clicks()[j];
        m.width = std::max(m.width, s.width);
        if (s.type == ClickTypeUser)
            m.type = ClickTypeUser;
    }
    while (j < mainLast)
        merged.Add(Doc().GetRecords().Clicks()[j++]);
    merged.Add(mainLast >= 1 ? Doc().GetRecords().Clicks()[mainLast] : Click());
    Doc().GetRecords().Clicks() = merged;
    // Indices into the old list mean nothing after the replacement, so the current record goes
    // back to the head.
    Doc().GetSelection().SetCurrentRecord(0);
    if (progress)
        progress->SetDetailText(L"Tidying Up, please wait...");
    Doc().MarkCorrectionsUnderCuts();
    Doc().FillCorrectionList();
    if (Doc().GetViews())
        Doc().GetViews()->Notify(change::SelectionMoved{});
}

// Sensitivity and detect mode come from the block scan fields, so they have to be set before this
// call. Without a selected block it returns 0 and uses up no rank.
int FileScan::SuperScanPass(ZoDidokOptions &detector, Progress *progress) {
    if (!Doc().GetSelection().HasBlock())
        return 0;
    const int rank = ++superScanPass_;
    const int64_t lo =
        std::max(Doc().GetRecording().clickableStart,
                 (Doc().GetSelection().GetBlockStart() / Doc().GetRecording().clickCountBlockSize) *
                         Doc().GetRecording().clickCountBlockSize +
                     Doc().GetRecording().alignmentOffset);
    const int64_t hi =
        std::min(Doc().GetRecording().clickableEnd,
                 (Doc().GetSelection().GetBlockEnd() / Doc().GetRecording().clickCountBlockSize) *
                         Doc().GetRecording().clickCountBlockSize +
                     Doc().GetRecording().alignmentOffset + Doc().GetRecording().clickCountBlockSize);
    if (hi <= lo)
        return 0;
    // The originals are not copied back here: the pass looks for what the earlier corrections have
    // left in the working copy.
    const int found = ScanBlock(detector, lo, hi, rank, false, progress);
    Doc().GetSelection().SetCurrentRecord(0);
    MergeScratchRecords(progress);
    return found;
}
