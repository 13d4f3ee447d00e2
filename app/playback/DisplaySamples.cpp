/*
 * Walks the file position forward to fill a stretch of the spliced timeline: plain audio up to the
 * next splice region, that cut's fade, then on from behind the cut.
 */
#include "app/playback/DisplaySamples.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/CPellar3Doc.h"

#include <algorithm>

void ReadDisplaySamples(CPellar3Doc &doc, int mode, int16_t *values, int64_t position, int64_t count) {
    InputFileReader &reader = doc.GetReader();
    ExcludeBlockArray &cuts = doc.GetCuts().BlocksForChange();
    int64_t file = doc.SplicedToFilePosition(position);
    int64_t done = 0;
    while (done < count) {
        // The first cut whose splice region is not behind us.
        int next = -1;
        // Taking the first match relies on the cuts being in file order.
        for (int i = 0; i < cuts.GetCount(); ++i)
            if (cuts[size_t(i)].end + cuts[size_t(i)].splice > file) {
                next = i;
                break;
            }
        int64_t limit = count - done;
        if (next >= 0) {
            const ExcludeBlock &cut = cuts[size_t(next)];
            // With a cut from 1000 to 3000 and a splice of 200, reading from 0 gives 800 plain
            // bytes, then 200 of fade, and goes on at 3200. Inside the region the limit is
            // negative, so the fade is taken from its beginning.
            limit = std::min(limit, cut.start - cut.splice - file);
        }
        if (limit > 0) {
            reader.ReadSamples16(values + done / 2, file, limit, mode);
            done += limit;
            file += limit;
            continue;
        }
        ExcludeBlock &cut = cuts[size_t(next)];
        if (!cut.GetSamples())
            reader.PrepareSpliceFade(cut, mode);
        const int64_t n = std::min<int64_t>(cut.splice, count - done) / 2 * 2;
        if (n <= 0)
            break;
        if (const ExcludeBlockSamples *samples = cut.GetSamples())
            samples->GetBuffer(std::clamp(mode, 0, 2))
                .GetSamples16(values + done / 2, 0, static_cast<int>(n / 2));
        else
            std::fill(values + done / 2, values + (done + n) / 2, int16_t(0));
        done += n;
        file = cut.end + cut.splice;
    }
}

// For a region starting at 800 with a splice of 200, positions 801 to 999 give 800, while 800 and
// 1000 stay.
int64_t SnapToSpliceStart(CPellar3Doc &doc, int64_t position) {
    ExcludeBlockArray &cuts = doc.GetCuts().BlocksForChange();
    for (int i = 0; i < cuts.GetCount(); ++i) {
        const ExcludeBlock &cut = cuts[size_t(i)];
        const int64_t a = doc.FileToSplicedPosition(cut.start - cut.splice);
        if (position > a && position < a + cut.splice)
            return a;
    }
    return position;
}
