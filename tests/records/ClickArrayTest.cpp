/*
 * Checks an array of Click records framed by a default record at each end, so the real records run
 * from index 1 to GetCount() - 2. Lookup is compared with a hand-made table and a linear search,
 * counting and editing with arrays small enough to trace. The archive tests write a header first,
 * because its flags choose the record layout, then compare raw bytes, read them back and feed in
 * damaged data.
 */
#include "records/ClickArray.h"
#include "records/SessionFlags.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "tests/support/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

namespace {

// Head, records at the given positions, tail.
ClickArray MakeArray(std::initializer_list<int64_t> positions) {
    // The head takes index 0, so a listed position lands one index above its place in the list:
    // {100, 300} gives four records with 300 at index 2.
    ClickArray a;
    a.Add(Click());
    for (int64_t p : positions)
        a.Add(Click(p, 4, 40));
    a.Add(Click());
    return a;
}

std::vector<uint8_t> Store(ClickArray &a, int flags) {
    return test_support::StoreAfterHeader(a, flags, L"");
}

void Load(ClickArray &a, std::vector<uint8_t> bytes) {
    test_support::LoadAfterHeader(a, std::move(bytes), L"clicks");
}

} // namespace

// The expected index is that of the first record between head and tail whose position is not below
// the key, or the tail's index when there is none. For 100 to 500, key 301 gives 4 (the record at
// 400) and key 501 gives 6, the tail.
TEST(ClickArray, FindPosition) {
    struct Case {
        std::vector<int64_t> positions;
        int64_t key;
        int index;
    };
    const Case cases[] = {
        // Only the two default records.
        {{}, 0, 1},
        {{}, 123456, 1},
        // One record.
        {{1000}, 999, 1},
        {{1000}, 1000, 1},
        {{1000}, 1001, 2},
        // Several, distinct.
        {{100, 200, 300, 400, 500}, 0, 1},
        {{100, 200, 300, 400, 500}, 100, 1},
        {{100, 200, 300, 400, 500}, 101, 2},
        {{100, 200, 300, 400, 500}, 300, 3},
        {{100, 200, 300, 400, 500}, 301, 4},
        {{100, 200, 300, 400, 500}, 499, 5},
        {{100, 200, 300, 400, 500}, 500, 5},
        {{100, 200, 300, 400, 500}, 501, 6},
        {{100, 200, 300, 400, 500, 600}, 550, 6},
        {{100, 200, 300, 400, 500, 600}, 200, 2},
        // Equal positions: the first of them, wherever the search lands.
        {{100, 300, 300, 300, 300, 300, 300, 900}, 300, 2},
        {{100, 300, 300, 300, 300, 300, 300, 900}, 200, 2},
        {{100, 300, 300, 300, 300, 300, 300, 900}, 301, 8},
        {{300, 300, 300}, 300, 1},
        {{100, 200, 200, 200}, 200, 2},
        {{100, 200, 200, 200}, 201, 5},
        // A record at position 0 (the tail's position too) when every record is below the key.
        {{0, 0}, 5, 3},
        {{0, 0}, 0, 1},
    };
    for (const Case &c : cases) {
        ClickArray a;
        a.Add(Click());
        for (int64_t p : c.positions)
            a.Add(Click(p, 4, 40));
        a.Add(Click());
        EXPECT_EQ(a.FindPosition(c.key), c.index) << "records " << c.positions.size() << " key " << c.key;
    }
}

TEST(ClickArray, FindPositionAgreesWithALinearSearch) {
    // Duplicates in runs of every length, so the search meets equal positions at every depth.
    std::vector<int64_t> positions;
    // Position p occurs (p / 4) % 5 times: 4 once, 8 twice, 16 four times, 20 not at all. That
    // makes 200 records with gaps among them.
    for (int64_t p = 4; p < 400; p += 4)
        for (int64_t k = 0; k < (p / 4) % 5; ++k)
            positions.push_back(p);
    ClickArray a;
    a.Add(Click());
    for (int64_t p : positions)
        a.Add(Click(p, 4, 40));
    a.Add(Click());
    for (int64_t key = 0; key <= 404; ++key) {
        // The bound keeps the tail out of the comparison, since its position 0 is below nearly
        // every key. Key 16 has 1 + 2 + 3 records below it, so both searches must give 7.
        int expected = 1;
        while (expected <= a.GetCount() - 2 && a[expected].position < key)
            ++expected;
        ASSERT_EQ(a.FindPosition(key), expected) << key;
    }
}

// With no tail to fall back on, the result equals GetCount(): 0 for an empty array, 1 when only
// the head exists.
TEST(ClickArray, FindPositionWithHeadOnly) {
    ClickArray a;
    EXPECT_EQ(a.FindPosition(100), 0);
    a.Add(Click());
    EXPECT_EQ(a.FindPosition(100), 1);
}

// In the last row the track marker and the exclude block drop out, leaving the magnitude 45, cue,
// user and hidden records: 4. Counting head and tail as well would give 6.
TEST(ClickArray, CountsSkipHeadAndTail) {
    struct Case {
        std::vector<Click> records;
        int corrections;
    };
    const Case cases[] = {
        {{}, 0},
        {{Click(100, -2, 0), Click(900, -3, 0)}, 0},
        {{Click(100, 4, ClickTypeExcludeBlock)}, 0},
        {{Click(100, 4, 45)}, 1},
        {{Click(100, -2, 0), Click(200, 4, 45), Click(300, 0, ClickTypeCue),
          Click(400, 8, ClickTypeExcludeBlock), Click(500, 4, ClickTypeUser),
          Click(600, 4, 45 - Click::HiddenTypeOffset)},
         4},
    };
    for (const Case &c : cases) {
        ClickArray a;
        a.Add(Click());
        for (const Click &r : c.records)
            a.Add(r);
        a.Add(Click());
        // Head and tail are default records: corrections by the test, yet never counted.
        EXPECT_EQ(a.CountCorrections(), c.corrections);
        EXPECT_EQ(a.HasCorrections(), c.corrections > 0);
    }
    ClickArray headOnly;
    headOnly.Add(Click());
    EXPECT_EQ(headOnly.CountCorrections(), 0);
    EXPECT_FALSE(headOnly.HasCorrections());
}

TEST(ClickArray, EditingKeepsOrderAndChecksIndices) {
    ClickArray a = MakeArray({100, 300});
    a.InsertAt(2, Click(200, 4, 40));
    ASSERT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a[2].position, 200);
    // The second argument is a count: 100 and 200 go, and 300 drops to index 1.
    a.RemoveAt(1, 2);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a[1].position, 300);
    // Three records remain, so 3 is the first invalid index. RemoveAt(2, 2) starts on a valid
    // index but runs past the end, and InsertAt(4) would leave a gap.
    EXPECT_THROW(a.GetAt(3), InvalidArgException);
    EXPECT_THROW(a.GetAt(-1), InvalidArgException);
    EXPECT_THROW(a.RemoveAt(2, 2), InvalidArgException);
    EXPECT_THROW(a.InsertAt(4, Click()), InvalidArgException);
    a.SetGrowBy(ClickArray::ScanGrowth);
    a.SetSize(6);
    EXPECT_EQ(a[5], Click());
}

TEST(ClickArray, ArchiveFormIsCountThenEveryRecord) {
    ClickArray a = MakeArray({0x1000, 0x2000});
    a[1].rank = 0;
    a[2].type = ClickTypeUser;
    const std::vector<uint8_t> bytes = Store(a, SessionFlagsCurrent);

    Archive header;
    ArchiveHelper writer(header);
    writer.WriteHeader(L"", SessionFlagsCurrent, 0);
    std::vector<uint8_t> expected = header.GetBuffer();
    expected.insert(expected.end(), {4, 0}); // 16-bit count
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Each row is rank, offset, position, width, type, as 32-bit values with the low byte first,
    // so 80 bytes follow the count.
    const uint32_t records[][5] = {{1, 0, 0, 0, 0},
                                   {0, 0, 0x1000, 4, 40},
                                   {1, 0, 0x2000, 4, static_cast<uint32_t>(-2)},
                                   {1, 0, 0, 0, 0}};
    for (const auto &r : records)
        for (uint32_t v : r)
            put(v);
    EXPECT_EQ(bytes, expected);

    ClickArray back;
    Load(back, bytes);
    EXPECT_EQ(back, a);
}

TEST(ClickArray, LargeCountsUseTheEscapedCount) {
    ClickArray a;
    // 65537 does not fit in 16 bits; cut to its low half it would read back as 1.
    a.SetSize(0xFFFF + 2);
    a[1].position = 44;
    const std::vector<uint8_t> bytes = Store(a, 0);
    ClickArray back;
    Load(back, bytes);
    ASSERT_EQ(back.GetCount(), 0xFFFF + 2);
    EXPECT_EQ(back[1].position, 44);
    // Default records read without pass numbers keep rank 1.
    EXPECT_EQ(back[5].rank, 1);
}

TEST(ClickArray, DamagedDataLeavesTheArrayAsItWas) {
    ClickArray a = MakeArray({100, 200, 300});
    std::vector<uint8_t> bytes = Store(a, SessionFlagsCurrent);

    ClickArray target = MakeArray({5});
    const ClickArray before = target;
    // One byte of the tail's type field is left, so the load cannot complete, and nothing read up
    // to then may show in the target.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 3);
    EXPECT_THROW(Load(target, truncated), ArchiveException);
    EXPECT_EQ(target, before);

    // A count far beyond the data is refused before anything is allocated.
    Archive archive;
    ArchiveHelper writer(archive);
    writer.WriteHeader(L"", SessionFlagsCurrent, 0);
    writer.WriteCount(0x7FFFFFF0u);
    writer.WriteInt(1);
    // EXPECT_THROW would check only the exception type; the cause tells a rejected count from
    // simply running out of data.
    try {
        Load(target, archive.GetBuffer());
        FAIL() << "no exception";
    } catch (const ArchiveException &e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::badIndex);
    }
    EXPECT_EQ(target, before);
}
