// The window-free rules of the filter, amplify and balance dialogs.
#include "app/dialogs/FilterDialogModel.h"
#include "document/CPellar3Doc.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterDialogModelTest, AppliedSummaryListsTheAppliedFiltersInOrder) {
    AppliedFilters none;
    // A default-constructed AppliedFilters counts as no filter at all, and the word None then
    // stands without the closing full stop the lists carry.
    EXPECT_EQ(filter_dialog::AppliedSummary(none), L"Currently Applied Filters:\nNone");
    AppliedFilters rumbleTreble;
    rumbleTreble.rumble = true;
    // Treble is signed, so a cut such as -2 must be listed just as a boost would be; the test is
    // for non-zero, not for positive.
    rumbleTreble.treble = -2;
    EXPECT_EQ(filter_dialog::AppliedSummary(rumbleTreble), L"Currently Applied Filters:\nRumble, Treble.");
    AppliedFilters all;
    all.rumble = all.hum = true;
    all.hissPasses = 1;
    all.graphicProfileName = L"Warm";
    EXPECT_EQ(filter_dialog::AppliedSummary(all),
              L"Currently Applied Filters:\nRumble, Hum, Hiss, Graphic - Warm.");
}

TEST(FilterDialogModelTest, CaptionsFollowTheSliders) {
    struct Row {
        // The three caption functions share one signature, which lets a single table hold a
        // pointer to each. Giving one of them another parameter breaks this table.
        std::wstring (*caption)(int);
        int value;
        const wchar_t *text;
    };
    // A treble step is worth 2 dB, so -6 reads -12dB. For balance the sign picks the side and the
    // figure stays positive: -3 is Left +3dB.
    const Row rows[] = {
        {filter_dialog::HissCaption, 0, L"Hiss/Hum Reduction: Off"},
        {filter_dialog::HissCaption, 1, L"Hiss/Hum Reduction: 8dB"},
        {filter_dialog::HissCaption, 3, L"Hiss/Hum Reduction: 20dB"},
        {filter_dialog::TrebleCaption, 0, L"Treble Control: Off"},
        {filter_dialog::TrebleCaption, -6, L"Treble Control: -12dB"},
        {filter_dialog::TrebleCaption, 2, L"Treble Control: +4dB"},
        {filter_dialog::BalanceCaption, 0, L"Channel Balance: Off"},
        {filter_dialog::BalanceCaption, -3, L"Channel Balance: Left +3dB"},
        {filter_dialog::BalanceCaption, 2, L"Channel Balance: Right +2dB"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.caption(row.value), row.text) << row.value;
}

TEST(FilterDialogModelTest, RumbleSpanIs400HzZoomedElseHalfTheRate) {
    EXPECT_EQ(filter_dialog::RumbleSpan(true, 44100), 400);
    EXPECT_EQ(filter_dialog::RumbleSpan(false, 44100), 22050);
    EXPECT_EQ(filter_dialog::RumbleSpan(false, 96000), 48000);
}

TEST(FilterDialogModelTest, RangeCheckRefusesTextAndValuesOutside) {
    struct Row {
        const wchar_t *text;
        // -1 can mark a refusal because no accepted value lies below 10.
        int expected; // -1: refused
        const wchar_t *message;
    };
    // Both bounds are inclusive in the check. Digits too large for an int get the same message as
    // text, not the range message.
    const Row rows[] = {
        {L"10", 10, L""},
        {L" 100 ", 100, L""},
        {L"9", -1, L"Please enter an integer between 10 and 100."},
        {L"101", -1, L"Please enter an integer between 10 and 100."},
        {L"", -1, L"Please enter an integer."},
        {L"4x", -1, L"Please enter an integer."},
        {L"99999999999", -1, L"Please enter an integer."},
    };
    for (const Row &row : rows) {
        // A fresh string for each row keeps an earlier refusal from showing up in a row that
        // expects no message.
        std::wstring message;
        const std::optional<int> value = filter_dialog::CheckRange(row.text, 10, 100, message);
        EXPECT_EQ(value.value_or(-1), row.expected) << row.text;
        EXPECT_EQ(message, row.message) << row.text;
    }
}

TEST(FilterDialogModelTest, AmplifyGainsFromThePeak) {
    // Current 100 %, peak 16384: full scale is twice the level.
    AmplifyModel model(1.0, 1.0, 16384);
    // 32768 / 16384 is 2, so 100 % can be doubled.
    EXPECT_EQ(model.fullScale, 200);
    EXPECT_EQ(model.limit, 200);
    // -6 dB is a factor of about 0.501, and 0.501 * 200 gives 100 in whole percent.
    EXPECT_EQ(model.GainForDb(-6), 100);
    EXPECT_TRUE(model.IsClipped(250));
    EXPECT_FALSE(model.IsClipped(200));
    // New equal to current: nothing on top.
    EXPECT_EQ(model.GetRelativeGain(), 100);
    model.gain = 150;
    EXPECT_EQ(model.GetRelativeGain(), 150);

    // A proposal above full scale opens at full scale; the relative gain never goes below 0.
    AmplifyModel loud(1.5, 3.0, 16384);
    EXPECT_EQ(loud.current, 150);
    // The headroom is added, not multiplied: 150 + (200 - 100) is 250, where a product would give
    // 300.
    EXPECT_EQ(loud.fullScale, 250);
    EXPECT_EQ(loud.gain, 250);
    loud.gain = 0;
    // By the same sum, 0 - 150 + 100 would be -50, which is held at 0.
    EXPECT_EQ(loud.GetRelativeGain(), 0);
}

TEST(FilterDialogModelTest, SilentRecordingKeepsAUsableBound) {
    AmplifyModel silent(1.0, 1.2, 0);
    // With a peak of 0 there is no level to scale from. Full scale 0 then means unknown, so the
    // limit comes from a constant and no gain counts as clipped.
    EXPECT_EQ(silent.fullScale, 0);
    EXPECT_EQ(silent.limit, AmplifyModel::SilentLimit);
    EXPECT_EQ(silent.gain, 120);
    EXPECT_FALSE(silent.IsClipped(900));
    EXPECT_EQ(AmplifyModel::LeadingNumber(L"250%"), 250);
    // Text that does not start with a number gives 0 instead of an error.
    EXPECT_EQ(AmplifyModel::LeadingNumber(L"x1"), 0);
}

} // namespace
