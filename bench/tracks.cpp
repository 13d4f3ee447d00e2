// The track finder on record sides built from recorded music (tests/support/RecordSide.h: surface noise
// at its true RMS under each whole side, gaps of noise with clicks), opened and scanned as a user does:
// the sides of the finder's test table (hyperrogue-music, drascula-music, asc-music,
// singularity-music), a 25-minute side of all of hyperrogue-music's pieces whole, and, given the root of
// unpacked bench-only packages (apt-get download wesnoth-1.16-music warzone2100-music
// planetblupi-music-ogg nexuiz-music, then dpkg-deb -x each into one folder, such as
// /work/bench-packages, and unzip -d usr/share/games/nexuiz/data its usr/share/games/nexuiz/data/music.pk3
// there), orchestral sides (six pieces that rise slowly out of the noise, their first and last 30 s, a
// 25-minute side of seven whole pieces), long sides of whole pieces with soft beginnings, and long
// stretches of looping game music; sides of every package as they are transferred (digital zero around
// them, a quieter lead-in, converter hiss, thumps, lead-in and run-out grooves, noise rising along the
// side, a 25-minute one among them, gaps muted to zero); and a side of each of the eight packages as a
// turntable gives it, every kind alone and in combinations (needle drops with grooves 3 dB noisier than
// the gaps and a 12 s run-out, with rising noise and a quieter start; gaps muted leaving noise at their
// edges, around soft stretches; even soft passages; one gap muted and dithered; a step in the noise; a
// transfer 14 dB low; both sides in one file; sides of one piece and crossfaded medleys, which have no
// gap to find), with long stretches at its ends that are not the gaps' noise (converter hiss, white at
// -85 dBFS for 10 and 30 s and at -95 dBFS for 20 s, pink at -85 dBFS for 20 s; a needle drop 40 s into
// the hiss; 20 s of dither of +-1 LSB; a needle drop whose grooves are white noise), with groove noise
// that is not pink (rolled off in the treble and raised under 80 Hz, between hiss or as a needle drop
// whose grooves hold it; grooves quieter and duller than the gaps; brown noise with grooves whose power
// lies under 20 Hz; muted gaps between white grooves) or pieces that open barely over it, and as a clean
// digital source gives it (no noise and no clicks, the gaps digital zero or dithered; pieces fading
// slowly into the zero, a pause of 1.3 s, soft openings, tails and passages, a medley; the same over
// noise at -90 dBFS), beside the test table's sides of those kinds; and soft pads minutes into long pieces.
// Prints per side the tracks found, how many start right (cutting no music heard over the noise; counted
// track by track against the pieces in order) and the list's status, with gapless boundaries, with gaps, with
// the count of pieces wanted (as the album import asks, gapless and gapped) and with one more than that
// (gapless: right when it gives the pieces alone and says the count was not reached), and the time of the
// scan and of the finder alone; beside them, as a peer, FFmpeg's silencedetect (a gap: 1.5 s under a level 15
// dB over the noise, which it is told, or over the last bit on a clean side; a track starts in the middle of
// each gap). Then per package and kind of side the sides right gapless, gapped, with the count asked and with
// one more beside silencedetect's. Figures are printed, not asserted.
//
//   tracks [root of unpacked packages]
//   TRACKS_FOLDER=<folder of music> adds one long side of its first seven pieces, whole, at two noise
//   levels. These choose the sides run, together: TRACKS_ONLY=<text>[|<text>...] runs only the sides
//   whose name holds one of them; TRACKS_KINDS=<text>[|<text>...] only the kinds of side whose name
//   holds one of them; TRACKS_GROOVES=1 only the sides as a turntable or a clean digital source gives
//   them (the table's and every package's side of every such kind); TRACKS_SHARD=<k>/<n> only every n-th
//   side from the k-th (from 0), so that n runs side by side share the work.
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "settings/ScanOptions.h"
#include "tests/support/RecordSide.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using test_support::RecordPiece;
using test_support::RecordSideSpec;

namespace {

// Every piece of the package, whole: about 23 minutes of music, 25 with the gaps.
RecordSideSpec LongSide() {
    const char *files[] = {"hr3-caves.ogg",           "hr-domina-hunting.ogg", "hr3-laboratory.ogg",
                           "hr-savino-caribbean.ogg", "hr3-mirror.ogg",        "hr-domina-mountain.ogg",
                           "hr3-crossroads.ogg",      "hr-savino-ivory.ogg",   "hr3-hell.ogg",
                           "hr3-desert.ogg",          "hr-savino-ocean.ogg",   "hr3-graveyard.ogg",
                           "hr3-icyland.ogg",         "hr-savino-palace.ogg",  "hr3-jungle.ogg",
                           "hr3-motion.ogg",          "hr3-rlyeh.ogg"};
    RecordSideSpec side{"25-minute side of 17 whole pieces, noise at -55 dBFS, clicks", {}, -55, {}, true};
    const double gaps[] = {3.0, 2.0, 4.0, 2.5, 3.5};
    for (size_t i = 0; i < std::size(files); ++i) {
        side.pieces.push_back(RecordPiece{files[i], {}});
        if (i + 1 < std::size(files))
            side.gaps.push_back(gaps[i % std::size(gaps)]);
    }
    return side;
}

// A side with the package it comes from and its kind.
struct BenchSide {
    std::string package, kind;
    RecordSideSpec spec;
};

// Orchestral pieces that rise slowly out of the noise (over 2 to 7 s from -60 to -30 dBFS), and
// end in long ring-outs or fades.
std::vector<RecordSideSpec> OrchestralSides(const fs::path &folder) {
    const char *pieces[] = {"casualties_of_war.ogg", "heroes_rite.ogg",   "journeys_end.ogg",
                            "northerners.ogg",       "nunc_dimittis.ogg", "silvan_sanctuary.ogg"};
    std::vector<RecordSideSpec> sides;
    for (const char *cut : {"trim 0 30", "trim -30"})
        for (double db : {-55.0, -60.0, -50.0})
            for (bool even : {true, false}) {
                RecordSideSpec side{
                    std::string(cut[5] == '0' ? "first" : "last") +
                        " 30 s of six orchestral pieces, noise at " + std::to_string(int(db)) +
                        " dBFS, clicks, gaps " + (even ? "of 3 s" : "of 2 to 4 s"),
                    {},
                    db,
                    even ? std::vector<double>(5, 3.0) : std::vector<double>{3.0, 2.0, 4.0, 2.5, 3.5},
                    true,
                    folder};
                for (const char *piece : pieces)
                    side.pieces.push_back({piece, {cut}});
                sides.push_back(side);
            }
    for (double db : {-55.0, -60.0}) {
        RecordSideSpec side{"25-minute side of seven whole orchestral pieces, noise at " +
                                std::to_string(int(db)) + " dBFS, clicks",
                            {},
                            db,
                            std::vector<double>(6, 3.0),
                            true,
                            folder};
        for (const char *piece : pieces)
            side.pieces.push_back({piece, {}});
        side.pieces.push_back({"revelation.ogg", {}});
        sides.push_back(side);
    }
    return sides;
}

// Long pieces of two further packages: a 25-minute side of four whole pieces (warzone2100-music), and
// the first three minutes of six looping pieces (planetblupi-music-ogg), with the shortest gaps.
std::vector<BenchSide> LongPieceSides(const fs::path &root) {
    std::vector<BenchSide> sides;
    const fs::path war = root / "usr/share/games/warzone2100/music/albums";
    if (fs::exists(war / "aftermath_soundtrack/track19.opus")) {
        for (double db : {-55.0, -62.0}) {
            RecordSideSpec side{"26-minute side of four whole pieces, noise at " + std::to_string(int(db)) +
                                    " dBFS, clicks",
                                {{"aftermath_soundtrack/track19.opus", {}},
                                 {"aftermath_soundtrack/track27.opus", {}},
                                 {"original_soundtrack/track3.opus", {}},
                                 {"aftermath_soundtrack/track17.opus", {}}},
                                db,
                                {1.6, 3.0, 2.0},
                                true,
                                war};
            side.clickBefore = 0.013;
            sides.push_back({"warzone2100-music", "long sides of whole pieces", side});
        }
    }
    const fs::path blupi = root / "usr/share/planetblupi/music";
    if (fs::exists(blupi / "music004.ogg")) {
        for (double db : {-50.0, -60.0}) {
            RecordSideSpec side{"first three minutes of six pieces, noise at " + std::to_string(int(db)) +
                                    " dBFS, clicks",
                                {},
                                db,
                                {1.6, 2.0, 3.0, 1.6, 4.0},
                                true,
                                blupi};
            for (const char *piece : {"music004.ogg", "music005.ogg", "music006.ogg", "music007.ogg",
                                      "music008.ogg", "music009.ogg"})
                side.pieces.push_back({piece, {"trim 0 180", "fade t 0 180 2"}});
            sides.push_back({"planetblupi-music-ogg", "first minutes of pieces", side});
        }
    }
    return sides;
}

// A kind of side a package's side is also run as: its name, and what it makes of the side.
struct Kind {
    std::string name;
    std::function<void(RecordSideSpec &)> make;
};

// The kinds of transfer (test_support::Transfer), by name.
std::vector<Kind> TransferKinds() {
    std::vector<Kind> kinds;
    for (const auto &[name, transfer] : std::vector<std::pair<std::string, test_support::Transfer>>{
             {"digital zero around the side", {.zeroBefore = 1, .zeroAfter = 1}},
             {"the first 1.2 s 6 dB under the groove's noise", {.quietStart = 1.2, .quietStartDb = 6}},
             {"as transferred (hiss, thumps, lead-in and run-out grooves)", test_support::WholeTransfer()},
             {"noise rising 3 dB along the side", {.noiseRiseDb = 3}},
             {"gaps muted to digital zero", {.mutedGaps = true}}})
        kinds.push_back({name, [transfer](RecordSideSpec &side) { side.transfer = transfer; }});
    return kinds;
}

// A stretch of 2.5 s held evenly that many dB over the side's noise, 6 s into its middle piece.
void EvenPassage(RecordSideSpec &side, double overNoise) {
    side.pieces[side.pieces.size() / 2].soft = {6, 2.5, side.noiseDb + overNoise, true};
}

// The kinds of side as a turntable gives it, alone and together: needle drops, muted gaps, soft
// passages, sides of one piece, medleys, both sides in one file, dither, a step in the noise, a low
// transfer gain.
std::vector<Kind> GrooveKinds() {
    using test_support::NeedleDrop;
    const auto rising = [](RecordSideSpec &side) {
        side.transfer = NeedleDrop();
        side.transfer.noiseRiseDb = 3;
    };
    const auto mutedEdges = [](RecordSideSpec &side) {
        side.transfer.mutedGaps = true;
        side.transfer.mutedEdge = 0.3;
    };
    const auto dithered = [](RecordSideSpec &side) {
        side.transfer.mutedGap = side.pieces.size() > 2 ? 2 : 1;
        side.transfer.dither = true;
    };
    const auto step = [](RecordSideSpec &side) {
        side.transfer.noiseStepDb = 4;
        side.transfer.noiseStepPiece = int(side.pieces.size() / 2) + 1;
    };
    const auto low = [](RecordSideSpec &side) {
        side.transfer.gainDb = -14;
        side.noiseDb = -48;
    };
    const auto onePiece = [](RecordSideSpec &side) {
        side.pieces.resize(1);
        side.gaps.clear();
    };
    return {
        {"a needle drop", [](RecordSideSpec &side) { side.transfer = NeedleDrop(); }},
        {"a needle drop without thumps and clicks",
         [](RecordSideSpec &side) { side.transfer = test_support::QuietNeedleDrop(); }},
        {"a needle drop, noise rising 3 dB", rising},
        {"a needle drop, noise rising 3 dB, the first 1.2 s 6 dB quieter",
         [rising](RecordSideSpec &side) {
             rising(side);
             side.transfer.quietStart = 1.2;
             side.transfer.quietStartDb = 6;
         }},
        {"gaps of 2 s muted leaving 0.3 s of noise at -60 dBFS, stretches at -43 to -51 dBFS",
         [mutedEdges](RecordSideSpec &side) {
             side.noiseDb = -60;
             side.gaps.assign(side.gaps.size(), 2.0);
             for (size_t p = 0; p < side.pieces.size(); ++p)
                 side.pieces[p].soft = {6, 4, -43 - 2.0 * double(p % 5)};
             mutedEdges(side);
         }},
        {"gaps muted, an even passage 8 dB over the noise",
         [](RecordSideSpec &side) {
             side.transfer.mutedGaps = true;
             EvenPassage(side, 8);
         }},
        {"an even passage 6 dB over the noise", [](RecordSideSpec &side) { EvenPassage(side, 6); }},
        {"one gap muted and dithered", dithered},
        {"noise stepping up 4 dB in a piece", step},
        {"transferred 14 dB low, noise at -48 dBFS", low},
        {"a needle drop, gaps muted leaving 0.3 s of noise",
         [mutedEdges](RecordSideSpec &side) {
             side.transfer = NeedleDrop();
             mutedEdges(side);
         }},
        {"a needle drop, transferred 14 dB low",
         [low](RecordSideSpec &side) {
             side.transfer = NeedleDrop();
             low(side);
         }},
        {"a needle drop, noise stepping up 4 dB, one gap muted and dithered",
         [step, dithered](RecordSideSpec &side) {
             side.transfer = NeedleDrop();
             step(side);
             dithered(side);
         }},
        {"both sides in one file (the second its pieces in reverse, 2 dB noisier)",
         [](RecordSideSpec &side) {
             RecordSideSpec b = side;
             std::reverse(b.pieces.begin(), b.pieces.end());
             std::reverse(b.gaps.begin(), b.gaps.end());
             b.noiseDb += 2;
             side = test_support::BothSides(side.name, side, b);
         }},
        {"one piece as a needle drop",
         [onePiece](RecordSideSpec &side) {
             onePiece(side);
             side.transfer = NeedleDrop();
         }},
        {"one piece with an even passage 6 dB over the noise",
         [onePiece](RecordSideSpec &side) {
             onePiece(side);
             EvenPassage(side, 6);
         }},
        {"a medley crossfaded over 3 s with an even passage 6 dB over the noise",
         [](RecordSideSpec &side) {
             side.crossfade = 3;
             side.gaps.clear();
             EvenPassage(side, 6);
         }},
    };
}

// The side as a clean digital source gives it: no surface noise, no clicks, no wear, the gaps digital
// zero.
void CleanDigital(RecordSideSpec &side) {
    side.noiseDb = test_support::kNoNoise;
    side.clicks = false;
    side.clickBefore = 0;
    side.crackle = 0;
    side.humDb = 0;
    side.warp = 0;
    side.dcOffset = 0;
}

// The kinds of side with long stretches of something other than the gaps' noise at its ends, and of a
// clean digital source: converter hiss, white or pink, of 10 to 30 s at each end; a needle drop long
// after the recording started; dither at each end; a needle drop whose grooves are white noise; a side
// with no noise at all, its gaps digital zero or dithered.
std::vector<Kind> EndKinds() {
    using test_support::Transfer;
    const auto as = [](const Transfer &transfer) {
        return [transfer](RecordSideSpec &side) { side.transfer = transfer; };
    };
    Transfer early = test_support::NeedleDrop();
    early.hissBefore = 40;
    Transfer white = test_support::NeedleDrop();
    white.whiteGrooves = true;
    return {
        {"10 s of converter hiss at -85 dBFS at each end",
         as({.hissDb = -85, .hissBefore = 10, .hissAfter = 10})},
        {"20 s of converter hiss at -95 dBFS at each end",
         as({.hissDb = -95, .hissBefore = 20, .hissAfter = 20})},
        {"30 s of converter hiss at -85 dBFS at each end",
         as({.hissDb = -85, .hissBefore = 30, .hissAfter = 30})},
        {"20 s of pink converter hiss at -85 dBFS at each end",
         as({.hissDb = -85, .hissBefore = 20, .hissAfter = 20, .pinkHiss = true})},
        {"a needle drop 40 s into the converter's hiss", as(early)},
        {"20 s of dither at each end", as({.zeroBefore = 20, .zeroAfter = 20, .ditherEnds = true})},
        {"a needle drop with white grooves", as(white)},
        {"a clean digital side (no noise, no clicks)", CleanDigital},
        {"a clean digital side, the gaps dithered",
         [](RecordSideSpec &side) {
             CleanDigital(side);
             side.transfer.mutedGaps = true;
             side.transfer.dither = true;
         }},
    };
}

// The kinds of side whose groove noise is not pink, or whose pieces open barely over it: noise rolled off
// in the treble, and raised under 80 Hz, between converter hiss, as a needle drop whose grooves hold the
// same noise, or alone; grooves quieter and duller than pink gaps; brown noise with grooves whose power
// lies under 20 Hz, with and without 20 s of hiss; gaps muted leaving noise at their edges between white
// grooves; pieces opening 0 to 3 dB over the noise (their music 3 dB under it), one after a first note.
std::vector<Kind> ColourKinds() {
    using test_support::DullerGrooves;
    using test_support::NeedleDrop;
    using test_support::NoiseColour;
    using test_support::Transfer;
    const auto coloured = [](const NoiseColour &colour, const Transfer &transfer, double noiseDb = 0) {
        return [colour, transfer, noiseDb](RecordSideSpec &side) {
            side.colour = colour;
            side.transfer = transfer;
            if (noiseDb < 0)
                side.noiseDb = noiseDb;
        };
    };
    Transfer subsonicHiss = test_support::SubsonicGrooves();
    subsonicHiss.hissBefore = subsonicHiss.hissAfter = 20;
    const NoiseColour brown{.brownHz = 10};
    return {
        {"noise rolled off at 5 kHz between 10 s of converter hiss at -85 dBFS",
         coloured({.rollOffHz = 5000}, {.hissDb = -85, .hissBefore = 10, .hissAfter = 10})},
        {"noise rolled off at 4 kHz and raised 9 dB under 80 Hz, as a needle drop whose grooves hold it",
         coloured({.rollOffHz = 4000, .rumbleDb = 9}, NeedleDrop())},
        {"noise rolled off at 6 kHz and raised 12 dB under 80 Hz",
         coloured({.rollOffHz = 6000, .rumbleDb = 12}, {})},
        {"grooves 6 dB quieter than the gaps and rolled off at 8.5 kHz, noise at -52 dBFS",
         coloured({}, DullerGrooves(6, 8500), -52)},
        {"grooves 8 dB quieter than the gaps and rolled off at 8 kHz, noise at -52 dBFS",
         coloured({}, DullerGrooves(8, 8000), -52)},
        {"brown noise at -55 dBFS, as a needle drop whose grooves' power lies under 20 Hz",
         coloured(brown, test_support::SubsonicGrooves(), -55)},
        {"brown noise at -55 dBFS, as a needle drop whose grooves' power lies under 20 Hz, between 20 s of "
         "converter hiss",
         coloured(brown, subsonicHiss, -55)},
        {"gaps muted leaving 0.3 s of noise, as a needle drop with white grooves",
         coloured({}, test_support::MutedBetweenWhiteGrooves())},
        {"pieces opening 0 to 3 dB over the noise, one after a first note",
         [](RecordSideSpec &side) {
             for (size_t p = 1; p < side.pieces.size(); ++p)
                 side.pieces[p].soft = p % 2
                                           ? test_support::Passage{0, 4, side.noiseDb - 3, false, false, true}
                                           : test_support::Passage{0.6, 3, side.noiseDb - 3};
         }},
    };
}

// The kinds of clean digital side whose music lies long near the zero, and the same over noise at -90
// dBFS: pieces fading into the zero over their last 12 s (100 dB, evenly in dB); a pause of 1.3 s in the
// middle piece and a passage at -51 dBFS after it; soft openings at -50 dBFS and soft tails at -53.5 dBFS;
// a soft passage at -45 dBFS in the middle piece; a medley crossfaded over 4 s with a passage at -50
// dBFS.
std::vector<Kind> SoftCleanKinds() {
    const auto fading = [](RecordSideSpec &side) {
        for (RecordPiece &piece : side.pieces)
            piece.effects.push_back("fade l 0 -0 12");
    };
    const auto pause = [](RecordSideSpec &side) {
        RecordPiece &piece = side.pieces[side.pieces.size() / 2];
        piece.effects.push_back("pad 1.3@8");
        piece.soft = {9.3, 4, -51};
    };
    const auto soft = [](RecordSideSpec &side) {
        for (size_t p = 0; p < side.pieces.size(); ++p)
            side.pieces[p].soft = p % 2 ? test_support::Passage{-8, 8, -53.5, false, true}
                                        : test_support::Passage{0, 4, -50, false, false, true};
    };
    const auto clean = [](auto make) {
        return [make](RecordSideSpec &side) {
            CleanDigital(side);
            make(side);
        };
    };
    return {
        {"a clean digital side, pieces fading slowly into the zero", clean(fading)},
        {"a clean digital side, a pause of 1.3 s and a soft passage after it in a piece", clean(pause)},
        {"a clean digital side, soft openings and soft tails", clean(soft)},
        {"a clean digital side, a soft passage at -45 dBFS in a piece", clean([](RecordSideSpec &side) {
             side.pieces[side.pieces.size() / 2].soft = {6, 8, -45};
         })},
        {"a clean digital medley crossfaded over 4 s with a soft passage at -50 dBFS",
         clean([](RecordSideSpec &side) {
             side.crossfade = 4;
             side.gaps.clear();
             side.pieces[side.pieces.size() / 2].soft = {6, 6, -50};
         })},
        {"noise at -90 dBFS, pieces fading slowly, a pause of 1.3 s, soft openings and tails",
         clean([fading, pause, soft](RecordSideSpec &side) {
             side.noiseDb = -90;
             soft(side);
             fading(side);
             pause(side);
         })},
    };
}

// The side run as each kind, each its own kind of side of the package.
std::vector<BenchSide> AsKinds(const BenchSide &side, const std::vector<Kind> &kinds) {
    std::vector<BenchSide> sides;
    for (const Kind &kind : kinds) {
        BenchSide one = side;
        one.kind = kind.name;
        kind.make(one.spec);
        one.spec.name = side.spec.name + ", " + kind.name;
        sides.push_back(one);
    }
    return sides;
}

// The pieces cut alike (sox effects, string literals: the pieces keep them), one side of them, with clicks.
RecordSideSpec Openings(const fs::path &folder, const std::vector<const char *> &files,
                        const std::vector<const char *> &cut, double db, const std::vector<double> &gaps) {
    RecordSideSpec side{"first " + std::string(cut[0] + 7) + " s of " + std::to_string(files.size()) +
                            " pieces, noise at " + std::to_string(int(db)) + " dBFS, clicks",
                        {},
                        db,
                        gaps,
                        true,
                        folder};
    for (const char *file : files)
        side.pieces.push_back({file, cut});
    return side;
}

// A side of each package for the turntable's kinds: cuts of a few pieces, a few minutes long.
std::vector<BenchSide> GrooveBases(const fs::path &root) {
    using test_support::RecordPiece;
    std::vector<BenchSide> bases{
        {"hyperrogue-music", "", test_support::RecordSideTable()[3]},
        {"drascula-music",
         "",
         {"30 s from the middle of adventure pieces, noise at -60 dBFS, clicks",
          test_support::AdventureMiddles(),
          -60,
          {1.6, 2.5, 4.0, 2.0},
          true,
          test_support::kAdventureMusic}},
        {"asc-music", "", test_support::StrategyMinutes()},
        {"singularity-music", "", test_support::MoreRecordSides()[5]},
    };
    const fs::path wesnoth = root / "usr/share/games/wesnoth/1.16/data/core/music";
    if (fs::exists(wesnoth))
        bases.push_back({"wesnoth-1.16-music", "", OrchestralSides(wesnoth)[1]});
    const fs::path war = root / "usr/share/games/warzone2100/music/albums";
    if (fs::exists(war / "aftermath_soundtrack/track19.opus"))
        bases.push_back({"warzone2100-music",
                         "",
                         {"first minute of four pieces, noise at -55 dBFS, clicks",
                          {{"aftermath_soundtrack/track19.opus", {"trim 0 60"}},
                           {"aftermath_soundtrack/track27.opus", {"trim 0 60"}},
                           {"original_soundtrack/track3.opus", {"trim 0 60"}},
                           {"aftermath_soundtrack/track17.opus", {"trim 0 60"}}},
                          -55,
                          {1.6, 3.0, 2.0},
                          true,
                          war}});
    const fs::path blupi = root / "usr/share/planetblupi/music";
    if (fs::exists(blupi / "music004.ogg")) {
        bases.push_back({"planetblupi-music-ogg", "",
                         Openings(blupi,
                                  {"music004.ogg", "music005.ogg", "music006.ogg", "music007.ogg",
                                   "music008.ogg", "music009.ogg"},
                                  {"trim 0 45", "fade t 0 45 2"}, -50, {1.6, 2.0, 3.0, 1.6, 4.0})});
    }
    const fs::path nexuiz = root / "usr/share/games/nexuiz/data/sound/cdtracks";
    if (fs::exists(nexuiz / "stairs.ogg")) {
        bases.push_back({"nexuiz-music", "",
                         Openings(nexuiz,
                                  {"stairs.ogg", "brokenlight.ogg", "chaos-fog.ogg", "desert3.ogg",
                                   "ninesix.ogg", "northern-lights.ogg"},
                                  {"trim 0 40", "fade t 0 40 2"}, -58, {3.0, 2.0, 4.0, 2.5, 1.6})});
    }
    return bases;
}

// Whole pieces of 4 to 7 minutes with a soft pad held 3 dB over the noise (at -45 dBFS) for 5 s, 4
// minutes into one of them.
std::vector<BenchSide> PadSides(const fs::path &root) {
    const auto pad = [](const std::string &package, const fs::path &folder, std::vector<RecordPiece> pieces,
                        size_t at) {
        pieces[at].soft = {240, 5, -45, true};
        RecordSideSpec side{"pieces of 4 to 7 minutes, a pad 3 dB over the noise 4 minutes into one, noise "
                            "at -45 dBFS, clicks",
                            pieces,
                            -45,
                            std::vector<double>(pieces.size() - 1, 2.5),
                            true,
                            folder};
        return BenchSide{package, "a soft pad 4 minutes into a long piece", side};
    };
    std::vector<BenchSide> sides{
        pad("asc-music", test_support::kStrategyMusic,
            {{"machine_wars.mp3", {}}, {"frontiers.mp3", {}}, {"time_to_strike.mp3", {}}}, 1),
        pad("singularity-music", test_support::kElectronicMusic,
            {{"Coherence.ogg", {}}, {"Media Threat.ogg", {}}, {"By-Product.ogg", {}}}, 1),
    };
    const fs::path wesnoth = root / "usr/share/games/wesnoth/1.16/data/core/music";
    if (fs::exists(wesnoth))
        sides.push_back(pad("wesnoth-1.16-music", wesnoth,
                            {{"heroes_rite.ogg", {}}, {"knolls.ogg", {}}, {"northerners.ogg", {}}}, 1));
    const fs::path war = root / "usr/share/games/warzone2100/music/albums";
    if (fs::exists(war / "aftermath_soundtrack/track19.opus"))
        sides.push_back(
            pad("warzone2100-music", war,
                {{"aftermath_soundtrack/track19.opus", {}}, {"original_soundtrack/track3.opus", {}}}, 0));
    const fs::path blupi = root / "usr/share/planetblupi/music";
    if (fs::exists(blupi / "music004.ogg"))
        sides.push_back(pad("planetblupi-music-ogg", blupi,
                            {{"music005.ogg", {"trim 0 300", "fade t 0 300 3"}},
                             {"music004.ogg", {"trim 0 300", "fade t 0 300 3"}}},
                            0));
    const fs::path nexuiz = root / "usr/share/games/nexuiz/data/sound/cdtracks";
    if (fs::exists(nexuiz / "stairs.ogg"))
        sides.push_back(pad("nexuiz-music", nexuiz,
                            {{"ninesix.ogg", {}}, {"brainsukker.ogg", {}}, {"stairs.ogg", {}}}, 1));
    return sides;
}

// The package a folder of pieces comes from.
std::string PackageOf(const fs::path &folder) {
    const std::string f = folder.string();
    for (const auto &[part, package] :
         std::vector<std::pair<std::string, std::string>>{{"hyperrogue", "hyperrogue-music"},
                                                          {"drascula", "drascula-music"},
                                                          {"asc", "asc-music"},
                                                          {"singularity", "singularity-music"},
                                                          {"wesnoth", "wesnoth-1.16-music"}})
        if (f.find(part) != std::string::npos)
            return package;
    return folder.filename().string();
}

// The kind of a side: its name up to the noise level; noise rising along the side is a kind of its own.
std::string KindOf(const std::string &name) {
    if (name.find("noise rising") != std::string::npos)
        return "noise rising 3 dB along the side";
    const size_t at = name.find(", noise");
    std::string kind = name.substr(0, at);
    // Numbers of pieces and lengths name the same kind.
    if (kind.rfind("25-minute", 0) == 0 || kind.rfind("whole", 0) == 0 || kind.rfind("three whole", 0) == 0)
        return "whole pieces";
    return kind;
}

// FFmpeg's silencedetect on the side: the track starts it gives (in frames), or none when ffmpeg is
// missing or fails. A side with no noise is told the last bit's level: under it silencedetect sees no
// silence even in digital zero.
std::vector<int64_t> SilenceStarts(const fs::path &wave, double noiseDb, double seconds) {
    std::string output;
    const std::string filter =
        "silencedetect=noise=" + std::to_string(std::max(noiseDb, -96.0) + 15) + "dB:d=1.5";
    if (!test_support::HaveTool("ffmpeg") ||
        test_support::RunTool({"ffmpeg", "-nostats", "-i", wave.string(), "-af", filter, "-f", "null", "-"},
                              &output) != 0)
        return {};
    std::vector<int64_t> starts{0};
    double silenceStart = -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (const size_t at = line.find("silence_start: "); at != std::string::npos)
            silenceStart = std::atof(line.c_str() + at + 15);
        else if (const size_t end = line.find("silence_end: ");
                 end != std::string::npos && silenceStart >= 0) {
            const double silenceEnd = std::atof(line.c_str() + end + 13);
            const double middle = (silenceStart + silenceEnd) / 2;
            // The silence before the first piece only moves its start; the one after the last starts
            // nothing.
            if (silenceEnd >= seconds - 0.05)
                break;
            if (silenceStart <= 0.01)
                starts[0] = int64_t(middle * test_support::kRecordRate);
            else
                starts.push_back(int64_t(middle * test_support::kRecordRate));
            silenceStart = -1;
        }
    }
    return starts;
}

// Whether the text holds any of the |-separated parts of the filter; true with no filter.
bool HoldsAny(const std::string &text, const char *filter) {
    if (!filter)
        return true;
    std::istringstream parts(filter);
    for (std::string part; std::getline(parts, part, '|');)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

int RightStarts(const CTrackArray &tracks, const test_support::RecordSide &side, int64_t start) {
    int right = 0;
    for (int i = 1; i < tracks.GetCount() && size_t(i) <= side.firstHeard.size(); ++i)
        right += test_support::StartIsRight(side, size_t(i - 1), (tracks[i].start - start) / 4) ? 1 : 0;
    return right;
}

} // namespace

// Per package and kind: sides, right gapless, right gapped, right with the count asked, right with one
// more than the count asked, right by silencedetect.
struct Tally {
    int sides = 0, gapless = 0, gapped = 0, wanted = 0, more = 0, peer = 0;
};

int main(int argc, char **argv) {
    if (!test_support::HaveRecordMusic()) {
        std::printf(
            "the Debian packages hyperrogue-music, drascula-music, asc-music, singularity-music, sox and "
            "ffmpeg are needed\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("tracks-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "work");
    std::vector<BenchSide> sides;
    const auto add = [&](const RecordSideSpec &spec) {
        sides.push_back({PackageOf(spec.folder), KindOf(spec.name), spec});
    };
    for (const RecordSideSpec &spec : test_support::RecordSideTable())
        add(spec);
    add(test_support::WholePiecesWithRests());
    for (const RecordSideSpec &spec : test_support::MoreRecordSides())
        add(spec);
    add(LongSide());
    RecordSideSpec offset = LongSide();
    offset.name = "25-minute side of 17 whole pieces over a DC offset of 120, noise at -60 dBFS, clicks";
    offset.noiseDb = -60;
    offset.dcOffset = 120;
    add(offset);
    add(test_support::LongElectronicSide(-55));
    // Worn and badly transferred records: crackle, hum, warp; and 30 s cut from the middle of pieces.
    for (const auto &[name, crackle, hum, warp] :
         std::vector<std::tuple<std::string, double, double, double>>{
             {"crackle", 30, 0, 0},
             {"hum", 0, -50, 0},
             {"warp", 0, 0, 3000},
             {"crackle, hum and warp", 15, -55, 2000}}) {
        RecordSideSpec worn = test_support::RecordSideTable()[3];
        worn.name = "fades, ring-outs and stops, " + name + ", noise at -55 dBFS, clicks";
        worn.crackle = crackle;
        worn.humDb = hum;
        worn.warp = warp;
        add(worn);
        RecordSideSpec middle{"30 s from the middle of pieces, " + name + ", noise at -50 dBFS",
                              test_support::AdventureMiddles(),
                              -50,
                              {1.6, 2.5, 4.0, 2.0},
                              true,
                              test_support::kAdventureMusic};
        middle.crackle = crackle;
        middle.humDb = hum;
        middle.warp = warp;
        add(middle);
    }
    // Sides as they are transferred: the table's, a 25-minute side whose noise rises along it, and the
    // whole pieces of the package the table has none from.
    for (const RecordSideSpec &spec : test_support::TransferredSides())
        add(spec);
    add(test_support::LongRisingNoiseSide());
    for (const BenchSide &side :
         AsKinds({"asc-music", "", test_support::MoreRecordSides()[4]}, TransferKinds()))
        sides.push_back(side);
    RecordSideSpec electronic = test_support::LongElectronicSide(-62);
    electronic.name =
        "25-minute side of six whole electronic pieces over a DC offset of 140, noise at -62 dBFS, clicks";
    electronic.dcOffset = 140;
    add(electronic);
    if (argc > 1) {
        const fs::path orchestral = fs::path(argv[1]) / "usr/share/games/wesnoth/1.16/data/core/music";
        if (fs::exists(orchestral)) {
            const std::vector<RecordSideSpec> orchestra = OrchestralSides(orchestral);
            for (const RecordSideSpec &side : orchestra)
                add(side);
            // The first 30 s at -55 dBFS with gaps of 2 to 4 s, and the last 30 s.
            for (const BenchSide &side : AsKinds({"wesnoth-1.16-music", "", orchestra[1]}, TransferKinds()))
                sides.push_back(side);
            for (const BenchSide &side : AsKinds({"wesnoth-1.16-music", "", orchestra[7]}, TransferKinds()))
                sides.push_back(side);
        }
        const std::vector<BenchSide> longPieces = LongPieceSides(argv[1]);
        for (const BenchSide &side : longPieces)
            sides.push_back(side);
        // The first side of each further package as transferred.
        for (size_t i = 0; i < longPieces.size(); ++i)
            if (i == 0 || longPieces[i].package != longPieces[i - 1].package)
                for (const BenchSide &side : AsKinds(longPieces[i], TransferKinds()))
                    sides.push_back(side);
    }
    // Sides as a turntable gives them: the table's, every kind on a side of each package, and soft pads
    // minutes into long pieces.
    const size_t grooveFrom = sides.size();
    for (const auto &table :
         {test_support::GrooveSides(), test_support::SurroundedSides(), test_support::CleanDigitalSides(),
          test_support::ColouredNoiseSides(), test_support::SoftCleanSides()})
        for (const RecordSideSpec &spec : table)
            sides.push_back(
                {PackageOf(spec.folder), spec.name.substr(0, spec.name.find(", noise at")), spec});
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path();
    for (const BenchSide &base : GrooveBases(root))
        for (const auto &kinds : {GrooveKinds(), EndKinds(), ColourKinds(), SoftCleanKinds()})
            for (const BenchSide &side : AsKinds(base, kinds))
                sides.push_back(side);
    const size_t grooveTo = sides.size();
    for (const BenchSide &side : PadSides(root))
        sides.push_back(side);
    // Needle drops on long sides of whole pieces.
    for (RecordSideSpec spec : {LongSide(), test_support::LongElectronicSide(-55)}) {
        spec.name += ", as a needle drop";
        spec.transfer = test_support::NeedleDrop();
        sides.push_back({PackageOf(spec.folder), "a needle drop on a long side", spec});
    }
    // Any folder of music the finder has not met (TRACKS_FOLDER): its first seven pieces, whole, as one
    // long side with the shortest gaps and longer ones, at two noise levels.
    if (const char *folder = std::getenv("TRACKS_FOLDER")) {
        // The pieces keep pointers to these names for the whole run.
        static std::vector<std::string> files;
        for (const auto &entry : fs::directory_iterator(folder))
            if (const std::string ext = entry.path().extension().string();
                ext == ".ogg" || ext == ".opus" || ext == ".mp3" || ext == ".flac" || ext == ".wav")
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        files.resize(std::min<size_t>(files.size(), 7));
        for (double db : {-50.0, -62.0}) {
            RecordSideSpec side{"whole pieces of the folder, noise at " + std::to_string(int(db)) +
                                    " dBFS, clicks",
                                {},
                                db,
                                {},
                                true,
                                folder};
            for (const std::string &file : files) {
                side.pieces.push_back({file.c_str(), {}});
                if (side.pieces.size() > 1)
                    side.gaps.push_back(std::vector<double>{1.6, 2.0, 3.0, 4.0}[side.gaps.size() % 4]);
            }
            side.clickBefore = 0.013;
            sides.push_back({fs::path(folder).filename().string(), "whole pieces of a folder", side});
        }
    }
    std::vector<std::pair<std::string, Tally>> tallies;
    const auto tally = [&](const std::string &key) -> Tally & {
        for (auto &[k, t] : tallies)
            if (k == key)
                return t;
        return tallies.emplace_back(key, Tally{}).second;
    };
    int failures = 0, run = 0, moreRightSides = 0;
    double longFinder = 0, longScan = 0;
    const char *grooves = std::getenv("TRACKS_GROOVES");
    // TRACKS_SHARD=k/n: only every n-th side from the k-th (counted from 0), so that n runs share the work.
    size_t shard = 0, shards = 1;
    if (const char *s = std::getenv("TRACKS_SHARD"); s && std::sscanf(s, "%zu/%zu", &shard, &shards) != 2)
        shards = 1;
    for (size_t at = 0; at < sides.size(); ++at) {
        if (shards > 1 && at % shards != shard % shards)
            continue;
        const BenchSide &bench = sides[at];
        const RecordSideSpec &spec = bench.spec;
        if ((grooves && *grooves && (at < grooveFrom || at >= grooveTo)) ||
            !HoldsAny(spec.name, std::getenv("TRACKS_ONLY")) ||
            !HoldsAny(bench.kind, std::getenv("TRACKS_KINDS")))
            continue;
        ++run;
        const test_support::RecordSide side = test_support::BuildRecordSide(spec, dir);
        if (side.values.empty()) {
            std::printf("%s: a piece could not be decoded\n", spec.name.c_str());
            return 1;
        }
        {
            std::ofstream out(dir / "side.wav", std::ios::binary);
            const std::string header =
                bench::WaveHeader16Stereo(test_support::kRecordRate, int64_t(side.values.size() / 2));
            out.write(header.data(), std::streamsize(header.size()));
            out.write(reinterpret_cast<const char *>(side.values.data()),
                      std::streamsize(2 * side.values.size()));
        }
        bench::BenchSettings settings;
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = (dir / "work").wstring();
        ScanOptions options;
        CPellar3Doc doc(settings);
        bool ok = doc.OpenAudioFile((dir / "side.wav").wstring());
        doc.SetGapless(options.Gapless);
        const double scan = ok ? bench::Seconds([&] { return doc.ScanFile(options, true, nullptr); }, ok) : 0;
        if (!ok) {
            std::printf("%s: open or scan failed\n", spec.name.c_str());
            return 1;
        }
        CTrackArray &tracks = doc.GetTrackList().Tracks();
        const int64_t start = doc.GetRecording().start;
        const size_t pieces = side.firstHeard.size();
        // A side of one piece (or a medley) has no gap to find: its one track is marked unreliable.
        const int status = pieces > 1 ? TrackListFound : TrackListUnreliable;
        const int gaplessFound = tracks.GetCount() - 1, gaplessRight = RightStarts(tracks, side, start);
        const int gaplessStatus = tracks.GetStatus();
        tracks.SetGapless(false);
        const double finder = bench::Seconds([&] { return tracks.FindTracks(0) != 0; }, ok);
        const int gappedFound = tracks.GetCount() - 1, gappedRight = RightStarts(tracks, side, start);
        const int gappedStatus = tracks.GetStatus();
        // As the album import asks: the count of its release, with gaps and without.
        const int wantedGappedStatus = tracks.FindTracks(int(pieces));
        const int wantedGappedFound = tracks.GetCount() - 1,
                  wantedGappedRight = RightStarts(tracks, side, start);
        tracks.SetGapless(true);
        const int wantedStatus = tracks.FindTracks(int(pieces));
        const int wantedFound = tracks.GetCount() - 1, wantedRight = RightStarts(tracks, side, start);
        // One more than the side holds (a release listing a track the side lacks): the pieces alone, and
        // the list says the count was not reached.
        const int moreStatus = tracks.FindTracks(int(pieces) + 1);
        const int moreFound = tracks.GetCount() - 1, moreRight = RightStarts(tracks, side, start);
        const double seconds = double(side.values.size() / 2) / test_support::kRecordRate;
        const std::vector<int64_t> peer = SilenceStarts(dir / "side.wav", spec.noiseDb, seconds);
        int peerRight = 0;
        for (size_t p = 0; p < peer.size() && p < pieces; ++p)
            peerRight += test_support::StartIsRight(side, p, peer[p]) ? 1 : 0;
        std::printf(
            "%s: %s (%.0f s): gapless %d of %zu tracks, %d right, status %d; gapped %d tracks, %d right, "
            "status %d; scan %.2f s, track finder alone %.4f s; %zu wanted: gapless %d tracks, %d right, "
            "status %d, gapped %d tracks, %d right, status %d; %zu wanted: gapless %d tracks, %d right, "
            "status "
            "%d; silencedetect %zu tracks, %d right\n",
            bench.package.c_str(), spec.name.c_str(), seconds, gaplessFound, pieces, gaplessRight,
            gaplessStatus, gappedFound, gappedRight, gappedStatus, scan, finder, pieces, wantedFound,
            wantedRight, wantedStatus, wantedGappedFound, wantedGappedRight, wantedGappedStatus, pieces + 1,
            moreFound, moreRight, moreStatus, peer.size(), peerRight);
        std::fflush(stdout);
        const bool gaplessOk =
            gaplessFound == int(pieces) && gaplessRight == int(pieces) && gaplessStatus == status;
        const bool gappedOk =
            gappedFound == int(pieces) && gappedRight == int(pieces) && gappedStatus == status;
        const bool wantedOk = wantedFound == int(pieces) && wantedRight == int(pieces) &&
                              wantedStatus == TrackListFound && wantedGappedFound == int(pieces) &&
                              wantedGappedRight == int(pieces) && wantedGappedStatus == TrackListFound;
        const bool moreOk =
            moreFound == int(pieces) && moreRight == int(pieces) && moreStatus == TrackListWantedNotReached;
        const bool peerOk = peer.size() == pieces && peerRight == int(pieces);
        Tally &t = tally(bench.package + ", " + bench.kind);
        ++t.sides;
        t.gapless += gaplessOk ? 1 : 0;
        t.gapped += gappedOk ? 1 : 0;
        t.wanted += wantedOk ? 1 : 0;
        t.more += moreOk ? 1 : 0;
        t.peer += peerOk ? 1 : 0;
        moreRightSides += moreOk ? 1 : 0;
        if (!gaplessOk || !gappedOk || !wantedOk)
            ++failures;
        if (seconds > 1400 && finder > longFinder) {
            longFinder = finder;
            longScan = scan;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("\nsides right (every piece one track that starts right, the status as it should be), per "
                "package and kind of side:\n");
    for (const auto &[key, t] : tallies)
        std::printf("  %s: %d sides; gapless %d right, gapped %d right, with the count asked %d right, "
                    "with one more than the count asked %d right; silencedetect %d right\n",
                    key.c_str(), t.sides, t.gapless, t.gapped, t.wanted, t.more, t.peer);
    std::printf("sides with every piece a track that starts right: %d of %d\n", run - failures, run);
    std::printf("sides right with one more than the count asked (the pieces alone, the count not reached): "
                "%d of %d\n",
                moreRightSides, run);
    // Of the sides of 25 minutes or more, the one the finder took longest on.
    std::printf("side of 25 minutes or more: scan %.2f s, track finder alone %.4f s (%.1f%% of the scan)\n",
                longScan, longFinder, longScan > 0 ? 100 * longFinder / longScan : 0.0);
    return 0;
}
