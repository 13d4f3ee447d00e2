#include "records/TrackFinder.h"

#include "records/CTrackArray.h"
#include "records/ExcludeBlockArray.h"
#include "records/GrooveNoise.h"
#include "records/LevelJudge.h"
#include "records/SoundSpectrum.h"

#include <algorithm>
#include <cmath>

namespace {

// Positions a level block covers.
constexpr int64_t kBlock = 4096;
// In a gap the envelope rises at most this much a block, so that a click does not end the gap; in a
// track it falls to nine tenths a block, so that a rest between two notes does not end the track.
constexpr int kEnvelopeRise = 10;
constexpr int kEnvelopeFallNumerator = 9, kEnvelopeFallDenominator = 10;
// The most blocks that a click lifts the level: a longer run over the threshold is sound.
constexpr int kClickBlocks = 2;
// Soft pulses (a hi-hat, a bell tolling) over the threshold in this many blocks of the last
// kRhythmWindow end a gap, though each dies to the noise before the envelope rises over the
// threshold; clicks in a gap, a few a second, come nowhere near as many.
constexpr int kRhythmWindow = 22;
constexpr int kRhythmBlocks = 7;
// The shortest stretch of surface noise alone that a listener takes for a gap between two pieces, in
// fifths of a second, and the blocks a click at either edge of the gap (or the edges falling inside a
// block) may take from it as measured: a 1.6 s gap measures at least 1.55 s, a 1.5 s rest at most 1.51 s.
constexpr int64_t kHeardGapFifths = 8;
constexpr int64_t kHeardGapEdgeBlocks = 2;
// A heard gap: a stretch of a heard gap's length in which no more than one block in kGapSoundShare
// sounds over the noise (the clicks of a worn record; soft pulses and hits sound in far more).
constexpr int64_t kGapSoundShare = 8;
// A piece heard clearly for less than a second in all is no piece: a swell of the noise, a first note
// near it.
constexpr int64_t kPieceHeardSeconds = 1;
// Such a sound heard clearly for at least this long, out of a heard gap, is a first note: a click or a
// thump is heard clearly for a block or two, a swell of the noise not at all.
constexpr double kFirstNoteSeconds = 0.1;
// The shortest track (a burst shorter than it only moves a start, and shorter tracks merge into a
// neighbour) and the shortest open last track, in seconds.
constexpr double kShortestTrackSeconds = 1.133786848072563;
constexpr double kMinLastSeconds = 4.535147392290249;
// The longest dip under the noise's swells within the last breaths of a fade, in seconds.
constexpr double kBreathDipSeconds = 0.1;

} // namespace

TrackFinder::TrackFinder(const CTrackArray &grid, const std::vector<int> *levels,
                         const ExcludeBlockArray *cuts, const std::vector<uint16_t> *bands)
    : grid_(grid), bytesPerSecond_(grid.GetBytesPerSecond()) {
    const int64_t levelCount = levels ? static_cast<int64_t>(levels->size()) : 0;
    const int64_t bandBlocks = bands ? int64_t(bands->size() / sound_spectrum::Bands) : 0;
    std::vector<uint16_t> walkBands;
    // Positions are walked from the data start, so that the boundaries land where the levels say and
    // not a data start further on.
    for (int64_t pos = grid.GetDataStart() + kBlock; pos < grid.GetDataEnd(); pos += kBlock) {
        const int64_t filePosition = cuts ? cuts->SplicedToFilePosition(pos) : pos;
        const int64_t k = filePosition / kBlock;
        measured_.push_back(k < 0 || k >= levelCount - 1 ? -1 : (*levels)[size_t(k)]);
        if (bandBlocks > 0) {
            const bool read = k >= 0 && k < bandBlocks && k < levelCount - 1;
            for (int b = 0; b < sound_spectrum::Bands; ++b)
                walkBands.push_back(read ? (*bands)[size_t(k * sound_spectrum::Bands + b)] : 0);
        }
    }
    // The spectrum tells the groove's noise from quiet music where level cannot; the level judges
    // only where the side gives no spectrum, or no noise to learn one from (a clean digital source).
    const double stepMinutes = double(kBlock) / double(std::max<int64_t>(bytesPerSecond_, 1)) / 60;
    bool clean = false;
    if (!walkBands.empty()) {
        auto groove = std::make_unique<GrooveNoise>(walkBands, double(bytesPerSecond_) / double(kBlock));
        clean = groove->IsClean();
        if (groove->IsKnown()) {
            // Over noise about the last bit, a fade's last breaths lie level with the noise, where its
            // spectrum no longer stands out of it: the last track's end is heard by level as well.
            if (groove->AtTheLastBit())
                breath_ = std::make_unique<LevelJudge>(measured_, HeardGapSteps(), stepMinutes);
            judge_ = std::move(groove);
            return;
        }
    }
    judge_ = std::make_unique<LevelJudge>(measured_, HeardGapSteps(), stepMinutes, clean);
}

bool TrackFinder::Sounds(int64_t step) const {
    return judge_->Sounds(step);
}

int TrackFinder::Threshold(int c) {
    return static_cast<int>(20.0 * std::pow(2.0, c / 20.0));
}

int64_t TrackFinder::HeardGapSteps() const {
    return std::max<int64_t>(1, bytesPerSecond_ * kHeardGapFifths / 5 / kBlock - kHeardGapEdgeBlocks);
}

int64_t TrackFinder::Position(int64_t step) const {
    return grid_.GetDataStart() + kBlock * (step + 1);
}

bool TrackFinder::IsHeardGap(int64_t from, int64_t to) const {
    const int64_t window = HeardGapSteps();
    if (from < 0 || to - from < window)
        return false;
    // The gap begins where the sound before it is no longer heard over the noise: the tail of a fade
    // or a ring-out under the pass's threshold is no part of it, and leaves the clicks their allowance.
    from = LastHeard(from, to);
    const auto heard = [this](int64_t i) { return Sounds(i) ? 1 : 0; };
    // A sliding count of the steps that sound over the noise.
    int64_t sounding = 0;
    for (int64_t i = from; i < to; ++i) {
        sounding += heard(i);
        if (i - from >= window)
            sounding -= heard(i - window);
        if (i - from + 1 >= window && sounding * kGapSoundShare <= window)
            return true;
    }
    return false;
}

int64_t TrackFinder::FirstHeard(int64_t step, int64_t from) const {
    while (step > from && step > 0 && Sounds(step - 1))
        --step;
    // The block before may hold the attack's first milliseconds, too few to lift its level.
    return step > from && step > 0 ? step - 1 : step;
}

int64_t TrackFinder::LastHeard(int64_t from, int64_t to) const {
    int64_t step = from;
    while (step + 1 < to && Sounds(step))
        ++step;
    return step;
}

// What one pass knows as it walks the levels.
struct TrackFinder::PassWalk {
    explicit PassWalk(int t) : threshold(t), over(kRhythmWindow, 0) {}

    int threshold;
    std::vector<Piece> pieces;
    bool inGap = true;
    int envelope = 0;
    // Where the level itself last went under the threshold and over it (-1: it is not on that side
    // now), and where it went under before the current gap. After a loud stop the envelope lags the
    // level by its slow fall, which can take a second and more: a gap is long enough when the
    // envelope says so, or when the level stayed under the threshold for a heard gap. A click lifts
    // the level for a block or two (loudBlocks counts them) and the quiet goes on under it.
    int64_t quietFrom = -1, loudFrom = -1, droppedAt = 0;
    int loudBlocks = 0;
    // A sound that rises out of a gap and falls back as soon as a burst at a track's start would (a
    // swell of the noise, the last breath of a fade) does not end the gap: its length is still counted
    // from where the earlier track stopped, held in gapEnd. burstStart is where such a sound rose, or
    // -1 when none is being heard.
    int64_t gapEnd = 0, burstStart = -1;
    // The last kRhythmWindow blocks over the threshold, as a ring, and how many there are.
    std::vector<char> over;
    int overCount = 0;

    // The level's own runs under and over the threshold, and the blocks over it of late.
    void Follow(int64_t step, int level) {
        if (level < threshold) {
            loudFrom = -1;
            loudBlocks = 0;
            if (quietFrom < 0)
                quietFrom = step;
        } else {
            if (++loudBlocks > kClickBlocks)
                quietFrom = -1;
            if (level > threshold && loudFrom < 0)
                loudFrom = step;
        }
        char &slot = over[size_t(step % kRhythmWindow)];
        overCount += int(level > threshold) - int(slot);
        slot = char(level > threshold);
    }
    bool Pulses() const { return overCount >= kRhythmBlocks; }
};

bool TrackFinder::SoundEndsGap(const PassWalk &walk) const {
    // A steady sound lifts the slowly rising envelope over the threshold; a sound over it for longer
    // than a click does, or pulses that die to the noise between them, end the gap as well.
    return walk.envelope > walk.threshold || walk.loudBlocks > kClickBlocks || walk.Pulses();
}

int64_t TrackFinder::SoundStart(const PassWalk &walk, int64_t step) const {
    // Its run over the threshold, or its first pulse.
    int64_t from = walk.loudFrom >= 0 ? walk.loudFrom : step;
    if (walk.Pulses())
        for (int64_t j = std::max<int64_t>(0, step - kRhythmWindow + 1); j < step; ++j)
            if (Level(j) > walk.threshold)
                return std::min(from, j);
    return from;
}

bool TrackFinder::GapIsLongEnough(const PassWalk &walk, int64_t soundFrom, int64_t start) const {
    const Piece &track = walk.pieces.back();
    // The envelope's gap with its rolls, the level's quiet for a heard gap, or the gap counted from
    // where the earlier track stopped, past a burst.
    return start > track.end + bytesPerSecond_ || soundFrom - walk.droppedAt >= HeardGapSteps() ||
           start > walk.gapEnd + bytesPerSecond_;
}

int64_t TrackFinder::EndOfEarlierTrack(const PassWalk &walk, int64_t onset, int64_t start) const {
    // The earlier track keeps what is heard of it over the noise (a ring-out or a fade sinks under the
    // threshold well before it sinks into the noise; the post-roll follows it), and ends no sooner than
    // 80 sectors (the pre-roll) before the middle of the quiet, so that made gapless the boundary lies
    // in the middle; it never reaches the next start, so that made gapless the boundary lies before
    // the next piece is first heard.
    return std::min(std::max(walk.pieces.back().end, LatestEndInQuiet(walk.droppedAt, onset)), start);
}

int64_t TrackFinder::LatestEndInQuiet(int64_t quietFrom, int64_t onset) const {
    const int64_t last = LastHeard(quietFrom, onset);
    const int64_t quiet = Position(quietFrom);
    const int64_t middle = quiet + std::max<int64_t>(Position(onset) - quiet, 0) / 2;
    return std::max(grid_.SnapEnd(Position(last + 1)), grid_.SnapStart(middle));
}

void TrackFinder::LeaveGap(PassWalk &walk, int64_t step) const {
    walk.inGap = false;
    const int64_t soundFrom = SoundStart(walk, step);
    const int64_t onset =
        FirstHeard(soundFrom, walk.pieces.empty() ? 0 : std::max<int64_t>(walk.droppedAt, 0));
    const int64_t start = grid_.SnapStart(Position(onset));
    if (walk.pieces.empty()) {
        walk.pieces.push_back({start, 0, -1, -1, 0});
    } else if (GapIsLongEnough(walk, soundFrom, start)) {
        walk.pieces.back().end = EndOfEarlierTrack(walk, onset, start);
        walk.pieces.push_back({start, 0, walk.droppedAt, onset, 0});
    } else {
        // A short gap: the track goes on.
        walk.pieces.back().end = 0;
        walk.burstStart = start;
    }
}

void TrackFinder::FollowPiece(PassWalk &walk, int64_t step, int level) const {
    const int64_t shortest = ShortestTrack();
    Piece &track = walk.pieces.back();
    if (judge_->ClearlyHeard(step, level, walk.threshold))
        ++track.heard;
    if (walk.envelope >= walk.threshold)
        return;
    const int64_t pos = Position(step);
    if (pos > track.start + shortest) {
        walk.inGap = true;
        track.end = grid_.SnapEnd(pos);
        walk.droppedAt = walk.quietFrom;
        if (walk.burstStart < 0 || pos > walk.burstStart + shortest)
            walk.gapEnd = track.end;
        walk.burstStart = -1;
    } else {
        // A short burst only moves the start.
        track.start = grid_.SnapStart(pos);
    }
}

std::vector<TrackFinder::Piece> TrackFinder::Pass(int threshold) const {
    PassWalk walk(threshold);
    for (int64_t i = 0; i < static_cast<int64_t>(measured_.size()); ++i) {
        const int level = Level(i);
        if (level < 0)
            continue;
        walk.Follow(i, level);
        if (walk.inGap) {
            walk.envelope = std::min(level, walk.envelope + kEnvelopeRise);
            if (SoundEndsGap(walk))
                LeaveGap(walk, i);
        } else {
            walk.envelope =
                std::max(level, walk.envelope * kEnvelopeFallNumerator / kEnvelopeFallDenominator);
            FollowPiece(walk, i, level);
        }
    }
    std::vector<Piece> &pieces = walk.pieces;
    if (pieces.empty()) {
        pieces.push_back({grid_.SnapStart(grid_.GetEarliestBoundary()),
                          grid_.SnapEnd(grid_.GetLatestBoundary()), -1, -1, 0});
        return pieces;
    }
    if (pieces.back().end == 0) {
        pieces.back().end = grid_.GetLatestBoundary();
        // The only track stays even when short: a side always holds one.
        const int64_t minLast = static_cast<int64_t>(double(bytesPerSecond_) * kMinLastSeconds);
        if (pieces.back().end - pieces.back().start < minLast && pieces.size() > 1)
            pieces.pop_back();
    }
    DropSwells(pieces);
    MergeShort(pieces);
    return pieces;
}

bool TrackFinder::IsFirstNote(const Piece &swell) const {
    return double(swell.heard * kBlock) >= kFirstNoteSeconds * double(bytesPerSecond_) &&
           IsHeardGap(swell.quietFrom, swell.quietTo);
}

void TrackFinder::DropSwells(std::vector<Piece> &pieces) const {
    // The nearer neighbour takes the swell's time; the gap before it goes with it when that is the
    // next piece. A first note goes to the next piece however near the piece before: after a gap a
    // listener hears, it is the next piece beginning, whether a rest or soft playing, under the noise
    // or barely over it, lies between the note and the rest of the piece.
    for (size_t i = 0; i < pieces.size() && pieces.size() > 1;) {
        if (pieces[i].heard * kBlock >= kPieceHeardSeconds * bytesPerSecond_) {
            ++i;
            continue;
        }
        const Piece &swell = pieces[i];
        const bool note = i + 1 < pieces.size() && IsFirstNote(swell);
        if (i == 0 || note ||
            (i + 1 < pieces.size() && pieces[i + 1].start - swell.end < swell.start - pieces[i - 1].end)) {
            pieces[i + 1].start = swell.start;
            pieces[i + 1].quietFrom = swell.quietFrom;
            pieces[i + 1].quietTo = swell.quietTo;
            // The note's clear sound goes with it: where a pass parts the soft playing after the note
            // from its piece as a swell of its own, that swell then opens the piece with the note.
            if (note)
                pieces[i + 1].heard += swell.heard;
        } else
            pieces[i - 1].end = swell.end;
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

int64_t TrackFinder::ShortestTrack() const {
    return static_cast<int64_t>(double(bytesPerSecond_) * kShortestTrackSeconds);
}

void TrackFinder::MergeShort(std::vector<Piece> &pieces) const {
    if (pieces.size() <= 1)
        return;
    // The list's own rule, on a list of the pieces; each track left holds a run of them from the one
    // whose start it kept, and takes that one's quiet before it and the clear sound of all.
    CTrackArray list(grid_);
    list.Truncate(1);
    for (const Piece &piece : pieces)
        list.AddUntitledTrack(piece.start, piece.end);
    if (list.MergeShortTracks(ShortestTrack()) == int(pieces.size()))
        return;
    std::vector<Piece> merged;
    size_t next = 0;
    for (int t = 1; t < list.GetCount(); ++t) {
        Piece piece = pieces[next];
        piece.start = list[t].start;
        piece.end = list[t].end;
        piece.heard = 0;
        for (; next < pieces.size() && (t + 1 == list.GetCount() || pieces[next].start < list[t + 1].start);
             ++next)
            piece.heard += pieces[next].heard;
        merged.push_back(piece);
    }
    pieces = std::move(merged);
}

int TrackFinder::CountHeardGaps(const std::vector<Piece> &pieces) const {
    int count = 0;
    for (size_t i = 1; i < pieces.size(); ++i)
        count += IsHeardGap(pieces[i].quietFrom, pieces[i].quietTo) ? 1 : 0;
    return count;
}

void TrackFinder::JoinUnheardGaps(std::vector<Piece> &pieces) const {
    for (size_t i = 1; i < pieces.size();) {
        if (IsHeardGap(pieces[i].quietFrom, pieces[i].quietTo)) {
            ++i;
            continue;
        }
        pieces[i - 1].end = pieces[i].end;
        pieces[i - 1].heard += pieces[i].heard;
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

TrackFinder::Result TrackFinder::Find(int wanted) const {
    Result result = wanted > 0 ? FindWanted(wanted) : ChooseAmongPasses();
    SettleTrackEnds(result.pieces);
    return result;
}

void TrackFinder::SettleTrackEnds(std::vector<Piece> &pieces) const {
    if (pieces.empty())
        return;
    // In a pass a track ends where its envelope sinks under the threshold, which after a hard stop (a
    // gap muted in an editor) lags the sound by a second and more. The track chosen ends where its
    // sound is last heard, or a pre-roll before the middle of the quiet: made gapless, the boundary
    // then lies in the middle of the gap, before a next piece that rises out of the noise slowly.
    for (size_t i = 1; i < pieces.size(); ++i) {
        const Piece &next = pieces[i];
        if (next.quietFrom < 0 || next.quietTo <= next.quietFrom)
            continue;
        const int64_t end = LatestEndInQuiet(next.quietFrom, next.quietTo);
        Piece &before = pieces[i - 1];
        if (end > before.start && end < before.end)
            before.end = end;
    }
    // The last track keeps what is heard of its last piece after the pass's end (a ring-out or a fade
    // sinking into the run-out): no music is cut from the side's end.
    Piece &last = pieces.back();
    const int64_t steps = int64_t(measured_.size());
    const int64_t step = (last.end - grid_.GetDataStart()) / kBlock - 1;
    if (step >= 0 && step < steps)
        last.end = std::max(last.end, std::min(grid_.SnapEnd(Position(LastBreath(step, steps) + 1)),
                                               grid_.GetLatestBoundary()));
}

int64_t TrackFinder::LastBreath(int64_t from, int64_t to) const {
    // The last of a fade sinks to the noise's level, where the noise's own swells hide it now and then
    // for a block or two: a dip shorter than kBreathDipSeconds does not end it.
    const int64_t dip = std::max<int64_t>(1, int64_t(kBreathDipSeconds * double(bytesPerSecond_)) / kBlock);
    int64_t last = LastHeard(from, to);
    for (int64_t step = last + 1; step < to && step - last <= dip; ++step)
        if (Sounds(step) || (breath_ && breath_->Sounds(step)))
            last = step;
    return last;
}

TrackFinder::Result TrackFinder::FindWanted(int wanted) const {
    // The search without a count places boundaries where the gaps are heard: when it finds the count,
    // it stands.
    Result found = ChooseAmongPasses();
    found.reliable = true;
    if (int(found.pieces.size()) == wanted)
        return found;
    // Else the first pass, as the thresholds rise, that reaches the count; one that finds it exactly
    // stands only where every boundary lies in a gap where nothing but the noise sounds, for a boundary
    // elsewhere would part a piece (in its soft opening, say) to make up the count.
    for (int c = WantedStep; c <= WantedLast; c += WantedStep) {
        std::vector<Piece> pieces = Pass(Threshold(c));
        const int count = int(pieces.size());
        const bool heard = CountHeardGaps(pieces) == count - 1;
        if (count == wanted && heard)
            return {std::move(pieces), true, true};
        // Past the count: the side holds more pieces than asked where every boundary of the pass is
        // a heard gap; else the pass parts a piece, and the side holds fewer than asked.
        if (count > wanted) {
            if (heard)
                return {std::move(pieces), true, false};
            break;
        }
    }
    // More than the side holds: the pieces found.
    found.wantedReached = false;
    return found;
}

TrackFinder::Result TrackFinder::ChooseAmongPasses() const {
    // The pass that finds the most heard gaps, the lowest of equals: its threshold lies over the
    // noise, and under the music of the pieces, whatever the passes around it count; what it split
    // where music still sounds over the noise is joined again.
    Result result;
    int best = -1;
    for (int c = SearchStep; c <= SearchLast; c += SearchStep) {
        std::vector<Piece> pieces = Pass(Threshold(c));
        const int heard = CountHeardGaps(pieces);
        if (heard > best) {
            best = heard;
            result.pieces = std::move(pieces);
        }
    }
    JoinUnheardGaps(result.pieces);
    result.reliable = best > 0;
    return result;
}
