/*
 * Checks the state texts index by index and the zoom step tables rate by rate. The tables are
 * reached through free functions and outlast a load, so the rate loaded last stays in force for
 * whatever runs next.
 */
#include "document/ProcessingState.h"
#include "document/PublishedFormat.h"

#include <gtest/gtest.h>

TEST(ProcessingState, Texts) {
    const wchar_t *expected[] = {L"Wave Not Loaded",    L"Wave Not Scanned",   L"Scan Incomplete",
                                 L"Wave Not Corrected", L"Processing Aborted", L"Ready to Save",
                                 L"Auto-Saving"};
    for (int state = 0; state < 7; ++state)
        EXPECT_EQ(GetProcessingStateText(state), expected[state]);
    EXPECT_EQ(GetProcessingStateText(7), L"");
    EXPECT_EQ(GetProcessingStateText(-1), L"");
}

TEST(PublishedFormat, ZoomTablesByRate) {
    struct Case {
        int rate;
        int32_t wave10, wave20, track1, track7;
    };
    // The last wave column is the rate times 300 up to 48000 and times 120 above: 44100 * 300 =
    // 13230000, 88200 * 120 = 10584000. The track columns are a tenth of the rate and ten times
    // it.
    const Case cases[] = {{44100, 4410, 13230000, 4410, 441000},
                          {48000, 4800, 14400000, 4800, 480000},
                          {88200, 5000, 10584000, 8820, 882000},
                          {96000, 5000, 11520000, 9600, 960000}};
    for (const Case &c : cases) {
        EXPECT_TRUE(published_format::LoadZoomTables(c.rate));
        const auto &wave = published_format::GetWaveZoomSteps();
        const auto &track = published_format::GetTrackZoomSteps();
        EXPECT_EQ(wave[0], 0);
        EXPECT_EQ(wave[9], 2000);
        EXPECT_EQ(wave[10], c.wave10) << c.rate;
        EXPECT_EQ(wave[20], c.wave20) << c.rate;
        EXPECT_EQ(track[1], c.track1) << c.rate;
        EXPECT_EQ(track[7], c.track7) << c.rate;
    }
    // Any other rate leaves the tables of the previous file.
    EXPECT_FALSE(published_format::LoadZoomTables(32000));
    // These are the values of the loop's last case, 96000, so that case must stay last.
    EXPECT_EQ(published_format::GetWaveZoomSteps()[20], 11520000);
    EXPECT_EQ(published_format::GetTrackZoomSteps()[7], 960000);
    published_format::LoadZoomTables(44100);
}
