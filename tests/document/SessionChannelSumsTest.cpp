// The two values of section 8 in a session without the layout mark: the channels' sums of earlier
// builds or the format's sum and difference, told apart by the values and by the overview beside them.
#include "document/SessionChannelSums.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using session_channel_sums::FromUnmarked;

// An overview of blocks whose channels swing this far (in 1/256 of full scale).
std::vector<Quick> Overview(int left, int right, size_t blocks = 100) {
    return std::vector<Quick>(blocks, Quick{int8_t(-left / 2), int8_t(left - left / 2), int8_t(-right / 2),
                                            int8_t(right - right / 2)});
}

TEST(SessionChannelSumsTest, UnmarkedValuesAreReadInTheLayoutTheyFit) {
    struct Case {
        const char *name;
        double first, second;
        std::vector<Quick> overview;
        double sum, difference;
    } cases[] = {
        {"a negative second value is a difference", 4e8, -2e8, Overview(60, 20), 4e8, -2e8},
        {"a first value below the second is a left sum", 1e8, 3e8, Overview(20, 60), 4e8, 2e8},
        {"left 1 % louder, written as channel sums", 1.01e8, 1e8, Overview(50, 50), 2.01e8, -0.01e8},
        {"right 1 % louder, written as sum and difference", 2.01e8, 0.01e8, Overview(50, 50), 2.01e8, 0.01e8},
        {"right three times louder, sum and difference", 4e8, 2e8, Overview(20, 60), 4e8, 2e8},
        {"left three times louder, channel sums", 3e8, 1e8, Overview(60, 20), 4e8, -2e8},
        {"a silent right channel, channel sums", 3e8, 0, Overview(60, 0), 3e8, -3e8},
        {"an even side too quiet for the overview, sum and difference", 2e6, 0, Overview(0, 0), 2e6, 0},
        {"nothing scanned", 0, 0, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const session_channel_sums::Sums sums = FromUnmarked(c.first, c.second, c.overview);
        EXPECT_EQ(sums.sum, c.sum);
        EXPECT_EQ(sums.difference, c.difference);
    }
}

} // namespace
