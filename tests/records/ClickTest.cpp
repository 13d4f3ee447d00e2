/*
 * Pins down a single Click record: the values worked out from its width, type and offset, and the
 * archive form that the session flags select. StoreRecord and LoadRecord carry most of the archive
 * tests; both write a header first, because Serialize takes the layout from the flags in it.
 * StoreRecord hands back the record without that header, so LoadRecord can put the bytes behind a
 * new one.
 */
#include "records/Click.h"
#include "records/SessionFlags.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Low byte first: 0x2000 | 292 is 0x2124 and goes out as 24 21 00 00. Callers cast negative
// values, so -2 becomes FE FF FF FF.
void PutInt(std::vector<uint8_t> &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The bytes of one record after a header with the given flags.
std::vector<uint8_t> StoreRecord(Click click, int flags) {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(L"", flags, 0);
    const size_t headerSize = archive.GetBuffer().size();
    click.Serialize(ar);
    return {archive.GetBuffer().begin() + static_cast<long>(headerSize), archive.GetBuffer().end()};
}

Click LoadRecord(const std::vector<uint8_t> &record, int flags) {
    Archive header;
    ArchiveHelper writer(header);
    writer.WriteHeader(L"", flags, 0);
    std::vector<uint8_t> bytes = header.GetBuffer();
    bytes.insert(bytes.end(), record.begin(), record.end());
    Archive archive(std::move(bytes), L"click");
    ArchiveHelper ar(archive);
    ar.ReadHeader();
    Click click;
    click.Serialize(ar);
    // A leftover byte means that the record and the flags disagree on the layout. EXPECT is used
    // because ASSERT macros need a function returning void.
    EXPECT_EQ(archive.GetBytesLeft(), 0u);
    return click;
}

} // namespace

TEST(Click, DefaultRecord) {
    Click c;
    EXPECT_EQ(c.rank, 1);
    EXPECT_EQ(c.offset, 0);
    EXPECT_EQ(c.position, 0);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.type, 0);
}

// The rows with a non-negative width fit one pattern, with w the width without its flag bits: the
// length is w * 3 / 4 + 2 in whole numbers, rounded down to even, and the half extent is 8 *
// length up to length 6, then 4 * length + 60. For 300 that is 227, so 226, and 904 + 60 = 964.
TEST(Click, RepairLengthAndExtentByWidth) {
    struct Case {
        int32_t width;
        int length;
        int64_t half;
    };
    const Case cases[] = {
        {0, 2, 16},
        {1, 2, 16},
        {2, 2, 16},
        {3, 4, 32},
        {5, 4, 32},
        {6, 6, 48},
        {7, 6, 48},
        {8, 8, 92},
        {292, 220, 940},
        {300, 226, 964},
        {511, 384, 1596},
        // Flags leave the code alone.
        {0x1000 | 7, 6, 48},
        {0x2000 | 8, 8, 92},
        {0x3000 | 300, 226, 964},
        // Track-boundary markers have no extent.
        {-2, 0, 0},
        {-3, 0, 0},
        {-1, 0, 0},
    };
    for (const Case &c : cases) {
        Click click(100000, c.width, 20);
        EXPECT_EQ(click.GetRepairLength(), c.length) << c.width;
        EXPECT_EQ(click.GetHalfExtent(), c.half) << c.width;
        // The extent reaches 4 further before the position than after it: width 8 spans 99904 to
        // 100092. Markers keep those 4 too and start at 99996.
        EXPECT_EQ(click.GetExtentStart(), 100000 - c.half - 4) << c.width;
        EXPECT_EQ(click.GetExtentEnd(), 100000 + c.half) << c.width;
    }
}

TEST(Click, ChannelFlagsAndBasePosition) {
    Click c(5000, 0x2000 | 17, 40);
    EXPECT_EQ(c.GetChannelFlags(), Click::LeftChannelOnly);
    EXPECT_EQ(c.GetWidthCode(), 17);
    c.width = 0x1000 | 0x1ff;
    EXPECT_EQ(c.GetChannelFlags(), Click::RightChannelOnly);
    c.width = 300;
    EXPECT_EQ(c.GetChannelFlags(), 0);
    // A track marker's negative width is no flag word.
    c.width = -4;
    // As bits, -4 is 0xFFFFFFFC, with 0x1000 and 0x2000 both set, so masking without regard to the
    // sign would report both flags.
    EXPECT_EQ(c.GetChannelFlags(), 0);
    c.offset = 12;
    EXPECT_EQ(c.GetBasePosition(), 4988);
}

// A negative width settles category 0 whatever the type. Otherwise types from 0 up split at 15 and
// 30 into 1, 2 and 3, user is 4, exclude block 5, and the other negative types 6. Only track
// markers and exclude blocks fail the correction test, so cues and hidden records pass it.
TEST(Click, ListCategoryAndCorrectionTest) {
    struct Case {
        int32_t width;
        int32_t type;
        int category;
        bool correction;
    };
    const Case cases[] = {
        {-2, 0, 0, false},             // start of track 1
        {-3, 0, 0, false},             // end of track 1
        {-2, ClickTypeUser, 0, false}, // the width decides first
        {4, 0, 1, true},               // default record
        {4, 14, 1, true},
        {4, 15, 2, true},
        {4, 29, 2, true},
        {4, 30, 3, true},
        {4, 45, 3, true},
        {4, 1000, 3, true},
        {4, ClickTypeUser, 4, true},
        {8, ClickTypeExcludeBlock, 5, false},
        {4, ClickTypeCue, 6, true},
        {4, ClickTypePreset, 6, true},
        {4, ClickTypeTemp, 6, true},
        {4, ClickTypeBlock, 6, true},
        {4, ClickTypeMarker, 6, true},
        {4, ClickTypeTimed, 6, true},
        {4, 45 - Click::HiddenTypeOffset, 6, true},
    };
    for (const Case &c : cases) {
        Click click(88200, c.width, c.type);
        EXPECT_EQ(click.GetListCategory(), c.category) << c.width << " " << c.type;
        EXPECT_EQ(click.IsCorrection(), c.correction) << c.width << " " << c.type;
    }
}

// Types from 0 up are magnitudes and share one name; -1 to -8 each have their own, and -9 gets an
// empty string.
TEST(Click, TypeNamesAndHiddenTypes) {
    EXPECT_EQ(GetClickTypeName(0), L"Click");
    EXPECT_EQ(GetClickTypeName(57), L"Click");
    EXPECT_EQ(GetClickTypeName(-1), L"Cue");
    EXPECT_EQ(GetClickTypeName(-2), L"User");
    EXPECT_EQ(GetClickTypeName(-3), L"Preset");
    EXPECT_EQ(GetClickTypeName(-4), L"Temp");
    EXPECT_EQ(GetClickTypeName(-5), L"Block");
    EXPECT_EQ(GetClickTypeName(-6), L"Marker");
    EXPECT_EQ(GetClickTypeName(-7), L"Timed");
    EXPECT_EQ(GetClickTypeName(-8), L"ExcludeBlock");
    EXPECT_EQ(GetClickTypeName(-9), L"");
    EXPECT_TRUE(Click(0, 0, -10002).IsHidden());
    EXPECT_TRUE(Click(0, 0, -9001).IsHidden());
    EXPECT_FALSE(Click(0, 0, -8).IsHidden());
}

// Every layout a session reader meets: with and without pass numbers (0x100) and the offset field
// (0x20), the other flags making no difference to the record.
TEST(Click, ArchiveFormForEveryFlagCombination) {
    // Rank 3 and offset -7 differ from what a load supplies for absent fields, so a lost or
    // misplaced field shows up.
    Click click;
    click.rank = 3;
    click.offset = -7;
    click.position = 0xFEDCBA98; // above 2^31: read back zero-extended
    click.width = 0x2000 | 292;
    click.type = -2;
    for (int passes : {0, int(SessionFlagPassNumbers)})
        for (int offsets : {0, int(SessionFlagCutBlocks)})
            for (int others : {0, SessionFlagsCurrent & ~(SessionFlagPassNumbers | SessionFlagCutBlocks)}) {
                const int flags = passes | offsets | others;
                std::vector<uint8_t> expected;
                if (passes)
                    PutInt(expected, 3);
                if (offsets)
                    PutInt(expected, static_cast<uint32_t>(-7));
                PutInt(expected, 0xFEDCBA98);
                PutInt(expected, 0x2000 | 292);
                PutInt(expected, static_cast<uint32_t>(-2));
                const std::vector<uint8_t> bytes = StoreRecord(click, flags);
                EXPECT_EQ(bytes, expected) << std::hex << flags;

                // Absent fields fall back: offset to 0, and rank to 1 because type -2 is below 30.
                // The record shrinks from 20 bytes to 12.
                const Click back = LoadRecord(bytes, flags);
                EXPECT_EQ(back.rank, passes ? 3 : 1) << std::hex << flags;
                EXPECT_EQ(back.offset, offsets ? -7 : 0) << std::hex << flags;
                EXPECT_EQ(back.position, int64_t(0xFEDCBA98)) << std::hex << flags;
                EXPECT_EQ(back.width, 0x2000 | 292) << std::hex << flags;
                EXPECT_EQ(back.type, -2) << std::hex << flags;
            }
}

// Without pass numbers the rank comes from the type: 30 and above give 0, anything lower, negative
// types included, gives 1.
TEST(Click, OldSessionsDeriveThePassFromTheMagnitude) {
    struct Case {
        int32_t type;
        int32_t rank;
    };
    const Case cases[] = {{30, 0}, {31, 0}, {1000, 0}, {29, 1}, {0, 1}, {-1, 1}, {-2, 1}, {-8, 1}};
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes;
        PutInt(bytes, 40000);
        PutInt(bytes, 7);
        PutInt(bytes, static_cast<uint32_t>(c.type));
        EXPECT_EQ(LoadRecord(bytes, 0).rank, c.rank) << c.type;
        // With pass numbers the stored rank stands, whatever the magnitude.
        std::vector<uint8_t> withRank;
        // The derived ranks are 0 and 1, so a 5 can only come from the stored field.
        PutInt(withRank, 5);
        withRank.insert(withRank.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(LoadRecord(withRank, SessionFlagPassNumbers).rank, 5) << c.type;
    }
}

TEST(Click, PositionsOutsideThe32BitFieldAreNotStored) {
    Click click(int64_t(1) << 32, 4, 40);
    EXPECT_THROW(StoreRecord(click, SessionFlagsCurrent), ArchiveException);
    // Cut to 32 bits, -4 would read back as 4294967292, so it has to be refused. 0xFFFFFFFF below
    // is the largest position that fits.
    click.position = -4;
    EXPECT_THROW(StoreRecord(click, SessionFlagsCurrent), ArchiveException);
    click.position = 0xFFFFFFFF;
    EXPECT_EQ(LoadRecord(StoreRecord(click, SessionFlagsCurrent), SessionFlagsCurrent).position,
              int64_t(0xFFFFFFFF));
}

// With flags 0 a record takes 12 bytes; only position and width are supplied, so the read runs out
// at the type.
TEST(Click, TruncatedRecordRaises) {
    std::vector<uint8_t> bytes;
    PutInt(bytes, 40000);
    PutInt(bytes, 7);
    Archive header;
    ArchiveHelper writer(header);
    writer.WriteHeader(L"", 0, 0);
    std::vector<uint8_t> all = header.GetBuffer();
    all.insert(all.end(), bytes.begin(), bytes.end());
    Archive archive(std::move(all), L"click");
    ArchiveHelper ar(archive);
    ar.ReadHeader();
    Click click;
    try {
        click.Serialize(ar);
        FAIL() << "no exception";
    } catch (const ArchiveException &e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::endOfFile);
    }
}
