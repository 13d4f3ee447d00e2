#pragma once
// What the track finder asks of a judge of what is heard on a side: whether something sounds over the
// surface noise at a step of its walk (a gap holds nothing that does), and whether music is heard
// clearly there over a pass's threshold (a piece holds a second of it). The finder holds one judge:
// by level over the noise's floor (LevelJudge), or by spectrum (GrooveNoise).
#include <cstdint>

class SoundJudge {
public:
    virtual ~SoundJudge() = default;
    virtual bool Sounds(int64_t step) const = 0;
    // level: the step's level on the walk; threshold: the pass's.
    virtual bool ClearlyHeard(int64_t step, int level, int threshold) const = 0;
};
