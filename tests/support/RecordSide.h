#pragma once
// Record sides built from recorded music for the track finder's tests and benchmark: pieces decoded
// at run time (sox, and ffmpeg for MP3 and Opus) from Debian music packages (hyperrogue-music,
// drascula-music, asc-music, singularity-music; nothing of them is kept in the repository), surface
// noise (pink, or of another colour) at its true RMS under the whole side, music included, and gaps of
// that noise alone between the pieces, with clicks in some. Where a package lacks a kind of opening or
// passage, a real piece gets it added: a 20 Hz swell under its opening, a passage gated into soft pulses or
// brought down to a soft level, a DC offset under the side. For each piece the side tells where it is first
// and last heard over the noise (its own |left| + |right| about the block's mean, over a scan block, at least
// the noise's), which a track start must respect: not before the last such moment of the piece before, and
// not more than half a second after the first such moment of its own.
#include "tests/support/ToolProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline const std::filesystem::path kRecordMusic = "/usr/share/hyperrogue/music";
inline const std::filesystem::path kAdventureMusic = "/usr/share/scummvm/drascula/audio";
inline const std::filesystem::path kStrategyMusic = "/usr/share/games/asc/music";
inline const std::filesystem::path kElectronicMusic = "/usr/share/games/singularity/music";
constexpr int kRecordRate = 44100;

// Whether the music packages, sox and ffmpeg are there.
inline bool HaveRecordMusic() {
    return std::filesystem::exists(kRecordMusic / "hr3-caves.ogg") &&
           std::filesystem::exists(kAdventureMusic / "track1.ogg") &&
           std::filesystem::exists(kStrategyMusic / "frontiers.mp3") &&
           std::filesystem::exists(kElectronicMusic / "Nebula.ogg") && HaveTool("sox") && HaveTool("ffmpeg");
}

// A stretch of a piece played as soft pulses: from `from` s into the piece for `seconds`, the music
// at `gain` and shaped into hits every `period` s that die away with the time constant `decay` s, to
// the noise and under it between them (a hi-hat pattern, a bell tolling).
struct Pulses {
    double from = 0, seconds = 0, period = 0, decay = 0, gain = 1;
};

// A stretch of a piece brought down to a soft level: from `from` s into the piece for `seconds`, each
// channel's RMS at `db` dBFS. Even: held at that level block by block, as a sustained pad or a passage
// through a compressor sounds; else the whole stretch takes one gain, its own rise and fall kept. A
// tail runs on to the piece's end without rising again; an opening is soft from its first frame, with
// no ramp down from the music's own level. A negative `from` counts back from the piece's end.
struct Passage {
    double from = 0, seconds = 0, db = 0;
    bool even = false, tail = false, opening = false;
};

// A stretch of one piece, as sox effects after the file: where it is cut ("trim 0 20", "trim -20")
// and how it opens or ends (a fade, a hall's ring after the last note). No effects: the whole piece.
// subBass: seconds of a 20 Hz swell at +-10000 that open the piece and go on under its first second.
struct RecordPiece {
    const char *file;
    std::vector<const char *> effects;
    double subBass = 0;
    Pulses pulses = {};
    Passage soft = {};
};

// The sample value of a level in dBFS.
inline float Dbfs(double db) {
    return float(32768 * std::pow(10.0, db / 20));
}

// A side's surface noise when it has none (a clean digital source): far under the last bit.
constexpr double kNoNoise = -200;

// The colour of a groove's noise, which is seldom plain pink: by default pink; rolled off in the treble
// by a 2-pole low-pass at rollOffHz (a dull pickup, a worn stylus, a 78's transfer); raised by
// rumbleDb under 80 Hz (the turntable's rumble); or brown (white noise integrated, held from drifting
// by a leak at brownHz, well under what is heard), where brownHz is not 0. The roll-off and the rumble
// apply to brown noise too. Whatever its colour, the noise keeps its stated RMS.
struct NoiseColour {
    double rollOffHz = 0, rumbleDb = 0, brownHz = 0;
    bool IsPink() const { return rollOffHz <= 0 && rumbleDb == 0 && brownHz <= 0; }
};

// What a transfer holds around and between the pieces, none by default. In order: digital zero (a
// recording started before the needle dropped), the converter's hiss alone (white noise, dBFS, which
// then runs under the whole transfer), the needle-drop thump, the lead-in groove, the side itself, the
// run-out groove, the arm-lift thump, hiss alone, digital zero. The grooves' noise lies the given dB
// over the gaps' noise (the run-out's over the noise as the side ends), with a click every so many
// seconds (0: none): by default the lead-in 1.5 dB over with a click a second, the run-out at the
// gaps' level with a click once a turn of 1.8 s. A thump is the arm's low swing (its frequency and
// peak) from a sharp click. On the side itself: its first seconds quieter than the groove, its noise
// rising along it (dB from its start to its end) or stepping up in the middle of one piece (counted
// from 1), its gaps between pieces muted to digital zero in an editor (all, or only one, counted from
// 1), leaving the groove's noise for some seconds at each gap's edges, and exported with TPDF dither of
// +-1 LSB over the zero; and its music transferred that many dB low (gainDb under 0), the noise still
// at its stated level.
struct Transfer {
    double zeroBefore = 0, zeroAfter = 0;
    double hissDb = 0, hissBefore = 0, hissAfter = 0;
    bool thumps = false;
    double leadIn = 0, runOut = 0;
    double quietStart = 0, quietStartDb = 0;
    double noiseRiseDb = 0;
    bool mutedGaps = false;
    double leadInDb = 1.5, runOutDb = 0;
    double leadInClickEvery = 1.0, runOutClickEvery = 1.8;
    float leadInClick = 9000, runOutClick = 9000;
    double thumpHz = 28;
    float thumpPeak = 12000;
    double noiseStepDb = 0;
    int noiseStepPiece = 0;
    int mutedGap = 0;
    double mutedEdge = 0;
    bool dither = false;
    double gainDb = 0;
    // The converter's hiss pink rather than white; the digital zero before and after exported with the
    // same dither as the muted gaps (a side trimmed in an editor); the lead-in and run-out grooves white
    // rather than of the gaps' colour (cut or worn otherwise than the grooves between the pieces).
    bool pinkHiss = false;
    bool ditherEnds = false;
    bool whiteGrooves = false;
    // The lead-in and run-out grooves' noise of a colour of its own (duller, or its power under what is
    // heard) rather than the gaps' colour; white grooves stay white.
    std::optional<NoiseColour> grooveColour = std::nullopt;
};

// One side: its pieces, the surface noise in dBFS (RMS of each channel), the gap after each piece but
// the last, whether the gaps hold clicks, the folder of the pieces, and a DC offset under the whole
// side (the left channel's; the right one's is a sixth lower), as some transfers carry.
struct RecordSideSpec {
    std::string name;
    std::vector<RecordPiece> pieces;
    double noiseDb;
    std::vector<double> gaps;
    bool clicks;
    std::filesystem::path folder = kRecordMusic;
    double dcOffset = 0;
    // A click this many seconds before each piece (the last of its gap), 0 for none.
    double clickBefore = 0;
    // Under the whole side: the crackle of a worn record (small clicks a second, at random), mains
    // hum (50 Hz and its odd harmonics, dBFS), and a warped record's swing at 0.55 Hz (its amplitude).
    double crackle = 0;
    double humDb = 0;
    double warp = 0;
    Transfer transfer = {};
    // The pieces crossfaded over that many seconds, with no gap between them: a medley, one piece.
    double crossfade = 0;
    // Further sides in the same file, each after a turn-over (the hiss, thumps and grooves of its own
    // transfer and of the one before).
    std::vector<RecordSideSpec> turnOver = {};
    // The colour of the surface noise, and of the grooves' unless the transfer gives them their own.
    NoiseColour colour = {};
};

// The built side as 16-bit stereo values, and the frames at which each piece is first and last heard.
struct RecordSide {
    std::vector<int16_t> values;
    std::vector<int64_t> firstHeard, lastHeard;
};

// The passage brought down to its level (Passage), faded into and out of over 50 ms.
inline void Soften(std::vector<float> &samples, const Passage &p) {
    const double start =
        p.from < 0 ? std::max(0.0, double(samples.size() / 2) / kRecordRate + p.from) : p.from;
    const size_t from = size_t(start * kRecordRate);
    const size_t to = std::min(samples.size() / 2, size_t((start + p.seconds) * kRecordRate));
    if (p.seconds <= 0 || from >= to)
        return;
    const auto rms = [&](size_t a, size_t b) {
        double sum = 0;
        for (size_t i = 2 * a; i < 2 * b; ++i)
            sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(2 * (b - a))) + 1e-3;
    };
    const double target = Dbfs(p.db), whole = target / rms(from, to);
    // An even passage takes each block's own gain, at most ten times the stretch's (a rest in the
    // music is not raised into a roar), followed from block middle to block middle.
    constexpr size_t Block = 2048;
    std::vector<double> gains;
    for (size_t b = from; b < to; b += Block)
        gains.push_back(p.even ? std::min(10 * whole, target / rms(b, std::min(to, b + Block))) : whole);
    const size_t ramp = kRecordRate / 20;
    for (size_t f = from; f < to; ++f) {
        const double x = std::max(0.0, (double(f - from) - Block / 2.0) / Block);
        const size_t i = std::min(size_t(x), gains.size() - 1), j = std::min(i + 1, gains.size() - 1);
        const double w = x - std::floor(x);
        const double g = gains[i] * (1 - w) + gains[j] * w;
        const size_t into = p.opening ? to - 1 - f : p.tail ? f - from : std::min(f - from, to - 1 - f);
        const double edge = std::min(1.0, double(into) / double(ramp));
        const float gain = float(1 + (g - 1) * edge);
        samples[2 * f] *= gain;
        samples[2 * f + 1] *= gain;
    }
}

// The piece as 44.1 kHz stereo samples, empty when it could not be decoded.
inline std::vector<float> DecodeRecordPiece(const std::filesystem::path &folder, const RecordPiece &piece,
                                            const std::filesystem::path &work) {
    const std::filesystem::path raw = work / "piece.raw";
    std::filesystem::path source = folder / piece.file;
    // sox reads Ogg Vorbis; ffmpeg decodes what it cannot first.
    if (const std::string ext = source.extension().string(); ext == ".mp3" || ext == ".opus") {
        const std::filesystem::path decoded = work / "piece.wav";
        if (RunTool({"ffmpeg", "-v", "error", "-y", "-i", source.string(), "-ac", "2", "-ar",
                     std::to_string(kRecordRate), decoded.string()}) != 0)
            return {};
        source = decoded;
    }
    // -R: sox's dither repeats from run to run, so that a side is built the same each time.
    std::vector<std::string> args{"sox",
                                  "-R",
                                  source.string(),
                                  "-t",
                                  "raw",
                                  "-e",
                                  "signed",
                                  "-b",
                                  "16",
                                  "-c",
                                  "2",
                                  "-r",
                                  std::to_string(kRecordRate),
                                  raw.string()};
    for (const char *effect : piece.effects) {
        std::istringstream words(effect);
        args.insert(args.end(), std::istream_iterator<std::string>(words), {});
    }
    if (RunTool(args) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            float(int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1]) << 8)));
    const Pulses &p = piece.pulses;
    for (size_t f = size_t(p.from * kRecordRate);
         p.seconds > 0 && f < size_t((p.from + p.seconds) * kRecordRate) && 2 * f + 1 < samples.size(); ++f) {
        const double t = std::fmod(double(f) / kRecordRate - p.from, p.period);
        const float g = float(p.gain * std::exp(-t / p.decay));
        samples[2 * f] *= g;
        samples[2 * f + 1] *= g;
    }
    Soften(samples, piece.soft);
    if (piece.subBass > 0) {
        // The swell rises over a quarter of a second and dies away over the first second of the music.
        const size_t lead = size_t(piece.subBass * kRecordRate), fall = kRecordRate;
        std::vector<float> opened(2 * lead, 0.0f);
        opened.insert(opened.end(), samples.begin(), samples.end());
        for (size_t f = 0; f < lead + fall && 2 * f + 1 < opened.size(); ++f) {
            const double t = double(f) / kRecordRate;
            const double rise = std::min(1.0, t / 0.25);
            const double die = f < lead ? 1.0 : 1.0 - double(f - lead) / double(fall);
            const float v = float(10000 * rise * die * std::sin(2 * 3.14159265358979 * 20 * t));
            opened[2 * f] += v;
            opened[2 * f + 1] += v;
        }
        samples = std::move(opened);
    }
    return samples;
}

// Pink noise (Paul Kellett's filter over white noise), one channel, at that RMS in dBFS.
inline std::vector<float> PinkNoise(size_t frames, double db, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<float> noise(frames);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, power = 0;
    for (float &v : noise) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double p = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        v = float(p);
        power += p * p;
    }
    const double gain = 32768 * std::pow(10.0, db / 20) / std::sqrt(power / double(frames));
    for (float &v : noise)
        v = float(v * gain);
    return noise;
}

// A 2-pole low-pass (Butterworth) at that frequency, run over the samples in place.
inline void LowPass(std::vector<double> &samples, double hz) {
    const double w = 2 * 3.14159265358979 * hz / kRecordRate, alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha, b0 = (1 - std::cos(w)) / 2 / a0, b1 = 2 * b0, b2 = b0;
    const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double &v : samples) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

// Noise of that colour (NoiseColour), one channel, at that RMS in dBFS; plain pink is PinkNoise's own.
inline std::vector<float> ColouredNoise(size_t frames, double db, unsigned seed, const NoiseColour &colour) {
    if (colour.IsPink())
        return PinkNoise(frames, db, seed);
    std::vector<double> noise(frames);
    if (colour.brownHz > 0) {
        std::mt19937 random(seed);
        std::normal_distribution<double> white(0.0, 1.0);
        const double leak = std::exp(-2 * 3.14159265358979 * colour.brownHz / kRecordRate);
        double sum = 0;
        for (double &v : noise)
            v = sum = leak * sum + white(random);
    } else {
        const std::vector<float> pink = PinkNoise(frames, 0, seed);
        std::copy(pink.begin(), pink.end(), noise.begin());
    }
    if (colour.rumbleDb != 0) {
        // A low shelf: the noise under 80 Hz added again, so that there it stands that much higher.
        std::vector<double> low = noise;
        LowPass(low, 80);
        const double gain = std::pow(10.0, colour.rumbleDb / 20) - 1;
        for (size_t f = 0; f < frames; ++f)
            noise[f] += gain * low[f];
    }
    if (colour.rollOffHz > 0)
        LowPass(noise, colour.rollOffHz);
    double power = 0;
    for (const double v : noise)
        power += v * v;
    const double gain = 32768 * std::pow(10.0, db / 20) / std::sqrt(std::max(power, 1e-30) / double(frames));
    std::vector<float> out(frames);
    for (size_t f = 0; f < frames; ++f)
        out[f] = float(noise[f] * gain);
    return out;
}

// White noise of that RMS in dBFS.
inline std::vector<float> WhiteNoise(size_t frames, double db, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 32768 * std::pow(10.0, db / 20));
    std::vector<float> noise(frames);
    for (float &v : noise)
        v = float(white(random));
    return noise;
}

// A click of the groove at that frame: a sharp step that dies away within a millisecond.
inline void AddClick(std::vector<float> &stereo, size_t at, float height) {
    for (size_t i = 0; i < 40 && 2 * (at + i) + 1 < stereo.size(); ++i)
        for (size_t ch = 0; ch < 2; ++ch)
            stereo[2 * (at + i) + ch] += height * std::exp(-float(i) / 8.0f);
}

// The side as transferred (Transfer): what lies before and after it added, the frames heard moved.
inline std::vector<float> AroundTheSide(const RecordSideSpec &side, std::vector<float> mixed,
                                        RecordSide &built) {
    const Transfer &t = side.transfer;
    const auto frames = [](double seconds) { return size_t(seconds * kRecordRate); };
    const size_t before = frames(t.zeroBefore) + frames(t.hissBefore) + frames(t.leadIn);
    const size_t after = frames(t.runOut) + frames(t.hissAfter) + frames(t.zeroAfter);
    if (before == 0 && after == 0)
        return mixed;
    std::vector<float> out(2 * before, 0.0f);
    out.insert(out.end(), mixed.begin(), mixed.end());
    out.resize(out.size() + 2 * after, 0.0f);
    const size_t sideFrom = before, sideTo = before + mixed.size() / 2;
    // The grooves either side, over the noise of the side's start and of its end.
    const auto groove = [&](size_t from, size_t count, double db, unsigned seed, double clickEvery,
                            float click) {
        const NoiseColour colour = t.grooveColour.value_or(side.colour);
        const std::vector<float> l = t.whiteGrooves ? WhiteNoise(count, db, seed)
                                                    : ColouredNoise(count, db, seed, colour),
                                 r = t.whiteGrooves ? WhiteNoise(count, db, seed + 1)
                                                    : ColouredNoise(count, db, seed + 1, colour);
        for (size_t f = 0; f < count; ++f) {
            out[2 * (from + f)] += l[f];
            out[2 * (from + f) + 1] += r[f];
        }
        for (double c = 0.4; clickEvery > 0 && c < double(count) / kRecordRate; c += clickEvery)
            AddClick(out, from + frames(c), click);
    };
    if (t.leadIn > 0)
        groove(sideFrom - frames(t.leadIn), frames(t.leadIn), side.noiseDb + t.leadInDb, 21,
               t.leadInClickEvery, t.leadInClick);
    if (t.runOut > 0)
        groove(sideTo, frames(t.runOut), side.noiseDb + t.noiseRiseDb + t.noiseStepDb + t.runOutDb, 23,
               t.runOutClickEvery, t.runOutClick);
    // The thumps: the arm's low swing, dying away over a tenth of a second, from a sharp click.
    const auto thump = [&](size_t at) {
        for (size_t f = 0; f < frames(0.4) && 2 * (at + f) + 1 < out.size(); ++f) {
            const double s = double(f) / kRecordRate;
            const float v =
                float(t.thumpPeak * std::exp(-s / 0.08) * std::sin(2 * 3.14159265358979 * t.thumpHz * s));
            out[2 * (at + f)] += v;
            out[2 * (at + f) + 1] += v;
        }
        AddClick(out, at, 14000.0f);
    };
    if (t.thumps) {
        thump(sideFrom - frames(t.leadIn));
        thump(sideTo + frames(t.runOut) - std::min(frames(t.runOut), frames(0.4)));
    }
    // The converter's hiss under everything but the digital zero.
    if (t.hissDb < 0) {
        const size_t from = frames(t.zeroBefore), to = out.size() / 2 - frames(t.zeroAfter);
        if (t.pinkHiss) {
            for (size_t ch = 0; ch < 2; ++ch) {
                const std::vector<float> hiss = PinkNoise(to - from, t.hissDb, 31 + unsigned(ch));
                for (size_t f = from; f < to; ++f)
                    out[2 * f + ch] += hiss[f - from];
            }
        } else {
            std::mt19937 random(31);
            std::normal_distribution<double> white(0.0, 32768 * std::pow(10.0, t.hissDb / 20));
            for (size_t f = from; f < to; ++f)
                for (size_t ch = 0; ch < 2; ++ch)
                    out[2 * f + ch] += float(white(random));
        }
    }
    // The zero at the ends exported with dither of +-1 LSB.
    if (t.ditherEnds) {
        std::mt19937 dither(17);
        std::uniform_real_distribution<float> half(-0.5f, 0.5f);
        for (size_t f = 0; f < out.size() / 2; ++f)
            if (f < frames(t.zeroBefore) || f >= out.size() / 2 - frames(t.zeroAfter))
                for (size_t ch = 0; ch < 2; ++ch)
                    out[2 * f + ch] = half(dither) + half(dither);
    }
    for (int64_t &frame : built.firstHeard)
        frame += int64_t(before);
    for (int64_t &frame : built.lastHeard)
        frame += int64_t(before);
    return out;
}

// The pieces crossfaded one into the next over that many seconds (equal power), as one piece; empty
// when one could not be decoded.
inline std::vector<float> DecodeMedley(const std::filesystem::path &folder,
                                       const std::vector<RecordPiece> &pieces, double crossfade,
                                       const std::filesystem::path &work) {
    std::vector<float> medley;
    const size_t overlap = size_t(crossfade * kRecordRate);
    for (const RecordPiece &piece : pieces) {
        const std::vector<float> next = DecodeRecordPiece(folder, piece, work);
        if (next.empty())
            return {};
        const size_t n = medley.empty() ? 0 : std::min({overlap, medley.size() / 2, next.size() / 2});
        const size_t at = medley.size() / 2 - n;
        for (size_t f = 0; f < n; ++f) {
            const double a = 1.5707963267949 * double(f) / double(n);
            for (size_t ch = 0; ch < 2; ++ch)
                medley[2 * (at + f) + ch] =
                    float(medley[2 * (at + f) + ch] * std::cos(a) + next[2 * f + ch] * std::sin(a));
        }
        medley.insert(medley.end(), next.begin() + std::ptrdiff_t(2 * n), next.end());
    }
    return medley;
}

// One side with 2 s of noise before the first piece and after the last; empty values when a piece
// could not be decoded.
inline RecordSide BuildOneRecordSide(const RecordSideSpec &side, const std::filesystem::path &work) {
    constexpr int64_t Block = 1024;
    std::vector<float> music;
    std::vector<std::pair<int64_t, int64_t>> gaps;
    RecordSide built;
    const auto silence = [&](double seconds) {
        const int64_t from = int64_t(music.size() / 2);
        music.resize(music.size() + 2 * size_t(seconds * kRecordRate), 0.0f);
        gaps.push_back({from, int64_t(music.size() / 2)});
    };
    // Without noise, what is heard is what rises over the last bit's dither.
    const double noiseLevel = 1.6 * 32768 * std::pow(10.0, std::max(side.noiseDb, -90.0) / 20);
    const Transfer &transfer = side.transfer;
    // Where each piece lies on the side, for a step in the noise in the middle of one.
    std::vector<std::pair<int64_t, int64_t>> spans;
    silence(2.0);
    const size_t count = side.crossfade > 0 ? 1 : side.pieces.size();
    for (size_t p = 0; p < count; ++p) {
        std::vector<float> piece = side.crossfade > 0
                                       ? DecodeMedley(side.folder, side.pieces, side.crossfade, work)
                                       : DecodeRecordPiece(side.folder, side.pieces[p], work);
        if (piece.empty())
            return {};
        for (float &v : piece)
            v *= transfer.gainDb != 0 ? float(std::pow(10.0, transfer.gainDb / 20)) : 1.0f;
        const int64_t at = int64_t(music.size() / 2);
        spans.push_back({at, at + int64_t(piece.size() / 2)});
        int64_t first = -1, last = -1;
        for (size_t b = 0; b + 2 * Block <= piece.size(); b += 2 * Block) {
            // What is heard: each channel about its mean over the block, which no offset moves.
            double mean[2] = {0, 0};
            for (size_t i = b; i < b + 2 * Block; ++i)
                mean[i % 2] += piece[i] / double(Block);
            double sum = 0;
            for (size_t i = b; i < b + 2 * Block; ++i)
                sum += std::abs(piece[i] - mean[i % 2]);
            if (sum / Block >= noiseLevel) {
                if (first < 0)
                    first = at + int64_t(b / 2);
                last = at + int64_t(b / 2) + Block;
            }
        }
        built.firstHeard.push_back(first);
        built.lastHeard.push_back(last);
        music.insert(music.end(), piece.begin(), piece.end());
        silence(p + 1 < count ? side.gaps[p] : 2.0);
    }
    const size_t frames = music.size() / 2;
    std::vector<float> left = ColouredNoise(frames, side.noiseDb, 1, side.colour),
                       right = ColouredNoise(frames, side.noiseDb, 2, side.colour);
    const int64_t step = transfer.noiseStepPiece > 0 && size_t(transfer.noiseStepPiece) <= spans.size()
                             ? (spans[size_t(transfer.noiseStepPiece - 1)].first +
                                spans[size_t(transfer.noiseStepPiece - 1)].second) /
                                   2
                             : 0;
    for (size_t f = 0;
         f < frames && (transfer.noiseRiseDb != 0 || transfer.quietStart > 0 || transfer.noiseStepDb != 0);
         ++f) {
        double db = transfer.noiseRiseDb * double(f) / double(frames);
        if (double(f) < transfer.quietStart * kRecordRate)
            db -= transfer.quietStartDb;
        if (int64_t(f) >= step)
            db += transfer.noiseStepDb;
        const float gain = float(std::pow(10.0, db / 20));
        left[f] *= gain;
        right[f] *= gain;
    }
    std::vector<float> mixed(music.size());
    for (size_t f = 0; f < frames; ++f) {
        const double t = double(f) / kRecordRate;
        double under = side.warp * std::sin(2 * 3.14159265358979 * 0.55 * t);
        if (side.humDb < 0)
            for (int h = 1; h <= 5; h += 2)
                under += 32768 * std::pow(10.0, side.humDb / 20) * std::sqrt(2.0) / h *
                         std::sin(2 * 3.14159265358979 * 50 * h * t);
        mixed[2 * f] = music[2 * f] + left[f] + float(side.dcOffset + under);
        mixed[2 * f + 1] = music[2 * f + 1] + right[f] + float(side.dcOffset * 5 / 6 + under);
    }
    std::mt19937 crackle(11);
    for (int64_t n = 0; side.crackle > 0 && n < int64_t(side.crackle * double(frames) / kRecordRate); ++n) {
        const int64_t at = int64_t(crackle() % uint32_t(frames));
        const float height = float(200 + crackle() % 2500) * (crackle() % 2 ? 1.0f : -1.0f);
        for (int i = 0; i < 12 && at + i < int64_t(frames); ++i)
            mixed[2 * size_t(at + i) + crackle() % 2] += height * std::exp(-float(i) / 3.0f);
    }
    // Three clicks in each gap between two pieces: a sharp step that dies away within a millisecond.
    std::mt19937 random(7);
    for (size_t g = 1; side.clicks && g + 1 < gaps.size(); ++g) {
        const auto [from, to] = gaps[g];
        for (int c = 1; c <= 3; ++c) {
            const int64_t at = from + (to - from) * c / 4 + int64_t(random() % 2000);
            const float height = float(6000 + random() % 10000) * (random() % 2 ? 1.0f : -1.0f);
            for (int i = 0; i < 40 && at + i < int64_t(frames); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    mixed[2 * size_t(at + i) + size_t(ch)] += height * std::exp(-float(i) / 8.0f);
        }
    }
    // A click right at the end of each gap: it lies in the gap's last scan block.
    for (size_t g = 1; side.clickBefore > 0 && g + 1 < gaps.size(); ++g) {
        const int64_t at = gaps[g].second - int64_t(side.clickBefore * kRecordRate);
        for (int i = 0; i < 40 && at + i < int64_t(frames); ++i)
            for (int ch = 0; ch < 2; ++ch)
                mixed[2 * size_t(at + i) + size_t(ch)] += 9000.0f * std::exp(-float(i) / 8.0f);
    }
    mixed = AroundTheSide(side, std::move(mixed), built);
    // Muted gaps, the groove's noise left at their edges; dithered, the zero exported as values of
    // -1, 0 and 1. Muted in an editor after the transfer, they hold none of the converter's hiss either.
    std::mt19937 dither(13);
    std::uniform_real_distribution<float> half(-0.5f, 0.5f);
    const int64_t edge = int64_t(transfer.mutedEdge * kRecordRate);
    const int64_t shift = int64_t(transfer.zeroBefore * kRecordRate) +
                          int64_t(transfer.hissBefore * kRecordRate) + int64_t(transfer.leadIn * kRecordRate);
    for (size_t g = 1; g + 1 < gaps.size(); ++g) {
        if (!transfer.mutedGaps && int(g) != transfer.mutedGap)
            continue;
        for (int64_t f = gaps[g].first + edge; f < gaps[g].second - edge; ++f)
            for (size_t ch = 0; ch < 2; ++ch)
                mixed[2 * size_t(shift + f) + ch] = transfer.dither ? half(dither) + half(dither) : 0.0f;
    }
    built.values.resize(mixed.size());
    for (size_t i = 0; i < mixed.size(); ++i)
        built.values[i] = int16_t(std::clamp<long>(std::lround(mixed[i]), -32768, 32767));
    return built;
}

// The side, and the sides turned over after it in the same file; empty values when a piece could not
// be decoded.
inline RecordSide BuildRecordSide(const RecordSideSpec &side, const std::filesystem::path &work) {
    RecordSide built = BuildOneRecordSide(side, work);
    for (const RecordSideSpec &next : side.turnOver) {
        const RecordSide more = BuildOneRecordSide(next, work);
        if (built.values.empty() || more.values.empty())
            return {};
        const int64_t at = int64_t(built.values.size() / 2);
        for (size_t p = 0; p < more.firstHeard.size(); ++p) {
            built.firstHeard.push_back(more.firstHeard[p] + at);
            built.lastHeard.push_back(more.lastHeard[p] + at);
        }
        built.values.insert(built.values.end(), more.values.begin(), more.values.end());
    }
    return built;
}

// Pieces that open softly: two of their own, four faded in as a mastering engineer does, over half a
// second to three seconds; each cut off after 15 s.
inline std::vector<RecordPiece> SoftOpenings() {
    return {{"hr3-caves.ogg", {"trim 0 15"}},
            {"hr3-crossroads.ogg", {"trim 0 15", "fade q 3"}},
            {"hr3-jungle.ogg", {"trim 0 15"}},
            {"hr-domina-hunting.ogg", {"trim 0 15", "fade t 0.5"}},
            {"hr3-icyland.ogg", {"trim 0 15", "fade l 2"}},
            {"hr3-desert.ogg", {"trim 0 15", "fade h 1"}}};
}

// The last 15 s of pieces that fade out, ring on in the hall after their last note, or stop.
inline std::vector<RecordPiece> Endings() {
    return {{"hr3-crossroads.ogg", {"trim -15"}},
            {"hr3-laboratory.ogg", {"trim -15", "fade t 0 15 6"}},
            {"hr-savino-palace.ogg", {"trim -15", "pad 0 4", "reverb 100 20 100"}},
            {"hr3-motion.ogg", {"trim -15", "fade q 0 15 3"}},
            {"hr3-graveyard.ogg", {"trim -15", "pad 0 3", "reverb 80 50 100"}},
            {"hr3-rlyeh.ogg", {"trim -15"}}};
}

// Loud openings: the first 15 s of pieces that start at full strength.
inline std::vector<RecordPiece> LoudOpenings() {
    return {{"hr-domina-mountain.ogg", {"trim 0 15"}}, {"hr-savino-caribbean.ogg", {"trim 0 15"}},
            {"hr-savino-ocean.ogg", {"trim 0 15"}},    {"hr3-graveyard.ogg", {"trim 0 15"}},
            {"hr3-hell.ogg", {"trim 0 15"}},           {"hr3-mirror.ogg", {"trim 0 15"}}};
}

// The sides of the finder's table: soft and loud openings, endings that fade, ring and stop, noise at
// -50 to -60 dBFS, gaps of 2 to 4 s with and without clicks.
inline std::vector<RecordSideSpec> RecordSideTable() {
    const std::vector<double> gaps{3.0, 2.0, 4.0, 2.5, 3.5};
    return {
        {"soft openings, noise at -55 dBFS, clicks", SoftOpenings(), -55, gaps, true},
        {"soft openings, noise at -60 dBFS", SoftOpenings(), -60, gaps, false},
        {"soft openings, noise at -50 dBFS, clicks", SoftOpenings(), -50, gaps, true},
        {"fades, ring-outs and stops, noise at -55 dBFS, clicks", Endings(), -55, gaps, true},
        {"fades, ring-outs and stops, noise at -50 dBFS", Endings(), -50, gaps, false},
        {"fades, ring-outs and stops, noise at -60 dBFS, clicks", Endings(), -60, gaps, true},
        {"loud openings, noise at -55 dBFS, clicks", LoudOpenings(), -55, gaps, true},
        {"loud openings, noise at -60 dBFS", LoudOpenings(), -60, {2.0, 2.0, 2.0, 2.0, 2.0}, false},
    };
}

// Whole pieces with rests inside them (a bar of silence, stabs between short pauses).
inline RecordSideSpec WholePiecesWithRests() {
    return {"whole pieces with rests, noise at -55 dBFS, clicks",
            {{"hr3-laboratory.ogg", {}},
             {"hr3-mirror.ogg", {}},
             {"hr3-crossroads.ogg", {}},
             {"hr3-hell.ogg", {}}},
            -55,
            {3.0, 2.5, 3.5},
            true};
}

// Sides of music the finder was not tuned on, one kind each: whole pieces with the shortest gaps a
// record leaves (a click in each gap's last block), openings on a loud sub-bass swell, soft pulses and
// hits a second apart that open a piece or fill a passage inside it, quiet music over a DC offset, loud
// noise, and a long side of whole pieces that themselves ride on DC offsets, ending in fades and rings.
inline std::vector<RecordSideSpec> MoreRecordSides() {
    const std::vector<double> gaps{3.0, 2.0, 4.0, 2.5, 3.5};
    // Hits every 140 ms and every second, each dying to the noise before the next.
    const Pulses quick{0, 6, 0.14, 0.018, 0.12}, tolling{0, 6, 1.0, 0.12, 0.25};
    const Pulses quickInside{12, 6, 0.14, 0.018, 0.12}, tollingInside{12, 6, 1.0, 0.12, 0.25};
    RecordSideSpec shortGaps{
        "whole adventure pieces, gaps of 1.6 s, a click 13 ms before each piece, noise at "
        "-55 dBFS",
        {{"track10.ogg", {}},
         {"track13.ogg", {}},
         {"track21.ogg", {}},
         {"track25.ogg", {}},
         {"track31.ogg", {}}},
        -55,
        std::vector<double>(4, 1.6),
        true,
        kAdventureMusic};
    shortGaps.clickBefore = 0.013;
    RecordSideSpec dc{"quiet openings over a DC offset of 130, noise at -65 dBFS",
                      {{"track27.ogg", {"trim 0 20", "fade q 4"}},
                       {"track4.ogg", {"trim 0 20", "vol 0.2", "fade q 3"}},
                       {"track22.ogg", {"trim 0 20", "vol 0.3", "fade t 4"}},
                       {"track5.ogg", {"trim 0 20", "vol 0.2", "fade q 4"}},
                       {"track30.ogg", {"trim 0 20", "vol 0.3", "fade h 3"}}},
                      -65,
                      gaps,
                      true,
                      kAdventureMusic};
    dc.dcOffset = 130;
    return {
        shortGaps,
        {"openings on a 20 Hz swell, noise at -50 dBFS, clicks",
         {{"track1.ogg", {"trim 0 15"}, 3},
          {"track14.ogg", {"trim 0 15"}, 2},
          {"track9.ogg", {"trim 0 15", "fade t 2"}, 5},
          {"track24.ogg", {"trim 0 15"}, 1},
          {"track19.ogg", {"trim 0 15"}, 3}},
         -50,
         gaps,
         true,
         kAdventureMusic},
        {"soft pulses opening pieces and inside them, noise at -55 dBFS, clicks",
         {{"track2.ogg", {"trim 0 25"}, 0, quick},
          {"track11.ogg", {"trim 0 25"}, 0, tollingInside},
          {"track16.ogg", {"trim 0 25"}, 0, tolling},
          {"track23.ogg", {"trim 0 25"}, 0, quickInside},
          {"track3.ogg", {"trim 0 25"}, 0, quick}},
         -55,
         gaps,
         true,
         kAdventureMusic},
        dc,
        {"three whole pieces, noise at -45 dBFS, clicks",
         {{"frontiers.mp3", {}}, {"machine_wars.mp3", {}}, {"time_to_strike.mp3", {}}},
         -45,
         {2.0, 3.0},
         true,
         kStrategyMusic},
        {"last 30 s of pieces riding on DC offsets, noise at -65 dBFS",
         {{"Enemy Unknown.ogg", {"trim -30"}},
          {"Coherence.ogg", {"trim -30"}},
          {"Media Threat.ogg", {"trim -30"}},
          {"By-Product.ogg", {"trim -30"}},
          {"Deprecation.ogg", {"trim -30"}}},
         -65,
         {1.6, 2.0, 4.0, 2.5},
         false,
         kElectronicMusic},
    };
}

// A 25-minute side of six whole pieces, two of them riding on large DC offsets of their own.
inline RecordSideSpec LongElectronicSide(double noiseDb) {
    return {"25-minute side of six whole electronic pieces, noise at " + std::to_string(int(noiseDb)) +
                " dBFS, clicks",
            {{"Awakening.ogg", {}},
             {"Enemy Unknown.ogg", {}},
             {"Coherence.ogg", {}},
             {"Media Threat.ogg", {}},
             {"Nebula.ogg", {}},
             {"Deprecation.ogg", {}}},
            noiseDb,
            {3.0, 1.6, 2.0, 4.0, 2.5},
            true,
            kElectronicMusic};
}

// Quiet openings of adventure pieces, 20 s each.
inline std::vector<RecordPiece> QuietAdventureOpenings() {
    return {{"track27.ogg", {"trim 0 20", "fade q 4"}},
            {"track4.ogg", {"trim 0 20", "vol 0.3", "fade q 3"}},
            {"track22.ogg", {"trim 0 20", "vol 0.5", "fade t 4"}},
            {"track5.ogg", {"trim 0 20", "vol 0.3", "fade q 4"}},
            {"track30.ogg", {"trim 0 20", "vol 0.5", "fade h 3"}}};
}

// 30 s from the middle of adventure pieces.
inline std::vector<RecordPiece> AdventureMiddles() {
    return {{"track1.ogg", {"trim 60 30"}},
            {"track2.ogg", {"trim 80 30"}},
            {"track23.ogg", {"trim 50 30"}},
            {"track14.ogg", {"trim 40 30"}},
            {"track30.ogg", {"trim 70 30"}}};
}

// A whole transfer: digital zero, converter hiss at -85 dBFS, the thumps, 3 s of lead-in groove and 6 s
// of run-out groove.
inline Transfer WholeTransfer() {
    return {.zeroBefore = 0.5,
            .zeroAfter = 0.5,
            .hissDb = -85,
            .hissBefore = 1.5,
            .hissAfter = 1.5,
            .thumps = true,
            .leadIn = 3,
            .runOut = 6};
}

// The side renamed, as that transfer gives it.
inline RecordSideSpec Transferred(RecordSideSpec side, const std::string &name, const Transfer &transfer) {
    side.name = name;
    side.transfer = transfer;
    return side;
}

// Sides as they are transferred, with what lies around and between the pieces (Transfer); none of it
// is a piece, and none of it may move the noise the gaps are judged by.
inline std::vector<RecordSideSpec> TransferredSides() {
    const std::vector<double> gaps{3.0, 2.0, 4.0, 2.5, 3.5};
    const std::vector<RecordSideSpec> table = RecordSideTable();
    std::vector<RecordSideSpec> sides;
    const auto add = [&](const RecordSideSpec &side, const std::string &name, const Transfer &transfer) {
        sides.push_back(Transferred(side, name, transfer));
    };
    add(table[0], "soft openings after a second of digital zero, noise at -55 dBFS, clicks",
        {.zeroBefore = 1});
    add(table[4], "fades, ring-outs and stops before a second of digital zero, noise at -50 dBFS",
        {.zeroAfter = 1});
    add(table[7], "loud openings between seconds of digital zero, noise at -60 dBFS",
        {.zeroBefore = 1, .zeroAfter = 1});
    add(table[1], "soft openings, the first 1.2 s 3 dB under the groove's noise, noise at -60 dBFS",
        {.quietStart = 1.2, .quietStartDb = 3});
    add({"", QuietAdventureOpenings(), -55, gaps, true, kAdventureMusic},
        "quiet adventure openings, the first 1.2 s 6 dB under the groove's noise, noise at -55 dBFS, clicks",
        {.quietStart = 1.2, .quietStartDb = 6});
    add(table[3], "fades, ring-outs and stops as transferred, noise at -55 dBFS, clicks", WholeTransfer());
    add({"", AdventureMiddles(), -60, {1.6, 2.5, 4.0, 2.0}, true, kAdventureMusic},
        "30 s from the middle of adventure pieces as transferred, noise at -60 dBFS, clicks",
        WholeTransfer());
    add(table[0], "soft openings, noise rising 3 dB along the side from -55 dBFS, clicks",
        {.noiseRiseDb = 3});
    RecordSideSpec muted = MoreRecordSides()[5];
    muted.noiseDb = -55;
    muted.clicks = true;
    add(muted, "last 30 s of electronic pieces, gaps muted to digital zero, noise at -55 dBFS",
        {.mutedGaps = true});
    return sides;
}

// The 25-minute side of six whole electronic pieces with its surface noise rising 3 dB along it.
inline RecordSideSpec LongRisingNoiseSide() {
    RecordSideSpec side = LongElectronicSide(-58);
    side.name =
        "25-minute side of six whole electronic pieces, noise rising 3 dB along the side from -58 dBFS, "
        "clicks";
    side.transfer.noiseRiseDb = 3;
    return side;
}

// A needle drop as a turntable gives it: converter hiss, a 9 Hz needle-drop thump at -10 dBFS, 4 s of
// lead-in groove 3 dB over the gaps' noise with three clicks, the side, 12 s of run-out groove 3 dB
// over the noise with a click at -14 dBFS once a turn, the arm-lift thump, hiss.
inline Transfer NeedleDrop() {
    Transfer t = WholeTransfer();
    t.leadIn = 4;
    t.leadInDb = 3;
    t.leadInClickEvery = 1.4;
    t.runOut = 12;
    t.runOutDb = 3;
    t.runOutClick = Dbfs(-14);
    t.thumpHz = 9;
    t.thumpPeak = Dbfs(-10);
    return t;
}

// The needle drop's grooves alone: no thumps and no clicks in them.
inline Transfer QuietNeedleDrop() {
    Transfer t = NeedleDrop();
    t.thumps = false;
    t.leadInClickEvery = 0;
    t.runOutClickEvery = 0;
    return t;
}

// A needle drop whose grooves lie that many dB under the gaps' noise and are rolled off at that
// frequency: cut or worn otherwise than the grooves between the pieces.
inline Transfer DullerGrooves(double quieterDb, double rollOffHz) {
    Transfer t = NeedleDrop();
    t.leadInDb = t.runOutDb = -quieterDb;
    t.grooveColour = NoiseColour{.rollOffHz = rollOffHz};
    return t;
}

// A needle drop whose grooves, as loud as the gaps in all, hold brown noise with a leak at 1 Hz, which
// leaves most of their power under 20 Hz: quieter than brown gaps held at 5 or 10 Hz in every band heard.
inline Transfer SubsonicGrooves() {
    Transfer t = NeedleDrop();
    t.leadInDb = t.runOutDb = 0;
    t.grooveColour = NoiseColour{.brownHz = 1};
    return t;
}

// A needle drop with white grooves whose gaps were muted in an editor, 0.3 s of the groove's noise left
// at their edges: nothing between the pieces to learn the noise from, and the grooves of another colour.
inline Transfer MutedBetweenWhiteGrooves() {
    Transfer t = NeedleDrop();
    t.whiteGrooves = true;
    t.mutedGaps = true;
    t.mutedEdge = 0.3;
    return t;
}

// Both sides of a record in one file: side a as a needle drop, the converter's hiss for 5 s while the
// record is turned over, and side b as a needle drop.
inline RecordSideSpec BothSides(const std::string &name, RecordSideSpec a, RecordSideSpec b) {
    a.name = name;
    a.transfer = NeedleDrop();
    a.transfer.hissAfter = 2.5;
    a.transfer.zeroAfter = 0;
    b.transfer = NeedleDrop();
    b.transfer.hissBefore = 2.5;
    b.transfer.zeroBefore = 0;
    a.turnOver = {b};
    return a;
}

// The first minute of three strategy pieces, noise at -50 dBFS, clicks.
inline RecordSideSpec StrategyMinutes() {
    return {"first minute of three pieces, noise at -50 dBFS, clicks",
            {{"frontiers.mp3", {"trim 0 60"}},
             {"machine_wars.mp3", {"trim 0 60"}},
             {"time_to_strike.mp3", {"trim 0 60"}}},
            -50,
            {2.0, 3.0},
            true,
            kStrategyMusic};
}

// Sides as a turntable gives them, from each of the four packages: needle drops (thumps, lead-in and
// run-out grooves a few dB noisier than the gaps, a run-out clicking once a turn), with the noise
// rising and a quieter start; gaps muted to zero, leaving the groove's noise at their edges or cut
// hard, around pieces with soft stretches; sides of one piece and crossfaded medleys with an even soft
// passage; a soft pad minutes into a long piece; both sides in one file; one gap muted and dithered; a
// step in the noise; a transfer made 14 dB low.
inline std::vector<RecordSideSpec> GrooveSides() {
    const std::vector<double> gaps{3.0, 2.0, 4.0, 2.5, 3.5};
    const std::vector<RecordSideSpec> table = RecordSideTable();
    std::vector<RecordSideSpec> sides;
    const auto add = [&](const RecordSideSpec &side, const std::string &name, const Transfer &transfer) {
        sides.push_back(Transferred(side, name, transfer));
    };
    add(table[0], "soft openings as a needle drop, noise at -55 dBFS, clicks", NeedleDrop());
    add({"", AdventureMiddles(), -60, {1.6, 2.5, 4.0, 2.0}, true, kAdventureMusic},
        "30 s from the middle of adventure pieces as a needle drop without thumps and clicks, noise at "
        "-60 dBFS, clicks",
        QuietNeedleDrop());
    Transfer rising = NeedleDrop();
    rising.noiseRiseDb = 3;
    rising.quietStart = 1.2;
    rising.quietStartDb = 6;
    add({"", QuietAdventureOpenings(), -55, gaps, true, kAdventureMusic},
        "quiet adventure openings as a needle drop, noise rising 3 dB along the side, the first 1.2 s 6 dB "
        "quieter, noise at -55 dBFS, clicks",
        rising);
    add({"", {{"Awakening.ogg", {}}}, -50, {}, true, kElectronicMusic},
        "one whole electronic piece as a needle drop, noise at -50 dBFS", NeedleDrop());
    // Muted gaps of 2 s that keep 0.3 s of the groove's noise at each edge, between the last 30 s of
    // pieces each holding a stretch of 4 s at -43 to -51 dBFS.
    RecordSideSpec soft = MoreRecordSides()[5];
    soft.gaps = std::vector<double>(4, 2.0);
    soft.noiseDb = -60;
    for (size_t p = 0; p < soft.pieces.size(); ++p)
        soft.pieces[p].soft = {8, 4, -43 - 2.0 * double(p)};
    add(soft,
        "last 30 s of electronic pieces with stretches at -43 to -51 dBFS, gaps muted leaving 0.3 s of "
        "noise at their edges, noise at -60 dBFS",
        {.mutedGaps = true, .mutedEdge = 0.3});
    // The same, the first minute of strategy pieces: the second begins under the noise and is heard
    // over it only 0.7 s after it starts, while the first stops hard where the gap is muted.
    RecordSideSpec strategy = StrategyMinutes();
    strategy.noiseDb = -60;
    strategy.gaps = {2.0, 2.0};
    for (size_t p = 0; p < strategy.pieces.size(); ++p)
        strategy.pieces[p].soft = {6, 4, -43 - 2.0 * double(p)};
    add(strategy,
        "first minute of strategy pieces with stretches at -43 to -47 dBFS, gaps muted leaving 0.3 s of "
        "noise at their edges, noise at -60 dBFS, clicks",
        {.mutedGaps = true, .mutedEdge = 0.3});
    RecordSideSpec loud = table[6];
    loud.pieces[2].soft = {6, 2.5, -47, true};
    add(loud, "loud openings, one with an even passage at -47 dBFS, gaps muted, noise at -55 dBFS, clicks",
        {.mutedGaps = true});
    add({"", {{"track1.ogg", {"trim 0 60"}, 0, {}, {30, 2, -50, true}}}, -55, {}, true, kAdventureMusic},
        "one adventure piece with an even passage of 2 s at -50 dBFS, noise at -55 dBFS", {});
    // One piece whose even passage lies 6 dB over the noise between two louder stretches: as steady and
    // smooth as a gap's noise, on a side with no gap; the grooves at its ends hold the noise under it.
    for (const auto &[one, name] : std::vector<std::pair<RecordSideSpec, std::string>>{
             {StrategyMinutes(), "the first minute of a strategy piece, an even passage 6 dB over the noise, "
                                 "noise at -50 dBFS, clicks"},
             {MoreRecordSides().back(),
              "the last 30 s of an electronic piece on a DC offset, an even passage "
              "6 dB over the noise, noise at -65 dBFS"}}) {
        RecordSideSpec piece = one;
        piece.pieces.resize(1);
        piece.gaps.clear();
        piece.pieces[0].soft = {6, 2.5, piece.noiseDb + 6, true};
        add(piece, name, {});
    }
    RecordSideSpec medley{"",
                          {{"frontiers.mp3", {"trim 60 40"}},
                           {"machine_wars.mp3", {"trim 30 40"}, 0, {}, {15, 2, -44, true}},
                           {"time_to_strike.mp3", {"trim 90 40"}}},
                          -50,
                          {},
                          true,
                          kStrategyMusic};
    medley.crossfade = 4;
    add(medley,
        "a medley of three pieces crossfaded over 4 s, an even passage of 2 s at -44 dBFS, noise at -50 dBFS",
        {});
    RecordSideSpec pad = MoreRecordSides()[4];
    pad.pieces[0].soft = {240, 5, -45, true};
    add(pad,
        "three whole pieces, a pad 3 dB over the noise 4 minutes into the first, noise at -45 dBFS, clicks",
        {});
    sides.push_back(BothSides(
        "both sides in one file, last 30 s of electronic pieces and first 30 s of others, noise at -58 and "
        "-55 dBFS",
        {"",
         {{"Enemy Unknown.ogg", {"trim -30"}},
          {"Coherence.ogg", {"trim -30"}},
          {"By-Product.ogg", {"trim -30"}}},
         -58,
         {2.0, 3.0},
         true,
         kElectronicMusic},
        {"",
         {{"Nebula.ogg", {"trim 0 30"}},
          {"Inevitable.ogg", {"trim 0 30"}},
          {"Aberrations.ogg", {"trim 0 30"}}},
         -55,
         {2.5, 1.6},
         true,
         kElectronicMusic}));
    add(table[5], "fades, ring-outs and stops, the second gap muted and dithered, noise at -60 dBFS, clicks",
        {.mutedGap = 2, .dither = true});
    add(table[3],
        "fades, ring-outs and stops, noise stepping up 4 dB in the third piece, noise at -55 dBFS, clicks",
        {.noiseStepDb = 4, .noiseStepPiece = 3});
    add({"", AdventureMiddles(), -48, {1.6, 2.5, 4.0, 2.0}, true, kAdventureMusic},
        "30 s from the middle of adventure pieces transferred 14 dB low, noise at -48 dBFS, clicks",
        {.gainDb = -14});
    return sides;
}

// Sides with long stretches of something other than the gaps' noise before the first piece and after
// the last, outlasting the gaps: the converter's hiss of 10 to 40 s, white and pink, at -85 and -95 dBFS
// (a recording started long before the needle drops, or left running after the arm lifts), 20 s of
// dither at each end (a side trimmed in an editor), and needle drops whose grooves are white noise 3 dB
// over pink gaps. None of it is a piece, and none of it tells what the gaps between the pieces hold.
inline std::vector<RecordSideSpec> SurroundedSides() {
    const std::vector<RecordSideSpec> table = RecordSideTable();
    std::vector<RecordSideSpec> sides;
    const auto add = [&](const RecordSideSpec &side, const std::string &name, const Transfer &transfer) {
        sides.push_back(Transferred(side, name, transfer));
    };
    const std::vector<RecordPiece> soft = SoftOpenings();
    const RecordSideSpec three{"", {soft[0], soft[1], soft[2]}, -52, {3.0, 3.0}, true};
    add(three, "three soft openings between 10 s of converter hiss at -85 dBFS, noise at -52 dBFS, clicks",
        {.hissDb = -85, .hissBefore = 10, .hissAfter = 10});
    add({"",
         {AdventureMiddles()[0], AdventureMiddles()[2], AdventureMiddles()[4]},
         -52,
         {3.0, 3.0},
         true,
         kAdventureMusic},
        "30 s from the middle of three adventure pieces between 20 s of converter hiss at -95 dBFS, noise at "
        "-52 dBFS, clicks",
        {.hissDb = -95, .hissBefore = 20, .hissAfter = 20});
    Transfer early = NeedleDrop();
    early.hissBefore = 40;
    add(table[3],
        "fades, ring-outs and stops as a needle drop 40 s into the converter's hiss, noise at -55 dBFS, "
        "clicks",
        early);
    RecordSideSpec strategy = StrategyMinutes();
    strategy.noiseDb = -52;
    strategy.gaps = {3.0, 3.0};
    add(strategy,
        "first minute of strategy pieces between 20 s of pink hiss at -85 dBFS, noise at -52 dBFS, clicks",
        {.hissDb = -85, .hissBefore = 20, .hissAfter = 20, .pinkHiss = true});
    RecordSideSpec electronic = MoreRecordSides()[5];
    electronic.noiseDb = -52;
    add(electronic, "last 30 s of electronic pieces between 20 s of dither, noise at -52 dBFS",
        {.zeroBefore = 20, .zeroAfter = 20, .ditherEnds = true});
    add(table[0], "six soft openings between 30 s of converter hiss at -85 dBFS, noise at -55 dBFS, clicks",
        {.hissDb = -85, .hissBefore = 30, .hissAfter = 30});
    Transfer white = NeedleDrop();
    white.whiteGrooves = true;
    add(table[0], "soft openings as a needle drop with white grooves, noise at -55 dBFS, clicks", white);
    add({"", AdventureMiddles(), -60, {1.6, 2.5, 4.0, 2.0}, true, kAdventureMusic},
        "30 s from the middle of adventure pieces as a needle drop with white grooves, noise at -60 dBFS, "
        "clicks",
        white);
    add(MoreRecordSides()[5],
        "last 30 s of electronic pieces as a needle drop with white grooves, noise at -65 dBFS", white);
    add(StrategyMinutes(),
        "first minute of strategy pieces as a needle drop with white grooves, noise at -50 dBFS, clicks",
        white);
    // Three whole pieces whose noise lies under a soft rhythmic passage's troughs, 1 to 2 dB over it for
    // about a second every 4 s.
    RecordSideSpec whole = MoreRecordSides()[4];
    whole.noiseDb = -48;
    add(whole, "three whole pieces, noise at -48 dBFS, clicks", {});
    return sides;
}

// Sides of a clean digital source: no noise at all, digital zero (or its last bit dithered) between the
// pieces, pieces whose last seconds lie soft at -44 to -52 dBFS, one with a rest of 1.5 s of digital
// zero; and a crossfaded medley of two pieces. Only the zero between the pieces parts them.
inline std::vector<RecordSideSpec> CleanDigitalSides() {
    RecordSideSpec clean{"",
                         {{"track1.ogg", {"trim 0 20"}, 0, {}, {14, 6, -44, true, true}},
                          {"track14.ogg", {"trim 0 20", "fade q 0 20 6"}, 0, {}, {8, 1.5, kNoNoise}},
                          {"track9.ogg", {"trim 0 20"}, 0, {}, {13, 7, -48, false, true}},
                          {"track24.ogg", {"trim 0 20"}, 0, {}, {14, 6, -52, true, true}}},
                         kNoNoise,
                         {3.0, 2.0, 2.5},
                         false,
                         kAdventureMusic};
    std::vector<RecordSideSpec> sides;
    sides.push_back(
        Transferred(clean,
                    "clean digital side of adventure openings with soft tails, one with a rest of "
                    "1.5 s, the gaps dithered",
                    {.mutedGaps = true, .dither = true}));
    // Sides of the table with no noise: their fades, rings and soft stretches are all that lies near
    // the zero between the pieces.
    for (RecordSideSpec side : {RecordSideTable()[3], StrategyMinutes(), MoreRecordSides()[5]}) {
        side.noiseDb = kNoNoise;
        side.clicks = false;
        sides.push_back(
            Transferred(side, "clean digital side, " + side.name.substr(0, side.name.find(", noise")), {}));
    }
    RecordSideSpec medley{"", {}, kNoNoise, {}, false, kElectronicMusic};
    medley.pieces = {{"Nebula.ogg", {"trim 0 40"}}, {"Inevitable.ogg", {"trim 0 40", "fade t 0 40 6"}}};
    medley.crossfade = 4;
    sides.push_back(
        Transferred(medley, "clean digital medley of two electronic pieces crossfaded over 4 s", {}));
    return sides;
}

// Sides whose groove noise is not plain pink, of each package: noise rolled off in the treble at 4 to 6
// kHz, and raised under 80 Hz as well, between 10 s of converter hiss or as a needle drop whose grooves
// hold the same noise; pink gaps at -52 dBFS with grooves 5 to 8 dB quieter and rolled off at 8 to 9 kHz;
// brown gaps at -45 to -55 dBFS with grooves whose power lies under 20 Hz (quieter than the gaps in
// every band heard), with and without 20 s of hiss at each end; gaps muted leaving 0.3 s of noise at
// their edges between white grooves, the gaps' noise pink or brown; and pieces that open 0 to 3 dB over
// the noise. Gaps that agree with one another are the side's gaps whatever their spectrum, and whatever
// the grooves around them hold.
inline std::vector<RecordSideSpec> ColouredNoiseSides() {
    const std::vector<RecordSideSpec> table = RecordSideTable();
    std::vector<RecordSideSpec> sides;
    const auto add = [&](RecordSideSpec side, const std::string &name, const NoiseColour &colour,
                         const Transfer &transfer) {
        side.colour = colour;
        sides.push_back(Transferred(side, name, transfer));
    };
    const Transfer hiss{.hissDb = -85, .hissBefore = 10, .hissAfter = 10};
    add({"", AdventureMiddles(), -55, {1.6, 2.5, 4.0, 2.0}, true, kAdventureMusic},
        "30 s from the middle of adventure pieces between 10 s of converter hiss at -85 dBFS, noise rolled "
        "off at 5 kHz, noise at -55 dBFS, clicks",
        {.rollOffHz = 5000}, hiss);
    add(table[3],
        "fades, ring-outs and stops as a needle drop, noise rolled off at 4 kHz and raised 9 dB under 80 Hz "
        "in the gaps and grooves, noise at -55 dBFS, clicks",
        {.rollOffHz = 4000, .rumbleDb = 9}, NeedleDrop());
    RecordSideSpec strategy = StrategyMinutes();
    strategy.noiseDb = -52;
    add(strategy,
        "first minute of strategy pieces between 10 s of converter hiss at -85 dBFS, noise rolled off at 6 "
        "kHz and raised 12 dB under 80 Hz, noise at -52 dBFS, clicks",
        {.rollOffHz = 6000, .rumbleDb = 12}, hiss);
    RecordSideSpec electronic = MoreRecordSides()[5];
    electronic.noiseDb = -58;
    add(electronic,
        "last 30 s of electronic pieces as a needle drop, noise rolled off at 4.5 kHz and raised 6 dB under "
        "80 Hz in the gaps and grooves, noise at -58 dBFS",
        {.rollOffHz = 4500, .rumbleDb = 6}, NeedleDrop());
    RecordSideSpec soft = table[0];
    soft.noiseDb = -52;
    add(soft,
        "soft openings as a needle drop, grooves 6 dB quieter than the gaps and rolled off at 8.5 kHz, noise "
        "at -52 dBFS, clicks",
        {}, DullerGrooves(6, 8500));
    add({"", AdventureMiddles(), -52, {1.6, 2.5, 4.0, 2.0}, true, kAdventureMusic},
        "30 s from the middle of adventure pieces as a needle drop, grooves 8 dB quieter than the gaps and "
        "rolled off at 8 kHz, noise at -52 dBFS, clicks",
        {}, DullerGrooves(8, 8000));
    add(strategy,
        "first minute of strategy pieces as a needle drop, grooves 5 dB quieter than the gaps and rolled off "
        "at 9 kHz, noise at -52 dBFS, clicks",
        {}, DullerGrooves(5, 9000));
    // Brown noise held from drifting at 10 Hz (at 5 Hz on one side), with grooves whose power lies under
    // 20 Hz: 5 to 10 dB quieter than the gaps in every band heard.
    const NoiseColour brown{.brownHz = 10};
    const Transfer subsonic = SubsonicGrooves();
    Transfer subsonicHiss = subsonic;
    subsonicHiss.hissBefore = subsonicHiss.hissAfter = 20;
    electronic.noiseDb = -55;
    add(electronic,
        "last 30 s of electronic pieces as a needle drop, brown noise, grooves whose power lies under 20 Hz, "
        "noise at -55 dBFS",
        brown, subsonic);
    add({"", AdventureMiddles(), -50, {1.6, 2.5, 4.0, 2.0}, true, kAdventureMusic},
        "30 s from the middle of adventure pieces as a needle drop, brown noise, grooves whose power lies "
        "under 20 Hz, noise at -50 dBFS, clicks",
        brown, subsonic);
    add(table[3],
        "fades, ring-outs and stops as a needle drop between 20 s of converter hiss at -85 dBFS, brown "
        "noise, grooves whose power lies under 20 Hz, noise at -55 dBFS, clicks",
        brown, subsonicHiss);
    strategy.noiseDb = -45;
    add(strategy,
        "first minute of strategy pieces as a needle drop between 20 s of converter hiss at -85 dBFS, brown "
        "noise held at 5 Hz, grooves whose power lies under 20 Hz, noise at -45 dBFS, clicks",
        {.brownHz = 5}, subsonicHiss);
    const Transfer mutedWhite = MutedBetweenWhiteGrooves();
    add(table[3],
        "fades, ring-outs and stops as a needle drop with white grooves, gaps muted leaving 0.3 s of noise "
        "at "
        "their edges, noise at -55 dBFS, clicks",
        {}, mutedWhite);
    RecordSideSpec six{"", AdventureMiddles(), -52, {2.5, 2.5, 2.5, 2.5, 2.5}, true, kAdventureMusic};
    six.pieces.push_back({"track9.ogg", {"trim 20 30"}});
    add(six,
        "30 s from the middle of six adventure pieces as a needle drop with white grooves, brown noise, gaps "
        "muted leaving 0.3 s of noise at their edges, noise at -52 dBFS, clicks",
        brown, mutedWhite);
    // Pieces that open 0 to 3 dB over the noise (their music 3 dB under it), for 4 s, or for 3 s after
    // a first note.
    for (auto [side, name] : std::vector<std::pair<RecordSideSpec, std::string>>{
             {{"",
               {{"Enemy Unknown.ogg", {"trim -30"}},
                {"Coherence.ogg", {"trim 0 30"}, 0, {}, {0, 4, -58, false, false, true}},
                {"Media Threat.ogg", {"trim 0 30"}, 0, {}, {0.6, 3, -58}},
                {"By-Product.ogg", {"trim 0 30"}, 0, {}, {0, 4, -58, false, false, true}}},
               -55,
               std::vector<double>(3, 2.5),
               true,
               kElectronicMusic},
              "electronic pieces opening 0 to 3 dB over the noise, one after a first note, noise at -55 "
              "dBFS, clicks"},
             {{"",
               {{"track1.ogg", {"trim 60 30"}},
                {"track2.ogg", {"trim 80 30"}, 0, {}, {0, 4, -63, false, false, true}},
                {"track23.ogg", {"trim 50 30"}, 0, {}, {0.6, 3, -63}},
                {"track14.ogg", {"trim 40 30"}, 0, {}, {0, 4, -63, false, false, true}},
                {"track30.ogg", {"trim 70 30"}}},
               -60,
               std::vector<double>(4, 2.5),
               true,
               kAdventureMusic},
              "30 s from the middle of adventure pieces opening 0 to 3 dB over the noise, one after a first "
              "note, noise at -60 dBFS, clicks"}})
        add(side, name, {}, {});
    return sides;
}

// Clean digital sides (no noise, digital zero between the pieces) of music that lies long near the
// zero, or holds a steady soft stretch as smooth as noise: pieces that fade slowly into the zero, a
// digital pause of 1.3 s inside a piece, soft openings at -48 to -52 dBFS and soft tails at -52 to -55
// dBFS, a soft passage at -40 to -51 dBFS long into a piece, and a crossfaded medley with a soft
// passage and no zero at all; and the same music over noise at -90 dBFS, about the last bit. Only 1.6 s
// or more of zero parts a clean side.
inline std::vector<RecordSideSpec> SoftCleanSides() {
    std::vector<RecordSideSpec> sides;
    const auto add = [&](const RecordSideSpec &side, const std::string &name) {
        sides.push_back(Transferred(side, name, {}));
    };
    // The first 45 s of one piece hold a steady soft stretch as smooth as noise.
    RecordSideSpec strategy{
        "",
        {{"machine_wars.mp3", {"trim 0 45"}},
         {"frontiers.mp3", {"trim 300 40", "pad 1.3@20"}, 0, {}, {21.3, 4, -51}},
         {"time_to_strike.mp3", {"trim 0 40"}, 0, {}, {30, 10, -53.5, false, true}},
         {"frontiers.mp3", {"trim 100 40", "fade l 0 40 15"}, 0, {}, {0, 5, -50, false, false, true}}},
        kNoNoise,
        {2.5, 3.0, 2.0},
        false,
        kStrategyMusic};
    add(strategy,
        "clean digital side of strategy pieces, a pause of 1.3 s and a passage at -50 to -53 dBFS after it "
        "in one, a soft tail at -50 to -56 dBFS, a soft opening at -48 to -52 dBFS and a slow fade");
    RecordSideSpec passage{"",
                           {{"machine_wars.mp3", {"trim 0 60"}},
                            {"frontiers.mp3", {"trim 300 100"}, 0, {}, {85, 10, -45}},
                            {"time_to_strike.mp3", {"trim 0 60"}}},
                           kNoNoise,
                           {2.5, 3.0},
                           false,
                           kStrategyMusic};
    add(passage, "clean digital side of strategy pieces, a soft passage at -43 to -47 dBFS 85 s into one");
    RecordSideSpec medley{
        "",
        {{"machine_wars.mp3", {"trim 0 60"}}, {"frontiers.mp3", {"trim 300 60"}, 0, {}, {30, 8, -50}}},
        kNoNoise,
        {},
        false,
        kStrategyMusic};
    medley.crossfade = 4;
    add(medley,
        "clean digital medley of two strategy pieces crossfaded over 4 s, a soft passage at -48 to -53 dBFS");
    RecordSideSpec fading{"",
                          {{"Enemy Unknown.ogg", {"trim 60 40", "fade l 0 40 15"}},
                           {"Coherence.ogg", {"trim 40 40", "fade l 0 40 12"}},
                           {"Media Threat.ogg", {"trim 90 40", "fade l 0 40 12"}},
                           {"By-Product.ogg", {"trim 60 40", "fade l 0 40 15"}}},
                          kNoNoise,
                          {2.5, 3.0, 2.0},
                          false,
                          kElectronicMusic};
    add(fading, "clean digital side of electronic pieces fading slowly into the zero over 12 to 15 s");
    RecordSideSpec adventure{"",
                             {{"track5.ogg", {"trim 0 25"}, 0, {}, {0, 5, -50, false, false, true}},
                              {"track19.ogg", {"trim 0 25", "pad 1.3@12", "fade l 0 26.3 8"}},
                              {"track26.ogg", {"trim 0 25"}, 0, {}, {18, 7, -53.5, true, true}},
                              {"track6.ogg", {"trim 0 25"}, 0, {}, {0, 4, -49, false, false, true}}},
                             kNoNoise,
                             {3.0, 2.0, 2.5},
                             false,
                             kAdventureMusic};
    add(adventure,
        "clean digital side of adventure pieces, soft openings at -47 to -55 dBFS, a pause of 1.3 s in a "
        "piece, a slow fade, a soft tail held at -53 dBFS");
    for (auto [side, name] : std::vector<std::pair<RecordSideSpec, std::string>>{
             {strategy,
              "strategy pieces, a pause of 1.3 s and a passage at -50 to -53 dBFS after it in one, a soft "
              "tail at -50 to -56 dBFS, a soft opening at -48 to -52 dBFS and a slow fade, noise at -90 "
              "dBFS"},
             {passage, "strategy pieces, a soft passage at -43 to -47 dBFS 85 s into one, noise at -90 dBFS"},
             {adventure,
              "adventure pieces, soft openings at -47 to -55 dBFS, a pause of 1.3 s in a piece, a slow "
              "fade, a soft tail held at -53 dBFS, noise at -90 dBFS"}}) {
        side.noiseDb = -90;
        add(side, name);
    }
    return sides;
}

// Whether a track that starts at that frame is right for the piece (see above).
inline bool StartIsRight(const RecordSide &side, size_t piece, int64_t start) {
    return (piece == 0 || start >= side.lastHeard[piece - 1]) &&
           start <= side.firstHeard[piece] + kRecordRate / 2;
}

} // namespace test_support
