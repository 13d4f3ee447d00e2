/*
 * Exercises an equalizer curve kept as points of position 0 to 255 and a gain, from which
 * UpdateTable fills a table of 256 gains and GetDbCurve fills a buffer of bins with the gains
 * negated. The points carry the rate they were drawn at, while a separate rate in use moves them
 * on the way to table and curve without altering them. In table mode the table itself is the
 * source and the points lie idle. Points travel either as a binary value of four-byte records or
 * through an archive, whose reading leaves the table for the caller to rebuild.
 */
#include "settings/EqualizerProfile.h"

#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Passed as the archive's flags, this makes the stored form carry a version number; with 0 it
// carries none.
constexpr int kRecordVersions = 0x800;
// Buffers are filled with this first, so a bin GetDbCurve skips can be told from one it sets to 0.
constexpr float kUntouched = 777.0f;

EqualizerProfile WithPoints(std::initializer_list<Fix> points, int rate = 0) {
    EqualizerProfile profile;
    // A profile that has no rate yet takes this one as the rate its points are drawn at; later
    // calls change only the rate in use.
    profile.SetRateInUse(rate);
    profile.GetPoints().assign(points);
    // Assigning to the points does not touch the table, so it has to be rebuilt here.
    profile.UpdateTable();
    return profile;
}

std::vector<uint8_t> Store(EqualizerProfile &profile, int flags) {
    return test_support::StoreAfterHeader(profile, flags, L"test");
}

// Taking the bytes by value leaves the caller's copy whole, which the round trip compares with
// later.
void Load(EqualizerProfile &profile, std::vector<uint8_t> bytes) {
    test_support::LoadAfterHeader(profile, std::move(bytes), L"profile");
}

TEST(EqualizerProfileTest, FlatProfileAndItsCurveOver4096Bins) {
    EqualizerProfile profile;
    EXPECT_EQ(profile.GetSampleRate(), 0);
    EXPECT_EQ(profile.GetBinCount(), 256);
    EXPECT_FALSE(profile.IsTableMode());
    ASSERT_EQ(profile.GetPoints().size(), 2u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(profile.GetTable()[i], 0.0f);

    std::vector<float> curve(4096, kUntouched);
    profile.GetDbCurve(curve.data(), 4096);
    for (int i = 0; i < 4096; ++i) {
        // With 4096 bins a position p falls on bin 8p, so the end point at 255 falls on 2040 and
        // the drawn segments stop just before it. The very last bin takes the end point's gain by
        // itself; bins 2040 to 4094 keep whatever the caller had in them.
        const bool covered = i < 2040 || i == 4095;
        EXPECT_EQ(curve[i], covered ? 0.0f : kUntouched) << i;
    }
}

TEST(EqualizerProfileTest, RampFromZeroToTwelve) {
    EqualizerProfile profile = WithPoints({{0, 0, 0}, {255, 0, 12}});
    // The table follows the same rule with 256 bins: position 255 falls on entry 127 (255 / 2, cut
    // off), so entry 126 is 126/127 of the way to 12, about 11.9.
    EXPECT_NEAR(profile.GetTable()[126], 126.0f * 12 / 127, 1e-5);
    EXPECT_NEAR(profile.GetTable()[126], 11.9f, 0.01f);
    EXPECT_EQ(profile.GetTable()[255], 12.0f);
    for (int i = 127; i < 255; ++i)
        EXPECT_EQ(profile.GetTable()[i], 0.0f) << i;

    std::vector<float> curve(4096, kUntouched);
    profile.GetDbCurve(curve.data(), 4096);
    // The curve has the opposite sign to the points: bin 1940 lies at 1940/2040 of the ramp and
    // holds about -11.41.
    for (int j = 0; j < 2040; j += 97)
        EXPECT_FLOAT_EQ(curve[j], -(static_cast<float>(j) * 12 / 2040)) << j;
    EXPECT_EQ(curve[4095], -12.0f);
    EXPECT_EQ(curve[2040], kUntouched);
    EXPECT_EQ(curve[4094], kUntouched);
}

TEST(EqualizerProfileTest, FewerThanTwoPointsGiveZeros) {
    // One point spans no segment, so its gain of 5 is not used and the whole buffer is set to 0,
    // with no bins left untouched.
    EqualizerProfile profile = WithPoints({{10, 0, 5}});
    std::vector<float> curve(64, kUntouched);
    profile.GetDbCurve(curve.data(), 64);
    for (float v : curve)
        EXPECT_EQ(v, 0.0f);
}

TEST(EqualizerProfileTest, SavePointsWritesRecordsAndTheRateTrailer) {
    EqualizerProfile profile;
    profile.SetRateInUse(44100);
    BinaryValue value;
    profile.SavePoints(value);
    // Each record is four bytes, the position first and the gain as a signed little-endian 16-bit
    // number last. The closing record has position 0 and a tenth of the rate as its gain: 44100 /
    // 10 = 4410 = 0x113A.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0x3A, 0x11};
    EXPECT_EQ(value.ToVector(), expected);

    EqualizerProfile lift = WithPoints({{0, 0, -3}, {40, 0, -6}, {255, 0, 2}}, 48000);
    lift.SavePoints(value);
    const std::vector<uint8_t> lifted = {0, 0, 0xFD, 0xFF, 40, 0, 0xFA, 0xFF, 255, 0, 2, 0, 0, 0, 0xC0, 0x12};
    EXPECT_EQ(value.ToVector(), lifted);
}

// In these cases a last record at position 0 with a gain other than 0 is the trailer and gives the
// rate in tens, so 0x0C80 = 3200 means 32000. With gain 0, or at position 255, the last record
// stays a point. The positions are not rescaled to the profile's earlier rate.
TEST(EqualizerProfileTest, SetPointsTrailerRescalesAndTakesTheStoredRate) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        // The rate in use beforehand, which stays the points' rate when the value brings none.
        int rateBefore;
        std::vector<Fix> points;
        int rateAfter;
    } cases[] = {
        {"empty value is flat", {}, 44100, {{0, 0, 0}, {255, 0, 0}}, 44100},
        {"stored at the profile's rate",
         {0, 0, 0, 0, 100, 0, 5, 0, 255, 0, 5, 0, 0, 0, 0x3A, 0x11},
         44100,
         {{0, 0, 0}, {100, 0, 5}, {255, 0, 5}},
         44100},
        {"stored at 48000 into a 44100 profile: the points as drawn, at their rate",
         {0, 0, 0, 0, 100, 0, 5, 0, 255, 0, 5, 0, 0, 0, 0xC0, 0x12},
         44100,
         {{0, 0, 0}, {100, 0, 5}, {255, 0, 5}},
         48000},
        {"stored at 32000: the trailer known by its place",
         {0, 0, 0, 0, 100, 0, 5, 0, 255, 0, 5, 0, 0, 0, 0x80, 0x0C},
         44100,
         {{0, 0, 0}, {100, 0, 5}, {255, 0, 5}},
         32000},
        {"stored without a trailer: read at the profile's rate",
         {0, 0, 0, 0, 100, 0, 5, 0, 255, 0, 5, 0},
         48000,
         {{0, 0, 0}, {100, 0, 5}, {255, 0, 5}},
         48000},
        {"written by a profile without rate: trailer gain 0 is a point",
         {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0},
         44100,
         {{0, 0, 0}, {255, 0, 0}, {0, 0, 0}},
         44100},
        {"last gain 3000 is a point",
         {0, 0, 0, 0, 255, 0, 0xB8, 0x0B},
         44100,
         {{0, 0, 0}, {255, 0, 3000}},
         44100},
        {"a trailing part record is ignored",
         {0, 0, 1, 0, 255, 0, 1, 0, 9, 9},
         44100,
         {{0, 0, 1}, {255, 0, 1}},
         44100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EqualizerProfile profile;
        profile.SetRateInUse(c.rateBefore);
        profile.SetPoints(BinaryValue(c.bytes.data(), static_cast<int>(c.bytes.size())));
        EXPECT_EQ(std::vector<Fix>(profile.GetPoints().begin(), profile.GetPoints().end()), c.points);
        EXPECT_EQ(profile.GetSampleRate(), c.rateAfter);
    }
}

TEST(EqualizerProfileTest, SetPointsLeavesTableMode) {
    EqualizerProfile profile;
    profile.SetTableMode(true);
    // A value the new points do not give, so finding 2 in this entry later shows that SetPoints
    // rebuilt the table itself.
    profile.GetTableData()[0] = 5;
    const uint8_t bytes[] = {0, 0, 2, 0, 255, 0, 2, 0};
    profile.SetPoints(BinaryValue(bytes, sizeof bytes));
    EXPECT_FALSE(profile.IsTableMode());
    EXPECT_EQ(profile.GetTable()[0], 2.0f);
}

TEST(EqualizerProfileTest, SetPointsOfAPartRecordEmptiesThePointsAndThrows) {
    for (int size = 1; size <= 3; ++size) {
        EqualizerProfile profile;
        const uint8_t bytes[3] = {1, 2, 3};
        // Without even one whole record there is nothing to read, unlike a leftover part after
        // whole ones, which is dropped. The old points are gone by the time this throws, so a
        // caller that catches it holds a profile without points.
        EXPECT_THROW(profile.SetPoints(BinaryValue(bytes, size)), InvalidArgException);
        EXPECT_TRUE(profile.GetPoints().empty());
    }
}

// The rate in use places the points where the curve is drawn and applied; the points themselves stay
// as drawn, so going from rate to rate and back gives the curve back exactly.
TEST(EqualizerProfileTest, SetRateInUseMovesTheResponseAndKeepsThePoints) {
    const std::vector<Fix> drawn = {{0, 0, 0}, {100, 0, 5}, {250, 0, 3}, {255, 0, 0}};
    EqualizerProfile profile = WithPoints({{0, 0, 0}, {100, 0, 5}, {250, 0, 3}, {255, 0, 0}}, 44100);
    const EqualizerProfile original = profile;
    profile.SetRateInUse(96000);
    EXPECT_EQ(profile.GetRateInUse(), 48000);
    // Positions scale by 48000/44100 and are cut to whole numbers: 100 gives 108.8, hence 108. The
    // point at 250 would reach 272, past the end, so the curve closes at 255 with gain 3 and the
    // old end point drops out.
    const std::vector<Fix> expected = {{0, 0, 0}, {108, 0, 5}, {255, 0, 3}};
    const FixArray at48 = profile.GetPointsInUse();
    EXPECT_EQ(std::vector<Fix>(at48.begin(), at48.end()), expected);
    // The table is that curve's.
    EXPECT_EQ(profile.GetTable()[54], 5.0f);
    // No UpdateTable call came before, so the change of rate alone brought the table up to date.
    // Position 108 falls on entry 54.
    EXPECT_EQ(profile.GetTable()[255], 3.0f);

    // Going down ends the curve with a point at 255 holding the last gain.
    profile.SetRateInUse(24000);
    // At 24000/44100 the positions 100, 250 and 255 come to 54.4, 136.05 and 138.8, each cut to
    // its whole part.
    const std::vector<Fix> down = {{0, 0, 0}, {54, 0, 5}, {136, 0, 3}, {138, 0, 0}, {255, 0, 0}};
    const FixArray at24 = profile.GetPointsInUse();
    EXPECT_EQ(std::vector<Fix>(at24.begin(), at24.end()), down);
    EXPECT_EQ(profile.GetRateInUse(), 24000);

    // Were the points themselves moved, rounding would pile up: 100 would go to 108 at 48000 and
    // come back as 99 at 44100.
    for (int rate : {48000, 44100, 48000, 22050, 44100}) {
        SCOPED_TRACE(rate);
        profile.SetRateInUse(rate);
        EXPECT_EQ(std::vector<Fix>(profile.GetPoints().begin(), profile.GetPoints().end()), drawn);
        EXPECT_EQ(profile.GetSampleRate(), 44100);
    }
    EXPECT_EQ(profile, original);
    std::vector<float> curve(4096), originalCurve(4096);
    profile.GetDbCurve(curve.data(), 4096);
    original.GetDbCurve(originalCurve.data(), 4096);
    EXPECT_EQ(curve, originalCurve);

    // An edit of the curve as shown starts from the points the rate in use gives.
    profile.SetRateInUse(96000);
    // This writes the moved points over the drawn ones and makes 48000 their rate, so the curve as
    // drawn at 44100 is given up.
    profile.AdoptRateInUse();
    EXPECT_EQ(std::vector<Fix>(profile.GetPoints().begin(), profile.GetPoints().end()), expected);
    EXPECT_EQ(profile.GetSampleRate(), 48000);

    // Destructive rescaling stays for whoever asks for it.
    EqualizerProfile rescaled = WithPoints({{0, 0, 0}, {100, 0, 5}, {250, 0, 3}, {255, 0, 0}}, 44100);
    rescaled.RescalePositions(48000);
    EXPECT_EQ(std::vector<Fix>(rescaled.GetPoints().begin(), rescaled.GetPoints().end()), expected);
    EXPECT_EQ(rescaled.GetSampleRate(), 48000);

    EqualizerProfile single = WithPoints({{0, 0, 0}}, 44100);
    EXPECT_THROW(single.RescalePositions(48000), InvalidArgException);
    // A profile in table mode, or without a rate yet, only takes the rate.
    EqualizerProfile table = WithPoints({{0, 0, 0}, {100, 0, 4}, {255, 0, 0}}, 44100);
    table.SetTableMode(true);
    // At half the rate the point at 100 would move to 50; in table mode it stays where it is.
    table.RescalePositions(22050);
    EXPECT_EQ(table.GetPoints()[1].position, 100);
    EXPECT_EQ(table.GetSampleRate(), 22050);
}

TEST(EqualizerProfileTest, EqualityAndAssignment) {
    EqualizerProfile a = WithPoints({{0, 0, 0}, {60, 0, 6}, {255, 0, 0}}, 44100);
    EqualizerProfile b = WithPoints({{0, 0, 0}, {60, 0, 6}, {255, 0, 0}}, 44100);
    a.SetName(L"Clicks");
    b.SetName(L"Clicks");
    EXPECT_EQ(a, b);
    b.SetName(L"clicks");
    EXPECT_NE(a, b);

    EqualizerProfile copy(a);
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.GetPoints(), a.GetPoints());

    // In table mode the table travels and the points stay.
    EqualizerProfile stored;
    stored.SetTableMode(true);
    // Neighbouring entries differ, so a table read one place off is noticed: entry 13 holds 6,
    // entry 14 holds 0.
    for (int i = 0; i < 256; ++i)
        stored.GetTableData()[i] = static_cast<float>(i % 7);
    EqualizerProfile target = WithPoints({{0, 0, 3}, {255, 0, 3}});
    target = stored;
    EXPECT_TRUE(target.IsTableMode());
    // The points still differ, gain 3 against 0, so equality in table mode does not take them into
    // account.
    EXPECT_EQ(target, stored);
    EXPECT_EQ(target.GetPoints()[0].gain, 3);
    std::vector<float> curve(512);
    target.GetDbCurve(curve.data(), 512);
    // Over 512 bins each table entry fills two, so entry 13 gives bins 26 and 27, both -6.
    EXPECT_EQ(curve[2 * 13], -static_cast<float>(13 % 7));
    EXPECT_EQ(curve[2 * 13 + 1], -static_cast<float>(13 % 7));

    target.Reset();
    EXPECT_FALSE(target.IsTableMode());
    EXPECT_EQ(target.GetTable()[13], 0.0f);
}

// A copy and an assignment serve the recordings their source serves: both take its rate in use.
// TakeCurve loads another curve where a profile is used: the profile keeps its rate in use.
TEST(EqualizerProfileTest, CopyAndAssignmentTakeTheRateInUseTakeCurveKeepsIt) {
    EqualizerProfile drawn = WithPoints({{0, 0, 0}, {200, 0, 6}, {255, 0, 0}}, 44100);
    drawn.SetRateInUse(48000);
    const EqualizerProfile copy(drawn);
    EqualizerProfile assigned = WithPoints({{0, 0, 2}, {255, 0, 2}}, 22050);
    assigned = drawn;
    // The cast gives both pointers one type, which the braced list needs.
    for (const EqualizerProfile *p : {&copy, static_cast<const EqualizerProfile *>(&assigned)}) {
        EXPECT_EQ(p->GetRateInUse(), 48000);
        EXPECT_EQ(p->GetSampleRate(), 44100);
        EXPECT_EQ(p->GetPointsInUse(), drawn.GetPointsInUse());
        EXPECT_EQ(*p, drawn);
    }

    EqualizerProfile used = WithPoints({{0, 0, 2}, {255, 0, 2}}, 22050);
    used.SetRateInUse(32000);
    used.TakeCurve(drawn);
    EXPECT_EQ(used.GetRateInUse(), 32000);
    EXPECT_EQ(used.GetPoints(), drawn.GetPoints());
    EXPECT_EQ(used.GetSampleRate(), 44100);
    // 0 uses the curve at its points' own rate.
    used.SetRateInUse(0);
    EXPECT_EQ(used.GetRateInUse(), 44100);
    EXPECT_EQ(used.GetPointsInUse(), drawn.GetPoints());
}

TEST(EqualizerProfileTest, ArchiveFormsRoundTrip) {
    EqualizerProfile profile = WithPoints({{0, 0, 0}, {30, 7, -4}, {255, 0, 2}}, 48000);
    profile.SetName(L"Bright");
    for (int flags : {kRecordVersions, 0}) {
        SCOPED_TRACE(flags);
        std::vector<uint8_t> bytes = Store(profile, flags);
        EqualizerProfile read;
        Load(read, bytes);
        EXPECT_EQ(read.GetName(), L"Bright");
        EXPECT_EQ(read.GetSampleRate(), 48000);
        EXPECT_EQ(read.GetPoints(), profile.GetPoints());
        EXPECT_FALSE(read.IsTableMode());
        // Storing again must give the same bytes, which also catches a field that is read wrongly
        // but has no check above.
        EXPECT_EQ(Store(read, flags), bytes);
    }

    // Without record versions: no version, and the table mode is one byte.
    EqualizerProfile table;
    table.SetTableMode(true);
    std::vector<uint8_t> bytes = Store(table, 0);
    // In order: an empty counted name, the rate 0, a count of 2, two points of four bytes each,
    // and the table mode as the last byte. Only the tail is compared, as the header comes before
    // it.
    const std::vector<uint8_t> body = {0xFF, 0xFE, 0xFF, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1};
    ASSERT_GE(bytes.size(), body.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(body.size()), bytes.end()), body);
    EqualizerProfile read;
    Load(read, bytes);
    EXPECT_TRUE(read.IsTableMode());
}

TEST(EqualizerProfileTest, ReadingDoesNotRebuildTheTable) {
    EqualizerProfile source = WithPoints({{0, 0, 9}, {255, 0, 9}}, 44100);
    std::vector<uint8_t> bytes = Store(source, kRecordVersions);
    EqualizerProfile read;
    Load(read, bytes);
    // The points already hold 9 here while the table is still that of a new profile; whoever loads
    // one must call UpdateTable before using the table.
    EXPECT_EQ(read.GetTable()[0], 0.0f);
    read.UpdateTable();
    EXPECT_EQ(read.GetTable()[0], 9.0f);
}

TEST(EqualizerProfileTest, NewerVersionIsRefused) {
    EqualizerProfile profile;
    std::vector<uint8_t> bytes = Store(profile, kRecordVersions);
    // The version follows the header: counted name "test" (3 + 1 + 8 bytes) and the flag word.
    bytes[16] = 2;
    EqualizerProfile read = WithPoints({{0, 0, 1}, {255, 0, 1}});
    EXPECT_THROW(Load(read, bytes), MoreRecentVersionException);
    // The version is checked before the points are replaced, so a refused load leaves the old ones
    // in place.
    EXPECT_EQ(read.GetPoints()[0].gain, 1);
}

} // namespace
