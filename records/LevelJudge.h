#pragma once
// What is heard on a side judged by level alone, where the side holds no band levels or no noise to
// learn a spectrum from (a clean digital source): the surface noise's floor is the median level of the
// gaps between pieces (stretches of a heard gap's length with louder sound on either side), followed
// from gap to gap along the side; a step sounds a little over it, and music is heard clearly well over
// it.
#include "records/SoundJudge.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LevelJudge : public SoundJudge {
public:
    // measured: the level of each step as the scan measures it, 1024 times the walk's (-1: the step
    // reads none), kept by reference; gapSteps: the steps of the shortest heard gap; stepMinutes: the
    // minutes a step lasts. On a clean digital side (clean) the floor is digital zero: everything else
    // is heard, and only the zero between pieces parts them.
    LevelJudge(const std::vector<int> &measured, int64_t gapSteps, double stepMinutes, bool clean = false);

    bool Sounds(int64_t step) const override {
        return measured_[std::size_t(step)] > heardAt_[std::size_t(step)];
    }
    // level and threshold as the walk has them.
    bool ClearlyHeard(int64_t step, int level, int threshold) const override;
    // The surface noise's floor at a step, as the walk has it.
    int NoiseLevel(int64_t step) const;

private:
    void MeasureFloor(double stepMinutes);
    void FollowFloor();
    // The median level of steps from..from + count.
    int MedianLevel(int64_t from, int64_t count) const;

    // The floor's level is measured as finely as the scan measures: noise about the last bit (at
    // -90 dBFS) is one or two units of the walk, and a fade at its level would be lost in the rounding.
    int MeasuredNoise(int64_t step) const;

    const std::vector<int> &measured_;
    int64_t gapSteps_;
    bool clean_;
    // The floor of each window (as measured); over heardAt_ (as measured) a step sounds over it, over
    // pieceAt_ (as the walk has it) it is clearly heard.
    std::vector<int> noiseAt_;
    std::vector<int> heardAt_;
    std::vector<int> pieceAt_;
};
