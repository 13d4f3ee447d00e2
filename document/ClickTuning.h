#pragma once

// The thresholds and sizes that the click repair was tuned with, shared by its stages.

#include <cstdint>

namespace ClickTuning {
// A fill grows past its span while the value just outside it stands this many times the music's own
// error out of the model, by at most kEdgeReach frames a side.
inline constexpr double kEdgeFactor = 5.0;
inline constexpr int kEdgeReach = 4;
// Lengths 222 .. 227 come from width code 300, which older sessions gave the strongest long clicks:
// their gap stays 399 frames wide.
inline constexpr int WideHalfWidth = 200;
// Codes up to this keep the gap of their repair length; above it the gap grows one frame per code
// step on each side.
inline constexpr int32_t LastScaledCode = 319;
inline constexpr int LastScaledHalfWidth = 43;
// How many prediction-error powers per gap frame a whole-gap repair must remove to be written.
inline constexpr double kWorthFactor = 2.0;
// How many times its expected miss a repair must change the sound by to be written.
inline constexpr double kMissFactor = 3.0;
// Gaps up to this many frames look for the span of the disturbance inside them; longer ones are
// filled whole.
inline constexpr int kSpanSearch = 24;
// What treating one more frame as missing costs, in prediction-error powers.
inline constexpr double kFrameCost = 5.0;
// Context frames fitted on each side at the least and per gap frame.
inline constexpr int kContext = 600;
inline constexpr double kContextPerGap = 2.0;
// What a found correction's evidence must show to be written (see IsClick), fitted on real music,
// orchestral and drum-machine, clean and with seeded clicks: no correction at all on the clean music,
// three quarters of the detections of real clicks kept. The error peak over the music's own error
// around it, the share of the error near the gap that lies inside it, and the peak in sample units.
inline constexpr float kClickPeak = 32.0f;
inline constexpr float kClickConcentration = 0.95f;
inline constexpr float kClickLevel = 32.0f;
// Music moves both channels together: a drum hit or an attack raises the error of both. A short
// disturbance of one channel whose other channel stays near the music's own error (its peak ratio at
// least kLoneBalance times the other's) is written from a lower peak and concentration on, as long
// as the music after it goes on as before it: a sound panned to one side rises and stays.
inline constexpr float kLoneBalance = 8.0f;
inline constexpr float kLonePeak = 20.0f;
inline constexpr float kLoneConcentration = 0.8f;
inline constexpr float kLoneRise = 1.15f;
// A gap longer than kSpanSearch frames is filled whole: it needs a peak this far out of the music, and
// the music's error after it may be at most this many times the error before it (an attack leaves a
// new sound the model of what came before cannot predict; a click leaves the music as it was).
inline constexpr float kLongPeak = 128.0f;
inline constexpr float kLongConcentration = 0.95f;
inline constexpr float kLongRise = 1.25f;
// The error just past a long gap's reach may stand at most this many times above the music's own
// before it: higher, the disturbance goes on past the gap (the slow end of a scratch, the ring of a
// damped click), and a fill of its start, fitted to the rest of it, misses by more than it removes.
inline constexpr float kLongTail = 8.0f;
// A long gap whose values stand this many times (RMS) above the music's before it is a scratch (see
// IsScratch); it is taken in while a value within kScratchLook frames stands kScratchEdge times above
// the RMS of the kScratchMusic frames before it, and the same span after it may be at most
// kScratchAfter times as loud as that.
inline constexpr float kScratchStanding = 5.0f;
inline constexpr double kScratchEdge = 4.0;
inline constexpr int kScratchLook = 16;
inline constexpr int kScratchMusic = 512;
inline constexpr double kScratchAfter = 2.0;
// The frames after a long gap whose prediction error, once it is filled, must stay within this many
// times the music's own for the gap to hold the whole disturbance.
inline constexpr int kRunOnReach = 64;
inline constexpr double kRunOnFactor = 15.0;
// A ring is looked for in gaps of at least kRingMinGap frames, from the first frame of the disturbance
// a whole-gap fill leaves that reaches this share of its peak; it costs as many error powers as
// this many frames.
inline constexpr int kRingMinGap = 8;
// Longer gaps hold scratches, whose thump and crackle no single ring explains.
inline constexpr int kRingMaxGap = 96;
// Where the best fill already leaves no more than this many error powers per frame it reaches, the
// disturbance is explained and no ring is looked for.
inline constexpr double kRingWorth = 2.0;
inline constexpr double kRingOnsetShare = 0.3;
// The share of the ring's energy its oscillation must hold, and the share of a whole-gap fill's
// leftover it may leave unexplained.
inline constexpr double kRingShare = 0.5;
inline constexpr double kRingUnexplained = 0.5;
// A ring that takes out all but this share of the original's prediction error over the gap and its
// reach, and is no larger than what a whole fill takes out, explains the disturbance on its own: the
// fill's leftover is then no guide to it (in loud, low music a long fill misses by more than the
// click it replaces), and the ring is taken before the fill.
inline constexpr double kRingClear = 0.05;
// Such a ring may hold a smaller share of oscillation: a click whose step at the start outweighs its
// ring is still taken out better by the two than by a fill.
inline constexpr double kRingClearShare = 0.3;
inline constexpr double kRingValues = 6.0;
// The frequencies searched (radians per frame: about 1.4 to 13 kHz at 44.1 kHz) and their step. Below
// that a ring is cheap to fit to loud, low music's own error, and taking it out swells the click.
inline constexpr double kRingLowest = 0.2;
inline constexpr double kRingHighest = 1.9;
inline constexpr double kRingStep = 1.15;
} // namespace ClickTuning
