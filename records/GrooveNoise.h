#pragma once
// The groove's noise on a side, told from music by what sounds rather than by level: surface noise and
// converter hiss are broadband and steady and keep one spectrum (up to its level) wherever only they
// sound, while music, however soft, stands out of that spectrum in some band. The noise the gaps are
// judged by is learned from the steady stretches between the pieces. Several that agree with one
// another (one shape, one level) are the gaps whatever their colour: the groove's noise is seldom plain
// pink (a dull pickup or a 78 rolls it off in the treble, rumble raises the bass, some is brown). A lone
// one must be smooth, and steady music between two louder stretches (an even passage, a pad, a
// sustained chord) over which the noise at the ends lies is no such stretch. What lies before the first
// piece and after the last (converter hiss, dither, lead-in and run-out grooves of any colour, quieter
// or duller), however long, neither chooses the noise nor sets its usual level, and, being steady
// noise, never sounds. Only a side with no noise between its pieces (one piece, a medley, gaps muted to
// zero) learns it from its ends. A side with no steady noise at all but digital zero, or whose "noise"
// the music fades far under, is a clean digital source. The noise's level is followed along the side;
// a step sounds where some band rises out of the noise's spectrum, or the whole spectrum well over the
// noise's level: a lead-in or run-out groove a few dB louder, rising noise or a step in it between two
// gaps sound no more than the gaps do.
#include "records/SoundJudge.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

class GrooveNoise : public SoundJudge {
public:
    // bands: the stored band values (sound_spectrum's layout) of each step of the walk, in order, an
    // empty row (all 0) where the step reads nothing; stepsPerSecond: steps a second.
    GrooveNoise(const std::vector<uint16_t> &bands, double stepsPerSecond);

    // Whether the noise's spectrum was found (else nothing sounds, and the finder judges by level).
    bool IsKnown() const { return known_; }
    // Whether the side holds no noise at all but digital zero: a clean digital source, where only
    // the zero between its pieces parts them.
    bool IsClean() const { return clean_; }
    // Whether the noise was learned from gaps that hold noise about the last bit (a clean source's
    // dither, noise at -90 dBFS).
    bool AtTheLastBit() const { return lastBit_; }
    // Whether something sounds over the noise at the step, and whether music is heard clearly there.
    bool Sounds(int64_t step) const override { return sounds_[std::size_t(step)] != 0; }
    bool Clear(int64_t step) const { return clear_[std::size_t(step)] != 0; }
    // Music heard clearly over the noise, and its level over the pass's threshold.
    bool ClearlyHeard(int64_t step, int level, int threshold) const override {
        return level > threshold && Clear(step);
    }

private:
    // A run of windows of one steady sound: its first and last window.
    struct Run {
        int64_t first = 0, last = 0;
    };
    // Each window's spectrum in dB (its loudest steps left out: a click), whether it is usable (every
    // step reads something, no band is empty, no step far under the rest), and its loudness in all.
    struct Windows {
        std::vector<std::vector<float>> spectra;
        std::vector<char> usable;
        std::vector<float> loudness;
        // A run's mean spectrum in dB over its usable windows.
        std::vector<float> Mean(const Run &run) const;
    };
    // What a steady run is taken for.
    enum class Kind {
        Music,       // peaks in its spectrum, or steady sound at an end as loud as the music
        Gap,         // the groove's noise between two sounds
        LastBitGap,  // a gap muted and dithered: the last bit's noise
        End,         // steady noise before the first sound or after the last
        EvenPassage, // steady music between two sounds over the noise at the ends
    };
    struct Stretch {
        Run run;
        std::vector<float> mean;
        float power = 0;
        Kind kind = Kind::Music;
        // Its noise no louder than the last bit's dither and a little.
        bool lastBit = false;
        // Between two sounds, and one with another such run (Gap or LastBitGap alike).
        bool agreeing = false;
    };
    // Where the noise is learned from: the gaps, the muted gaps' last bit, or (a side with no gap) the
    // steady noise wherever it lies; none where the side holds no noise.
    enum class Source { Gaps, LastBitGaps, Runs, None };
    struct Learned {
        Source source = Source::None;
        std::vector<char> windows;
        std::vector<float> shape;
    };

    static Windows MeasureWindows(const std::vector<uint16_t> &bands, int64_t steps);
    // The mean band level (dB) of +-1 LSB of dither.
    static float LastBitDb();
    // Whether the side holds a second or more of digital zero.
    bool HoldsZero(const std::vector<uint16_t> &bands, int64_t steps) const;
    // Whether each window lies between two sounds louder than it (from its loudness in dB).
    // sound: the median loudness of each stretch (SoundOver).
    static std::vector<char> BetweenSounds(const std::vector<float> &loudness,
                                           const std::vector<float> &sound);
    // The median loudness of the kSoundWindows windows from each on.
    static std::vector<float> SoundOver(const std::vector<float> &loudness);
    // The runs of windows of one steady sound long enough to be noise alone.
    static std::vector<Run> SteadyRuns(const Windows &windows);
    // Each run taken for what it is.
    static std::vector<Stretch> JudgeRuns(const Windows &windows, const std::vector<Run> &runs,
                                          const std::vector<float> &sound);
    // The noise learned from the stretches that hold it: the gaps, else the muted gaps' last bit, else
    // any steady noise; Source::None where none gives a spectrum noise can have.
    Learned Learn(const Windows &windows, const std::vector<Stretch> &stretches) const;
    // The windows of the stretches of these kinds.
    static std::vector<char> WindowsOf(const Windows &windows, const std::vector<Stretch> &stretches,
                                       std::initializer_list<Kind> kinds);
    // The noise's spectrum (dB about its mean) found among the windows, or empty when they hold no
    // stretch to take it from.
    std::vector<float> FindShape(const Windows &windows, const std::vector<char> &among) const;
    // The noise's level at each window (dB of the shape's gain), from the windows that hold it alone.
    std::vector<float> FollowLevel(const Windows &windows, const std::vector<char> &learnFrom) const;
    // The steps of the steady noise before the first sound and after the last, of the noise's colour or
    // another, no louder than a groove is over the noise: none of it is music.
    std::vector<char> EndNoise(const Windows &windows, const std::vector<Run> &runs,
                               const std::vector<float> &sound, const std::vector<float> &level,
                               int64_t steps) const;
    // The noise's loudness in all at its level 0.
    float ShapeDb() const;
    // The first and last window of the music: where the sound first and last rises well over the noise.
    std::pair<int64_t, int64_t> MusicBetween(const std::vector<float> &sound,
                                             const std::vector<float> &level) const;
    // Whether the noise lies under all the music: no second of it, between its first sound and its last,
    // lies far under the noise.
    bool UnderTheMusic(const std::vector<uint16_t> &bands, const std::vector<Run> &runs,
                       const std::vector<float> &sound, const std::vector<float> &level) const;
    // Marks in noise the edges of the gaps muted to digital zero that hold the groove's noise alone, of
    // another colour than the one learned (learned from grooves of their own colour at the ends).
    void MarkMutedEdges(const std::vector<uint16_t> &bands, const std::vector<float> &level,
                        std::vector<char> &noise) const;
    // Whether a spectrum's shape is the noise's at another slope.
    bool OfAnotherColour(const std::vector<float> &shape) const;
    // Each step judged against the noise at its level: whether it sounds, and whether clearly.
    void JudgeSteps(const std::vector<uint16_t> &bands, const std::vector<float> &level,
                    const std::vector<char> &endNoise);
    // How far a window's spectrum lies from the noise's shape, RMS over the bands in dB, its level
    // taken off.
    float Distance(const std::vector<float> &window) const;

    bool known_ = false;
    bool clean_ = false;
    bool lastBit_ = false;
    std::vector<float> shape_;
    std::vector<char> sounds_, clear_;
    double stepsPerSecond_;
};
