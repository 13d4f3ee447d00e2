#include "app/frame/HelpContext.h"

#include <gtest/gtest.h>

TEST(HelpContextTest, ContextsSharingATopicAreRedirected) {
    using namespace helpctx;
    struct Case {
        uint32_t from;
        bool spectral, wave;
        uint32_t to;
    };
    const Case cases[] = {
        {kCommand + 32780, false, true, kCommand + 32778}, // Audition Corrected: Audition Original's
        {kCommand + 33044, false, true, kCommand + 32778},
        {kCommand + 35020, false, true, kCommand + 35000}, // every track item: the first's
        {kCommand + 35021, false, true, kCommand + 35021},
        {kCommand + 33051, false, true, kCommand + 57604},
        {kCommand + 32913, false, true, kWindow + 177}, // Find: its dialog's topic
        {kCommand + 57664, false, true, kWindow + 100}, // About
        {kCommand + 1467, false, true, kWindow + 112},  // a control-bar control: the bar's
        {kWindow + 128, false, true, kWindow + 112},
        {kWindow + 172, false, true, kCommand + 32900},  // the status dialog: "Status..."'s
        {kWindow + 260, false, true, kWindow + 262},     // the disc dialog: the search's
        {kWindow + 265, false, true, kWindow + 265},     // the web import settings: their own
        {kNonClient + 0x15, false, true, kWindow + 104}, // non-client areas
        {kNonClient + 0x16, false, true, kNonClient + 0x16},
        {kWindow + 235, false, true, kWindow + 129}, // the lower view's panel: the lower view's
        {kWindow + 235, true, true, 0x5E90B},        // ... which in spectrum or spectrogram has its own
        {kWindow + 129, true, false, 0x5E90B},
        {kWindow + 107, false, true, 0x3F113}, // the waveform view by display
        {kWindow + 107, false, false, 0x3F11D},
        {kCommand + 32773, false, true, kCommand + 32773}, // unlisted: unchanged
    };
    for (const Case &c : cases)
        EXPECT_EQ(MapHelpContext(c.from, c.spectral, c.wave), c.to) << std::hex << c.from;
}
