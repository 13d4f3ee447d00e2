#include "app/progress/ScaledGauge.h"
#include "app/progress/CProgressCtrlProgress.h"
#include "tests/app/GuiTestSupport.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/gauge.h>

namespace {

struct GaugeCase {
    int64_t minimum, maximum, position;
    int range, value;
};

TEST(ScaledGaugeTest, MapsSixtyFourBitRangesOntoTheGauge) {
    constexpr int64_t kFourGiB = int64_t(1) << 32;
    constexpr int kMax = ScaledGauge::kMaxGaugeRange;
    constexpr int64_t kLow = std::numeric_limits<int64_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
    const GaugeCase cases[] = {
        {0, 200, 50, 200, 50},                       // small ranges are shown as they are
        {100, 300, 300, 200, 200},                   // offset by the minimum
        {0, 200, 300, 200, 200},                     // beyond the end: a full bar
        {0, 200, -5, 200, 0},                        // before the start: an empty bar
        {0, kFourGiB, kFourGiB / 2, kMax, kMax / 2}, // past 2^31: scaled, not negative
        {0, kFourGiB, (int64_t(3) << 30), kMax, kMax / 4 * 3},
        {0, kFourGiB, kFourGiB, kMax, kMax},
        {kLow, kHigh, 0, kMax, kMax / 2}, // the whole 64-bit span
        {500, 500, 500, 1, 0},            // empty range
        {500, 100, 300, 1, 0},            // reversed range
    };
    for (const GaugeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.position);
        EXPECT_EQ(ScaledGauge::GaugeRange(c.minimum, c.maximum), c.range);
        EXPECT_EQ(ScaledGauge::GaugeValue(c.minimum, c.maximum, c.position), c.value);
    }
}

// The plain progress-control display on a real gauge, with a recording longer than 2^31 positions.
TEST(ScaledGaugeTest, ProgressControlShowsPositionsBeyondTwoToThe31) {
    auto *frame = new wxFrame(nullptr, wxID_ANY, L"Filter test");
    auto *gauge = new wxGauge(frame, wxID_ANY, 100);
    frame->Show();
    {
        CProgressCtrlProgress progress(gauge, L"Filter Test");
        progress.SetClock(guitest::SteppingClock());
        const int64_t end = int64_t(6) << 30;
        EXPECT_FALSE(progress.SetRange(0, end));
        EXPECT_EQ(gauge->GetRange(), ScaledGauge::kMaxGaugeRange);
        for (int64_t position = 0; position <= end; position += end / 8) {
            EXPECT_FALSE(progress.SetPosition(position)) << "this display never asks to stop";
            EXPECT_EQ(gauge->GetValue(), ScaledGauge::GaugeValue(0, end, position));
            EXPECT_GE(gauge->GetValue(), 0);
        }
        EXPECT_EQ(gauge->GetValue(), gauge->GetRange());
    }
    frame->Destroy();
    guitest::Pump();
}

} // namespace
