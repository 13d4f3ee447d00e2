#pragma once
// The track finder: where the pieces of a record side lie, read from the level of what is heard in
// each block of 4096 positions (stored times 1024, as the scan keeps it). What sounds over the noise is
// told by one judge: by spectrum (GrooveNoise), which tells the groove's noise from quiet music where
// level cannot, wherever the side's bands give the noise's spectrum; else by level over the noise's
// floor (LevelJudge), the floor digital zero on a clean digital side.
//
// A pass walks the levels at one threshold and cuts the side where the sound stays under it long
// enough to be a gap between two pieces. Passes run over a rising series of thresholds; the choice
// among them takes the pass that finds the most gaps a listener hears as such, that is 1.6 s and
// more in which nothing sounds over the surface noise, and joins again what it split where music
// still sounds over the noise; stretches where nothing but the noise sounds (a lead-in or run-out
// groove, thumps and clicks) make no piece of their own. With a wanted count, the choice stands when
// it has that count; else the first pass that reaches the count, one that finds it exactly only when
// each of its boundaries is a heard gap; else, when no pass reaches it, the choice.
//
// Boundaries are found with gaps (pre- and post-roll) on the list's sector grid; the list converts
// them to shared points when it is gapless.
#include "records/SoundJudge.h"

#include <cstdint>
#include <memory>
#include <vector>

class CTrackArray;
class ExcludeBlockArray;

class TrackFinder {
public:
    // One piece found: its gapped start and end, and the quiet stretch before it (walk steps, from
    // where the sound sank under the pass's threshold to where it rose again; both -1 for the first).
    struct Piece {
        int64_t start = 0;
        int64_t end = 0;
        int64_t quietFrom = -1;
        int64_t quietTo = -1;
        // Walk steps in which it was heard clearly over the noise and the threshold.
        int64_t heard = 0;
    };
    // The outcome of a search: the pieces, and whether a gap a listener hears was found (a single
    // track never counts as a stable result).
    struct Result {
        std::vector<Piece> pieces;
        bool reliable = false;
        bool wantedReached = true;
    };

    // grid: the list whose gapped rounding (SnapStart, SnapEnd), data range and rate the boundaries
    // follow; levels, cuts and bands may be null. With bands (what sounds in each block, band by band)
    // the finder tells the groove's noise from music by what sounds; without, by level alone.
    TrackFinder(const CTrackArray &grid, const std::vector<int> *levels, const ExcludeBlockArray *cuts,
                const std::vector<uint16_t> *bands = nullptr);

    // As many pieces as the levels show (wanted 0), or the wanted count.
    Result Find(int wanted) const;

    // The judge of what is heard: by spectrum (GrooveNoise) where the side's bands give the noise's
    // spectrum, else by level (LevelJudge).
    const SoundJudge &Judge() const { return *judge_; }
    // One pass at the threshold: the pieces it finds.
    std::vector<Piece> Pass(int threshold) const;
    // How many of the pass's boundaries lie in gaps a listener hears (see IsHeardGap).
    int CountHeardGaps(const std::vector<Piece> &pieces) const;
    // Whether the quiet stretch from..to (walk steps) holds a heard gap's length of noise alone.
    bool IsHeardGap(int64_t from, int64_t to) const;

    // Thresholds of the pass search: the threshold of step c, and the steps.
    static int Threshold(int c);
    static constexpr int SearchStep = 10, SearchLast = 90;
    static constexpr int WantedStep = 2, WantedLast = 180;

private:
    struct PassWalk;
    // The rules of a pass, each on its own. In a gap: whether the sound now ends it, where that sound
    // began, whether the gap before it was long enough to part two pieces, and where the earlier piece
    // then ends. In a piece: whether it goes on, or sinks into a gap (or was a short burst).
    bool SoundEndsGap(const PassWalk &walk) const;
    int64_t SoundStart(const PassWalk &walk, int64_t step) const;
    bool GapIsLongEnough(const PassWalk &walk, int64_t soundFrom, int64_t start) const;
    // Where the earlier track ends when a pass finds the next piece's onset and start: no sooner than
    // LatestEndInQuiet, never past the next start.
    int64_t EndOfEarlierTrack(const PassWalk &walk, int64_t onset, int64_t start) const;
    // Where a track ends at the latest, given the quiet after it (from where the sound sank under the
    // threshold to the next onset): where its sound is last heard, or a pre-roll before the quiet's middle.
    int64_t LatestEndInQuiet(int64_t quietFrom, int64_t onset) const;
    void LeaveGap(PassWalk &walk, int64_t step) const;
    void FollowPiece(PassWalk &walk, int64_t step, int level) const;
    // The steps of the shortest heard gap, as measured; the positions of the shortest track.
    int64_t HeardGapSteps() const;
    int64_t ShortestTrack() const;
    // The walk position of step i (the block it reads starts there).
    int64_t Position(int64_t step) const;
    // The first step of the sound that ended a gap at step i: back over what sounds over the noise and
    // one block more, no further than from.
    int64_t FirstHeard(int64_t step, int64_t from) const;
    // The last step of a ring-out or fade heard over the noise after the sound sank under the
    // threshold at step from, no further than to.
    int64_t LastHeard(int64_t from, int64_t to) const;
    // The same for the side's last piece, over the short dips of its last breaths.
    int64_t LastBreath(int64_t from, int64_t to) const;
    // The level of step i on the walk (-1: it reads none).
    int Level(int64_t i) const {
        const int measured = measured_[size_t(i)];
        return measured < 0 ? -1 : measured / 1024;
    }
    // Whether something sounds over the noise at the step, as the judge hears it.
    bool Sounds(int64_t step) const;
    // Pieces heard clearly for less than a second go to their nearer neighbour, a first note to the
    // piece after it; tracks shorter than the shortest merge as the list merges them
    // (CTrackArray::MergeShortTracks).
    void DropSwells(std::vector<Piece> &pieces) const;
    // Whether a piece heard clearly for less than a second is a first note: heard clearly for a tenth
    // of a second or more, after a gap a listener hears.
    bool IsFirstNote(const Piece &swell) const;
    void MergeShort(std::vector<Piece> &pieces) const;
    // With a wanted count: the search without one when it finds that count, else the first pass that
    // reaches it (one that finds it exactly only when each of its boundaries is a heard gap), else the
    // search without a count.
    Result FindWanted(int wanted) const;
    // Without: the choice among the passes.
    Result ChooseAmongPasses() const;
    // Joins the pieces on either side of every boundary that is no heard gap.
    void JoinUnheardGaps(std::vector<Piece> &pieces) const;
    // The ends of the tracks chosen: each before a gap no later than LatestEndInQuiet, the last where
    // its sound is last heard.
    void SettleTrackEnds(std::vector<Piece> &pieces) const;

    const CTrackArray &grid_;
    // The level of each step as measured (-1: the step reads no level), 1024 times as fine as the
    // walk's: near digital zero a unit of the walk is as loud as the noise itself.
    std::vector<int> measured_;
    int64_t bytesPerSecond_ = 0;
    // The one judge. Where the two would disagree, the spectrum holds: level cannot tell a soft passage
    // a few dB over the noise from the noise, while the spectrum, learned from the gaps between the
    // pieces, hears the gaps as nothing whatever lies at the side's ends. The level judges only where
    // the side gives no spectrum, or no noise to learn one from.
    std::unique_ptr<SoundJudge> judge_;
    // Where the noise lies about the last bit, the level's judge of the last breaths of the side's last
    // piece (LastBreath).
    std::unique_ptr<SoundJudge> breath_;
};
