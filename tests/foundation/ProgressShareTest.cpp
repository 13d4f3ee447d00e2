#include "foundation/ProgressShare.h"

#include "foundation/Prompt.h"
#include "tests/support/RecordingPrompter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The whole operation's display: what its bar was set to, and the texts it was given.
class BarProgress : public Progress {
public:
    BarProgress() : Progress(L"Saving tracks") {
        SetClock([this] { return now += 1000; });
    }
    bool UpdatePosition() override {
        shown.push_back(GetPosition());
        const bool request = stopRequest;
        stopRequest = false;
        return request;
    }
    void UpdateRange() override {}
    void ShowTask(const ProgressTask &) override {}
    void ShowInfo(const std::wstring &text) override { texts.push_back(L"info " + text); }
    void ShowError(const std::wstring &text) override { texts.push_back(L"error " + text); }
    void SetDetailText(const std::wstring &text) override { texts.push_back(L"detail " + text); }

    int64_t now = 0;
    bool stopRequest = false;
    std::vector<int64_t> shown;
    std::vector<std::wstring> texts;
};

// Every position of a part reaches the parent (the part's own refresh is stepped past).
void StepClock(ProgressShare &share) {
    share.SetClock([now = int64_t(0)]() mutable { return now += 1000; });
}

struct MapCase {
    const char *name;
    int64_t minimum, maximum, position, from, to, expected;
};

TEST(ProgressShareTest, PartPositionsFallInTheirShareInProportion) {
    constexpr int64_t kBig = int64_t(1) << 50;
    const MapCase cases[] = {
        {"start", 0, 1000, 0, 300, 500, 300},
        {"a quarter", 0, 1000, 250, 300, 500, 350},
        {"end", 0, 1000, 1000, 300, 500, 500},
        {"own range elsewhere", 5000, 6000, 5500, 0, 10, 5},
        {"before the range", 0, 1000, -50, 300, 500, 300},
        {"beyond the range", 0, 1000, 4000, 300, 500, 500},
        {"empty range", 7, 7, 7, 300, 500, 300},
        {"empty share", 0, 1000, 600, 400, 400, 400},
        {"spans beyond 32 bits", 0, kBig, kBig / 2, kBig, 3 * kBig, 2 * kBig},
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgressShare::ParentPosition(c.minimum, c.maximum, c.position, c.from, c.to), c.expected);
    }
}

// Two parts after each other fill the parent's bar once, however often each starts its own range
// again: a second pass never moves the bar back.
TEST(ProgressShareTest, PartsMoveTheParentForwardOnly) {
    BarProgress parent;
    parent.SetRange(0, 300);
    {
        ProgressShare first(parent, 0, 100);
        StepClock(first);
        EXPECT_FALSE(first.SetRange(0, 2000));
        EXPECT_FALSE(first.SetPosition(1000));
        // The second pass counts from 0 again over a range of its own.
        EXPECT_FALSE(first.SetRange(0, 1000));
        EXPECT_FALSE(first.SetPosition(200));
        EXPECT_FALSE(first.SetPosition(800));
        EXPECT_FALSE(first.SetPosition(1000));
    }
    {
        ProgressShare second(parent, 100, 300);
        StepClock(second);
        EXPECT_FALSE(second.SetRange(10, 20));
        EXPECT_FALSE(second.SetPosition(15));
        EXPECT_FALSE(second.SetPosition(20));
    }
    EXPECT_EQ(parent.shown, (std::vector<int64_t>{0, 0, 50, 50, 50, 80, 100, 100, 200, 300}));
    EXPECT_EQ(parent.GetRangeMaximum(), 300) << "a part leaves the parent's range alone";
}

// A stop asked for at the parent's display ends the part; a confirmed one is asked once, and says
// the parent is cancelled too.
TEST(ProgressShareTest, AStopAtTheParentEndsThePart) {
    test_support::RecordingPrompter prompter;
    BarProgress parent;
    parent.SetRange(0, 100);
    ProgressShare part(parent, 0, 100);
    StepClock(part);
    part.SetRange(0, 10);
    parent.stopRequest = true;
    EXPECT_TRUE(part.SetPosition(3));
    EXPECT_TRUE(part.IsCancelled());
    EXPECT_FALSE(parent.IsCancelled()) << "without confirmation the parent only answers stop";
    EXPECT_TRUE(part.SetPosition(4)) << "the part stays stopped";

    BarProgress confirming;
    confirming.SetConfirmCancel(1);
    ProgressShare asked(confirming, 0, 100);
    StepClock(asked);
    asked.SetRange(0, 10);
    prompter.answers.push_back(IDYES);
    confirming.stopRequest = true;
    EXPECT_TRUE(asked.SetPosition(5));
    EXPECT_TRUE(asked.IsCancelled());
    EXPECT_TRUE(confirming.IsCancelled());
    EXPECT_EQ(prompter.texts.size(), 1u);
}

// What the part says reaches the parent's display; a title it takes goes over when it next shows a
// range or position.
TEST(ProgressShareTest, TextsAndTitleGoToTheParent) {
    BarProgress parent;
    ProgressShare part(parent, 0, 10);
    part.ShowInfo(L"\tRe-Sampling: a.wav\r\n");
    part.ReportError(L"Disk full");
    part.SetDetailText(L"Saving File a.wav");
    EXPECT_EQ(parent.texts, (std::vector<std::wstring>{L"info \tRe-Sampling: a.wav\r\n", L"error Disk full",
                                                       L"detail Saving File a.wav"}));
    part.SetTitle(L"Encoding...");
    EXPECT_EQ(parent.GetTitle(), L"Saving tracks");
    part.SetRange(0, 5);
    EXPECT_EQ(parent.GetTitle(), L"Encoding...");
}

} // namespace
