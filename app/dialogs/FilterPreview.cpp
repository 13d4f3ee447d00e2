/*
 * Filters a stretch of the working copy in place and keeps two copies of it, the samples before
 * and after. Prepare picks the range, saves the originals, marks the range as the document's block
 * and runs the filters; the two write-back methods then swap either copy in without filtering
 * again. Restore ends the test, and an empty range means that nothing is out of place.
 */
#include "app/dialogs/FilterPreview.h"

#include "document/CPellar3Doc.h"
#include "foundation/Progress.h"

#include <algorithm>

FilterPreview::FilterPreview(CPellar3Doc &doc, const FilterOptions &settings)
    : doc_(doc), settings_(settings) {}

// Restore uses the document, so the document must outlive this object.
FilterPreview::~FilterPreview() {
    Restore();
}

FilterPreview::Prepared FilterPreview::Prepare(const FilterOptions &settings, int mode, Progress *progress,
                                               const std::function<void()> &beforeFiltering) {
    if (filteredValid_ && settings == settings_)
        return Prepared::Cached;
    settings_ = settings;
    // The old range must be put back before the new one is read, or filtered samples would be
    // saved as originals.
    Restore();
    filteredValid_ = false;

    const int period = settings.PreviewPeriod == PreviewLength::Long ? 20 : 4;
    const int rate = std::max(1, static_cast<int>(doc_.GetReader().GetFormat().sampleRate));
    // For a short preview of two channels at 44100 this is 4 * 2 * 44100 = 352800; without a
    // current click the range is twice that from the recording's start.
    const int64_t margin = int64_t(period) * std::max(1, doc_.GetRecording().sourceChannels) * rate;
    int64_t start = doc_.GetRecording().start, end = doc_.GetRecording().start + 2 * margin;
    if (const Click *click = doc_.GetSelection().Current().get())
        doc_.GetClickRange(*click, margin, start, end);
    start = std::max(start, doc_.GetRecording().start);
    end = std::min(end, doc_.GetRecording().end);
    // Whole frames from the start, so that the range reads and writes back the same samples.
    end = start + (std::max<int64_t>(0, end - start) / 4) * 4;
    if (end <= start)
        return Prepared::Unfiltered;
    rangeStart_ = start;
    rangeEnd_ = end;
    // On a failed read the range is emptied again, so that Restore does not write back samples
    // that were never read.
    if (!doc_.ReadRangeSamples(rangeStart_, rangeEnd_, original_)) {
        rangeStart_ = rangeEnd_ = 0;
        return Prepared::Unfiltered;
    }
    doc_.SetBlockRange(start, end);
    if (progress)
        progress->SetRange(start, end);
    if (mode == 0)
        return Prepared::Unfiltered;

    if (beforeFiltering)
        beforeFiltering();
    ++filterRuns_;
    const int64_t result = doc_.ApplyFiltersToRange(start, end, settings, true, progress);
    // The result is read back from the working copy. If the run or this read fails, the range and
    // the originals stay, so Restore can still undo a partial run.
    if (result == 0 && doc_.ReadRangeSamples(rangeStart_, rangeEnd_, filtered_))
        filteredValid_ = true;
    if (progress)
        progress->SetRange(0, 1);
    return filteredValid_ ? Prepared::Filtered : Prepared::Unfiltered;
}

bool FilterPreview::WriteFilteredBack() {
    if (!filteredValid_ || !HasRange())
        return false;
    return doc_.GetReader().WriteBackSamples(filtered_) != 0;
}

bool FilterPreview::WriteOriginalBack() {
    if (!HasRange())
        return false;
    return doc_.GetReader().WriteBackSamples(original_) != 0;
}

void FilterPreview::Restore() {
    if (!HasRange())
        return;
    doc_.GetReader().WriteBackSamples(original_);
    rangeStart_ = rangeEnd_ = 0;
    filteredValid_ = false;
    doc_.ClearBlock();
    // The test range was a block, which leaves only the free cursor current: the record nearest to it
    // (the one that was current before, as a rule) is current again.
    Selection &selection = doc_.GetSelection();
    const ClickArray &clicks = doc_.GetRecords().Clicks();
    // The first and last entries are left out of the choice, so usable indexes run from 1 to the
    // count less 2.
    const int last = clicks.GetCount() - 2;
    if (selection.GetCurrentIndex() != -1 || last < 1)
        return;
    const int64_t at = selection.GetFreeCursor().position;
    int index = std::clamp(clicks.FindPosition(at), 1, last);
    // With neighbours at 100 and 200 and the cursor at 120, the distances are 20 and 80, so the
    // earlier one is taken; a tie keeps the later.
    if (index > 1 && at - clicks[index - 1].position < clicks[index].position - at)
        --index;
    doc_.SelectClick(index);
}
