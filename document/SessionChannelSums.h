#pragma once
// Section 8 of a session keeps the two values Channel Balance starts from: the sum of |left| + |right|
// and the sum of |right| - |left| over the side. Builds before this one wrote the left channel's sum and
// the right channel's there instead, in files that look the same.
//
// Sessions written now say which they hold by one entry more in the overview array (section 6) than
// the recording has blocks: every reader cuts that array to the recording's length, so the entry is
// read by no one as data, and it holds what no scan can give (each minimum above its maximum). A session
// without it holds either layout; its two values and its overview tell which.
#include "document/Recording.h"

#include <vector>

namespace session_channel_sums {

// The entry that ends the overview array of a session holding the sum and the difference.
inline constexpr Quick LayoutMark{127, -128, 127, -128};

bool IsLayoutMark(const Quick &entry);

struct Sums {
    double sum = 0;
    double difference = 0;
};

// The sum and the difference from the two values of a session without the mark, beside its overview.
Sums FromUnmarked(double first, double second, const std::vector<Quick> &overview);

} // namespace session_channel_sums
