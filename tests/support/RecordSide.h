#pragma once
// Record sides built from recorded music for the track finder's tests and benchmark: pieces decoded
// at run time by sox from the Debian package hyperrogue-music (nothing of them is kept in the
// repository), surface noise under the whole side, music included, and gaps of that noise alone
// between the pieces, with clicks in some. For each piece the side tells where it is first and last
// heard over the noise (its own |left| + |right| over a scan block at least the noise's), which a
// track start must respect: not before the last such moment of the piece before, and not more than
// half a second after the first such moment of its own.
#include "tests/support/ToolProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline const std::filesystem::path kRecordMusic = "/usr/share/hyperrogue/music";
constexpr int kRecordRate = 44100;

// Whether the music package and sox are there.
inline bool HaveRecordMusic() {
    return std::filesystem::exists(kRecordMusic / "hr3-caves.ogg") && HaveTool("sox");
}

// A stretch of one piece, as sox effects after the file: where it is cut ("trim 0 20", "trim -20")
// and how it opens or ends (a fade, a hall's ring after the last note). No effects: the whole piece.
struct RecordPiece {
    const char *file;
    std::vector<const char *> effects;
};

// One side: its pieces, the surface noise in dBFS (RMS of each channel), the gap after each piece but
// the last, whether the gaps hold clicks, and the folder of the pieces.
struct RecordSideSpec {
    std::string name;
    std::vector<RecordPiece> pieces;
    double noiseDb;
    std::vector<double> gaps;
    bool clicks;
    std::filesystem::path folder = kRecordMusic;
};

// The built side as 16-bit stereo values, and the frames at which each piece is first and last heard.
struct RecordSide {
    std::vector<int16_t> values;
    std::vector<int64_t> firstHeard, lastHeard;
};

// The piece as 44.1 kHz stereo samples, empty when it could not be decoded.
inline std::vector<float> DecodeRecordPiece(const std::filesystem::path &folder, const RecordPiece &piece,
                                            const std::filesystem::path &work) {
    const std::filesystem::path raw = work / "piece.raw";
    std::vector<std::string> args{
        "sox", (folder / piece.file).string(), "-t",        "raw", "-e", "signed", "-b", "16", "-c", "2",
        "-r",  std::to_string(kRecordRate),    raw.string()};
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

// The side with 2 s of noise before the first piece and after the last; empty values when a piece
// could not be decoded.
inline RecordSide BuildRecordSide(const RecordSideSpec &side, const std::filesystem::path &work) {
    constexpr int64_t Block = 1024;
    std::vector<float> music;
    std::vector<std::pair<int64_t, int64_t>> gaps;
    RecordSide built;
    const auto silence = [&](double seconds) {
        const int64_t from = int64_t(music.size() / 2);
        music.resize(music.size() + 2 * size_t(seconds * kRecordRate), 0.0f);
        gaps.push_back({from, int64_t(music.size() / 2)});
    };
    const double noiseLevel = 1.6 * 32768 * std::pow(10.0, side.noiseDb / 20);
    silence(2.0);
    for (size_t p = 0; p < side.pieces.size(); ++p) {
        const std::vector<float> piece = DecodeRecordPiece(side.folder, side.pieces[p], work);
        if (piece.empty())
            return {};
        const int64_t at = int64_t(music.size() / 2);
        int64_t first = -1, last = -1;
        for (size_t b = 0; b + 2 * Block <= piece.size(); b += 2 * Block) {
            double sum = 0;
            for (size_t i = b; i < b + 2 * Block; ++i)
                sum += std::abs(piece[i]);
            if (sum / Block >= noiseLevel) {
                if (first < 0)
                    first = at + int64_t(b / 2);
                last = at + int64_t(b / 2) + Block;
            }
        }
        built.firstHeard.push_back(first);
        built.lastHeard.push_back(last);
        music.insert(music.end(), piece.begin(), piece.end());
        silence(p + 1 < side.pieces.size() ? side.gaps[p] : 2.0);
    }
    const size_t frames = music.size() / 2;
    const std::vector<float> left = PinkNoise(frames, side.noiseDb, 1),
                             right = PinkNoise(frames, side.noiseDb, 2);
    std::vector<float> mixed(music.size());
    for (size_t f = 0; f < frames; ++f) {
        mixed[2 * f] = music[2 * f] + left[f];
        mixed[2 * f + 1] = music[2 * f + 1] + right[f];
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
    built.values.resize(mixed.size());
    for (size_t i = 0; i < mixed.size(); ++i)
        built.values[i] = int16_t(std::clamp<long>(std::lround(mixed[i]), -32768, 32767));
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

// Whether a track that starts at that frame is right for the piece (see above).
inline bool StartIsRight(const RecordSide &side, size_t piece, int64_t start) {
    return (piece == 0 || start >= side.lastHeard[piece - 1]) &&
           start <= side.firstHeard[piece] + kRecordRate / 2;
}

} // namespace test_support
