/*
 * Turns the context of a help request into the one whose topic is shown. Redirect sorts the
 * context by its range and looks the rest up in small tables, then MapHelpContext settles the two
 * topics that depend on the state of the views. Nothing is stored between calls, and a context
 * that no rule names comes back unchanged.
 */
#include "app/frame/HelpContext.h"

#include <array>
#include <utility>

using namespace helpctx;

namespace {

// Makes a single pass: the value found is returned as it is and not looked up again. A table entry
// must therefore name its final topic, since a target that is itself a source would not be
// followed further.
uint32_t Redirect(uint32_t context) {
    // Both ends count, so 0x40000 to 0x40015 share one window topic. Higher areas fall through to
    // the range test before the commands and come back unchanged.
    if (context >= kNonClient && context <= kNonClient + 0x15)
        return kWindow + 104;
    // This range also takes in the message boxes from 0x30000 up. Their difference from kWindow is
    // at least 0x10000, above the ids compared here, so they reach the return at the end of the
    // block unchanged.
    if (context >= kWindow && context < kNonClient) {
        const uint32_t window = context - kWindow;
        // Windows explained under the command that opens them or belongs with them: window 156,
        // context 0x2009C, becomes command 32868, context 0x18064.
        static constexpr std::array<std::pair<uint32_t, uint32_t>, 7> toCommand = {{{156, 32868},
                                                                                    {170, 32899},
                                                                                    {172, 32900},
                                                                                    {217, 32972},
                                                                                    {230, 33010},
                                                                                    {231, 33013},
                                                                                    {236, 33023}}};
        for (const auto &[from, to] : toCommand)
            if (window == from)
                return kCommand + to;
        if (window == 128)
            return kWindow + 112;
        // MapHelpContext looks at this result again, so window 235 follows the lower view just as
        // window 129 does.
        if (window == 235)
            return kWindow + 129;
        // The disc dialog is part of the search; the web import settings have a page of their own.
        if (window == 260)
            return kWindow + 262;
        return context;
    }
    // Must come before the subtraction below, which would wrap round for a context under 0x10000,
    // such as 0.
    if (context < kCommand || context >= kWindow)
        return context;
    const uint32_t command = context - kCommand;
    // Pairs of a command and the command whose topic it shares. Several may point to one target:
    // 32780 and 33044 both give 32778.
    static constexpr std::array<std::pair<uint32_t, uint32_t>, 15> sameTopic = {{{32780, 32778},
                                                                                 {33044, 32778},
                                                                                 {32799, 32798},
                                                                                 {32818, 32819},
                                                                                 {32853, 32854},
                                                                                 {200, 201},
                                                                                 {32931, 32930},
                                                                                 {32933, 32932},
                                                                                 {33042, 32932},
                                                                                 {32942, 32944},
                                                                                 {32943, 32944},
                                                                                 {33038, 33039},
                                                                                 {33051, 57604},
                                                                                 {33055, 33054},
                                                                                 {33056, 33054}}};
    for (const auto &[from, to] : sameTopic)
        if (command == from)
            return kCommand + to;
    // Twenty consecutive commands share one topic: 35007 gives 0x10000 + 35000. Command 35000
    // itself needs no rule, as it comes back unchanged below.
    if (command >= 35001 && command <= 35020)
        return kCommand + 35000;
    // Commands whose topic is their dialog's.
    static constexpr std::array<std::pair<uint32_t, uint32_t>, 17> toWindow = {{{188, 157},
                                                                                {190, 193},
                                                                                {32775, 132},
                                                                                {32866, 228},
                                                                                {32867, 229},
                                                                                {32871, 218},
                                                                                {32872, 275},
                                                                                {32887, 163},
                                                                                {32896, 164},
                                                                                {32898, 223},
                                                                                {32907, 173},
                                                                                {32912, 178},
                                                                                {32913, 177},
                                                                                {32918, 179},
                                                                                {33070, 163},
                                                                                {57603, 141},
                                                                                {57664, 100}}};
    // Here the base changes along with the id: command 32775, context 0x18007, becomes window 132,
    // context 0x20084.
    for (const auto &[from, to] : toWindow)
        if (command == from)
            return kWindow + to;
    // The control bar's controls share its topic.
    for (uint32_t control : {1018u, 1019u, 1021u, 1027u, 1029u, 1055u, 1239u, 1265u, 1452u, 1467u})
        if (command == control)
            return kWindow + 112;
    return context;
}

} // namespace

// Tests the redirected value, not the context passed in, so contexts that Redirect folds into
// window 129 get the same choice. The numbers returned for the special cases are complete
// contexts, with no base to add.
uint32_t MapHelpContext(uint32_t context, bool lowerViewSpectral, bool waveMode) {
    const uint32_t mapped = Redirect(context);
    if (mapped == kWindow + 129 && lowerViewSpectral)
        return 0x5E90B;
    // No rule in Redirect leads to window 107, so this applies only when 0x2006B itself was asked
    // for.
    if (mapped == kWindow + 107)
        return waveMode ? 0x3F113 : 0x3F11D;
    return mapped;
}
