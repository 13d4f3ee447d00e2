/*
 * Fixes the byte format of Archive and ArchiveHelper and checks how they behave on damaged input.
 * Most tests write through a storing archive in memory, take its bytes and either compare them
 * with literals or load them into a second archive. The file tests do the same through a temporary
 * folder. Replaced global allocation operators record the largest request in a shared counter,
 * which CauseOfReading resets before each read, so the damaged-data test can bound what a bad
 * length or count makes the reader allocate.
 */
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"

#include "foundation/Exceptions.h"
#include "resources/StringTable.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// The largest single allocation since the last reset, so a test can show that damaged data is refused
// before anything is allocated for it.
namespace {
std::atomic<size_t> g_largestAllocation{0};
}

// Replaces the global operator for the whole test program, so allocations inside the library and
// its containers are counted too.
__attribute__((noinline)) void *operator new(size_t size) {
    // A failed exchange reloads seen with the current maximum, so the loop ends once the stored
    // value is at least size or this thread has stored its own.
    size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size))
        ;
    // malloc(0) may return null, which would be taken for exhaustion, so a request for zero bytes
    // asks for one.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms must be replaced along with new, because the memory comes from malloc and has
// to go back through free.
__attribute__((noinline)) void operator delete(void *p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept {
    std::free(p);
}

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the callback on a fresh storing archive in memory and returns the bytes by value, so they
// outlive the archive.
Bytes Written(const std::function<void(ArchiveHelper &)> &write) {
    Archive archive;
    ArchiveHelper helper(archive);
    write(helper);
    return archive.GetBuffer();
}

Bytes Repeat(uint8_t byte, size_t count) {
    return Bytes(count, byte);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

using test_support::TempFolder;

// Numbers are little-endian and a bool takes four bytes. A count is a 16-bit word; 0xFFFF there
// announces a 32-bit value, and 0xFFFFFFFF in that one announces a 64-bit value, so a count equal
// to an escape moves to the next width. Wide strings start with FF FE FF, then a length in UTF-16
// units. A header is a wide string followed by flags and tag in one 32-bit word: 0x818 | 3 =
// 0x81B.
TEST(Archive, GoldenBytesOfValues) {
    struct Case {
        const char *what;
        std::function<void(ArchiveHelper &)> write;
        Bytes bytes;
    };
    const Case cases[] = {
        {"word", [](ArchiveHelper &a) { a.WriteWord(0x1234); }, {0x34, 0x12}},
        {"int", [](ArchiveHelper &a) { a.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"unsigned int", [](ArchiveHelper &a) { a.WriteInt(0x80000001u); }, {0x01, 0x00, 0x00, 0x80}},
        {"bool true", [](ArchiveHelper &a) { a.WriteBool(true); }, {1, 0, 0, 0}},
        {"bool false", [](ArchiveHelper &a) { a.WriteBool(false); }, {0, 0, 0, 0}},
        {"float", [](ArchiveHelper &a) { a.WriteFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"double", [](ArchiveHelper &a) { a.WriteDouble(-2.5); }, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
        {"count 0", [](ArchiveHelper &a) { a.WriteCount(0); }, {0, 0}},
        {"count 0xFFFE", [](ArchiveHelper &a) { a.WriteCount(0xFFFE); }, {0xFE, 0xFF}},
        {"count 0xFFFF", [](ArchiveHelper &a) { a.WriteCount(0xFFFF); }, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {"count 0x12345678",
         [](ArchiveHelper &a) { a.WriteCount(0x12345678); },
         {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
        {"count 0xFFFFFFFF",
         [](ArchiveHelper &a) { a.WriteCount(0xFFFFFFFFull); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"position 5000000000",
         [](ArchiveHelper &a) {
             // Only the low 32 bits are stored: 5000000000 - 4294967296 = 705032704, or
             // 0x2A05F200.
             int64_t v = 5000000000;
             a.SerializeInt64As32(v);
         },
         {0x00, 0xF2, 0x05, 0x2A}},
        {"position -1",
         [](ArchiveHelper &a) {
             int64_t v = -1;
             a.SerializeInt64As32(v);
         },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"wide string of 3",
         [](ArchiveHelper &a) { a.WriteString(L"abc"); },
         {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0, 'c', 0}},
        {"CString is wide",
         [](ArchiveHelper &a) { a.WriteCString(L"\u00e9"); },
         {0xFF, 0xFE, 0xFF, 0x01, 0xE9, 0}},
        {"empty wide string", [](ArchiveHelper &a) { a.WriteString(L""); }, {0xFF, 0xFE, 0xFF, 0x00}},
        {"beyond the BMP counts UTF-16 units",
         [](ArchiveHelper &a) { a.WriteString(L"\U0001F600"); },
         {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}},
        {"narrow string", [](ArchiveHelper &a) { a.WriteAnsiString("a\x80"); }, {0x02, 'a', 0x80}},
        {"header",
         [](ArchiveHelper &a) { a.WriteHeader(L"S", 0x818, 3); },
         {0xFF, 0xFE, 0xFF, 0x01, 'S', 0, 0x1B, 0x08, 0, 0}},
        {"version",
         [](ArchiveHelper &a) {
             // The value is passed by reference because the same call reads or writes it,
             // depending on the archive's direction.
             int v = 2;
             a.SerializeVersion(v, 2);
         },
         {2, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Written(c.write), c.bytes) << c.what;
}

// Checks both sides of each point where the length moves to a wider field. One byte serves up to
// 254, then FF and a word. The word form stops at 0xFFFD, because FF followed by 0xFFFE would give
// FF FE FF, the marker of a wide string; 0xFFFE therefore already uses the 32-bit form. Wide
// strings use the same length encoding after their marker.
TEST(Archive, StringLengthPrefixes) {
    struct Case {
        size_t length;
        bool wide;
        Bytes prefix;
    };
    const Case cases[] = {
        {254, false, {0xFE}},
        {255, false, {0xFF, 0xFF, 0x00}},
        {0xFFFD, false, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, false, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, false, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
        {254, true, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, true, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFE, true, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        Archive out;
        if (c.wide)
            out.WriteString(std::wstring(c.length, L'x'));
        else
            out.WriteAnsiString(std::string(c.length, 'x'));
        const Bytes &bytes = out.GetBuffer();
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length * (c.wide ? 2 : 1)) << c.length;
        // Compares just the prefix; the size check above has already accounted for one or two
        // bytes per character.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix)
            << c.length << " " << c.wide;

        Archive in(bytes);
        // ReadString takes narrow and wide records alike, telling them apart by the marker.
        std::wstring back = in.ReadString();
        EXPECT_EQ(back.size(), c.length);
        EXPECT_EQ(back, std::wstring(c.length, L'x'));
        EXPECT_EQ(in.GetBytesLeft(), 0u);
    }
}

TEST(Archive, ValuesReadBack) {
    Bytes bytes = Written([](ArchiveHelper &a) {
        a.WriteWord(0xBEEF)
            .WriteInt(-7)
            .WriteInt(4000000000u)
            .WriteBool(true)
            .WriteFloat(0.25f)
            .WriteDouble(1e300);
        a.WriteInt(2); // read as a bool: any non-zero value is true
        a.WriteCount(3);
        a.WriteCount(70000);
    });
    Archive archive(bytes);
    ArchiveHelper in(archive);
    EXPECT_FALSE(in.IsStoring());
    uint16_t w;
    int32_t i;
    uint32_t u;
    bool b, b2;
    float f;
    double d;
    in.ReadWord(w).ReadInt(i).ReadInt(u).ReadBool(b).ReadFloat(f).ReadDouble(d).ReadBool(b2);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_TRUE(b);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(d, 1e300);
    EXPECT_TRUE(b2);
    EXPECT_EQ(in.ReadCount(), 3u);
    // The count 70000 is above 0xFFFE, so it occupies the escape word plus four bytes.
    EXPECT_EQ(archive.GetBytesLeft(), 6u);
    // 70000 elements cannot be in the bytes that are left.
    EXPECT_THROW(in.ReadCount(), ArchiveException);
}

TEST(Archive, StringsAndPositionsReadBack) {
    Bytes bytes = Written([](ArchiveHelper &a) {
        a.WriteString(L"x\u20acy\U0001F600").WriteAnsiString("caf\xe9");
        a.WriteAnsiString("\x80");
        // The explicit length of 5 keeps the embedded null, where a plain literal would end at
        // "ab". The record is written twice so that both readers below meet the same data.
        a.WriteString(std::wstring(L"ab\0cd", 5));
        a.WriteString(std::wstring(L"ab\0cd", 5));
        int64_t big = 5000000000, minus = -1;
        a.SerializeInt64As32(big);
        a.SerializeInt64As32(minus);
        // Write adds no length prefix, so these three bytes are simply the end of the data.
        a.Write("raw", 3);
    });
    Archive archive(bytes);
    ArchiveHelper in(archive);
    std::wstring s;
    std::string narrow;
    in.ReadString(s);
    EXPECT_EQ(s, L"x\u20acy\U0001F600");
    in.ReadString(s);
    EXPECT_EQ(s, L"caf\u00e9"); // narrow bytes are Windows-1252
    // ReadAnsiString returns the stored byte unconverted, unlike ReadString, which decodes it.
    in.ReadAnsiString(narrow);
    EXPECT_EQ(narrow, "\x80");
    in.ReadString(s);
    EXPECT_EQ(s, std::wstring(L"ab\0cd", 5));
    // ReadCString cuts the result at the first null but still consumes all five characters,
    // otherwise the positions after it would be misread.
    in.ReadCString(s);
    EXPECT_EQ(s, L"ab");
    int64_t p;
    in.SerializeInt64As32(p);
    EXPECT_EQ(p, 705032704);
    // The stored 32 bits are widened without sign, so -1 comes back as 4294967295.
    in.SerializeInt64As32(p);
    EXPECT_EQ(p, 4294967295);
    char raw[8] = {};
    EXPECT_EQ(in.Read(raw, sizeof raw), 3u); // raw reads stop at the end without raising
    EXPECT_EQ(std::string(raw), "raw");
}

// The two trailing bytes must stay unread, and 0xF6 must decode to a single character.
TEST(Archive, NarrowStringOfFiveBytesReadsExactlyThose) {
    Archive archive(Bytes{5, 'h', 'e', 'l', 'l', 0xF6, 'z', 'z'});
    EXPECT_EQ(archive.ReadString(), L"hell\u00f6");
    EXPECT_EQ(archive.GetBytesLeft(), 2u);
}

TEST(Archive, HeaderTagAndFlags) {
    struct Case {
        uint32_t word;
        int tag;
        int flags;
    };
    // The low three bits of the word are the tag and the rest are flags: 0x81B gives 3 and 0x818.
    // A tag of zero is reported as 5, as 0x810 and 0xFF8 show.
    const Case cases[] = {{0x81B, 3, 0x818}, {0x810, 5, 0x810}, {0x817, 7, 0x810}, {0xFF8, 5, 0xFF8}};
    for (const Case &c : cases) {
        Bytes bytes = Written([&](ArchiveHelper &a) { a.WriteString(L"Session"); });
        // The word is appended raw instead of through WriteHeader, so the cases control its exact
        // bits.
        Archive store;
        store.WriteUInt32(c.word);
        bytes.insert(bytes.end(), store.GetBuffer().begin(), store.GetBuffer().end());
        Archive archive(bytes);
        ArchiveHelper in(archive);
        EXPECT_EQ(in.ReadHeader(), L"Session");
        EXPECT_EQ(in.GetTypeTag(), c.tag) << std::hex << c.word;
        EXPECT_EQ(in.GetFlags(), c.flags) << std::hex << c.word;
    }

    Archive out;
    ArchiveHelper helper(out);
    // After writing, the getters report what was written, just as they do after reading.
    helper.WriteHeader(L"Session", 4088, 2);
    EXPECT_EQ(helper.GetFlags(), 4088);
    EXPECT_EQ(helper.GetTypeTag(), 2);
}

TEST(Archive, NewerVersionIsRefused) {
    const std::wstring text = L"This session file was created with a newer version of Quorvane.";
    ASSERT_EQ(LoadResourceString(61455), text);

    Archive archive(Bytes{3, 0, 0, 0, 2, 0, 0, 0});
    ArchiveHelper in(archive);
    int version = 0;
    try {
        // The stored version 3 exceeds the supported 2, so this call must throw and any field
        // after the version stays unread.
        in.SerializeVersion(version, 2);
        FAIL() << "no exception";
    } catch (const MoreRecentVersionException &e) {
        EXPECT_EQ(e.GetErrorMessage(), text);
        EXPECT_EQ(GetExceptionText(e), text);
        // Catching code that knows only the base class must get the same message.
        const UserException &user = e;
        EXPECT_EQ(user.GetErrorMessage(), text);
    }
    EXPECT_EQ(archive.GetBytesLeft(), 4u); // the record stops at its version
    // The four version bytes were consumed before the throw, so the next call reads the 2 that
    // follows.
    in.SerializeVersion(version, 2);
    EXPECT_EQ(version, 2);

    Archive out;
    ArchiveHelper helper(out);
    version = 3;
    // Storing is held to the same limit: a version above the supported one is refused on writing
    // as well.
    EXPECT_THROW(helper.SerializeVersion(version, 2), MoreRecentVersionException);
}

// The cause names what the archive is, not what was attempted: reading from a storing archive
// gives writeOnly, writing to a loading one gives readOnly.
TEST(Archive, WrongDirectionRaises) {
    Archive storing;
    EXPECT_TRUE(storing.IsStoring());
    try {
        storing.ReadInt32();
        FAIL();
    } catch (const ArchiveException &e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::writeOnly);
    }
    // The second argument is the name that exceptions from this archive carry.
    Archive loading(Bytes{1, 2, 3, 4}, L"a.ses");
    EXPECT_TRUE(loading.IsLoading());
    ArchiveHelper helper(loading);
    try {
        helper.WriteInt(1);
        FAIL();
    } catch (const ArchiveException &e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::readOnly);
        EXPECT_EQ(e.GetFileName(), L"a.ses");
    }
}

// Returns the cause of the failure, or none if the read succeeds. Exceptions of other types, such
// as std::bad_alloc, are not caught and fail the calling test.
ArchiveException::Cause CauseOfReading(const Bytes &bytes, const std::function<void(ArchiveHelper &)> &read) {
    Archive archive(bytes, L"damaged.ses");
    ArchiveHelper in(archive);
    // Reset after the archive is built, so that its own setup does not count towards the maximum.
    g_largestAllocation = 0;
    try {
        read(in);
    } catch (const ArchiveException &e) {
        EXPECT_EQ(e.GetFileName(), L"damaged.ses");
        return e.GetCause();
    }
    return ArchiveException::none;
}

TEST(Archive, TruncatedAndCraftedDataRaiseWithoutLargeAllocations) {
    auto readString = [](ArchiveHelper &a) {
        std::wstring s;
        a.ReadString(s);
    };
    auto readCount = [](ArchiveHelper &a) { a.ReadCount(); };
    auto readInt = [](ArchiveHelper &a) {
        int32_t v;
        a.ReadInt(v);
    };
    auto readVersionedRecord = [](ArchiveHelper &a) {
        int version;
        a.SerializeVersion(version, 5);
        // The argument is the smallest size of one element in bytes. ReadCount compares count * 4
        // with the bytes left and throws before the vector below is sized.
        uint64_t n = a.ReadCount(4);
        std::vector<int32_t> items(n);
        for (auto &item : items)
            a.ReadInt(item);
    };
    struct Case {
        const char *what;
        Bytes bytes;
        std::function<void(ArchiveHelper &)> read;
        ArchiveException::Cause cause;
    };
    // Strings that run past the data report endOfFile, while complete but impossible counts report
    // badIndex. A count whose own bytes are cut off is endOfFile again. In the last case 17 ints
    // need 68 bytes and only 64 follow.
    const Case cases[] = {
        {"int of 3 bytes", {1, 2, 3}, readInt, ArchiveException::endOfFile},
        {"empty", {}, readString, ArchiveException::endOfFile},
        {"narrow string short by one", {5, 'a', 'b', 'c', 'd'}, readString, ArchiveException::endOfFile},
        {"wide string short by one byte",
         {0xFF, 0xFE, 0xFF, 2, 'a', 0, 'b'},
         readString,
         ArchiveException::endOfFile},
        {"length prefix cut off", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, readString, ArchiveException::endOfFile},
        {"huge narrow length", Concat({{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F}, Repeat('x', 64)}),
         readString, ArchiveException::endOfFile},
        {"huge wide length",
         Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                 {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                 Repeat('x', 64)}),
         readString, ArchiveException::endOfFile},
        {"count short", {0xFF, 0xFF, 1}, readCount, ArchiveException::endOfFile},
        {"huge 32-bit count", Concat({{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40}, Repeat(0, 64)}), readCount,
         ArchiveException::badIndex},
        {"huge 64-bit count",
         Concat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
                 Repeat(0, 64)}),
         readCount, ArchiveException::badIndex},
        {"count of ints beyond the data", Concat({{1, 0, 0, 0, 17, 0}, Repeat(0, 64)}), readVersionedRecord,
         ArchiveException::badIndex},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CauseOfReading(c.bytes, c.read), c.cause) << c.what;
        // Some cases claim gigabytes or more, so a reader that allocated before checking the
        // length would break this limit.
        EXPECT_LT(g_largestAllocation.load(), 4096u) << c.what;
    }
    // The same record with a count that fits reads.
    EXPECT_EQ(CauseOfReading(Concat({{1, 0, 0, 0, 16, 0}, Repeat(0, 64)}), readVersionedRecord),
              ArchiveException::none);
}

// Goes through a real file, large enough that reading has to refill its buffer between values.
TEST(Archive, FileRoundTrip) {
    TempFolder folder;
    std::wstring path = (folder / "session.ses").wstring();
    const int count = 40000; // more than one read-ahead chunk
    {
        Archive archive(path, Archive::store);
        ArchiveHelper out(archive);
        EXPECT_TRUE(out.IsStoring());
        EXPECT_EQ(out.GetFilePath(), path);
        out.WriteHeader(L"Quorvane", 4088, 3);
        out.WriteCount(count);
        for (int i = 0; i < count; ++i)
            out.WriteInt(i * 7);
        out.WriteString(L"end");
        out.Close();
        // After Close the archive must refuse further writes instead of dropping them silently.
        EXPECT_THROW(out.WriteInt(1), ArchiveException);
    }
    // The header takes 4 + 16 + 4 = 24 bytes, the count 2 because 40000 fits a word, and the final
    // string 4 + 6 = 10, which makes 160036 in total.
    EXPECT_EQ(std::filesystem::file_size((folder / "session.ses")), 24u + 2 + 4u * count + 10);

    Archive archive(path, Archive::load);
    ArchiveHelper in(archive);
    EXPECT_EQ(in.GetFilePath(), path);
    // Bytes left covers the whole file and not just the part already buffered, which is what lets
    // ReadCount judge a count against it.
    EXPECT_EQ(archive.GetBytesLeft(), 24u + 2 + 4u * count + 10);
    EXPECT_EQ(in.ReadHeader(), L"Quorvane");
    EXPECT_EQ(in.GetTypeTag(), 3);
    // 40000 elements of 4 bytes need 160000, and 160010 bytes are left at this point.
    ASSERT_EQ(in.ReadCount(4), static_cast<uint64_t>(count));
    for (int i = 0; i < count; ++i) {
        int32_t v;
        in.ReadInt(v);
        ASSERT_EQ(v, i * 7);
    }
    std::wstring end;
    in.ReadString(end);
    EXPECT_EQ(end, L"end");
    EXPECT_EQ(archive.GetBytesLeft(), 0u);
    EXPECT_THROW(archive.ReadByte(), ArchiveException);
    in.Close();
}

// The inner scope ends without Close, so the destructor has to write the buffered bytes before the
// file is opened again.
TEST(Archive, DestructorFlushesAnUnclosedFile) {
    TempFolder folder;
    std::wstring path = (folder / "a.bin").wstring();
    {
        Archive archive(path, Archive::store);
        archive.WriteUInt32(0xA1B2C3D4);
    }
    Archive in(path, Archive::load);
    EXPECT_EQ(in.ReadUInt32(), 0xA1B2C3D4u);
}

TEST(Archive, TruncatedFileAndMissingFile) {
    TempFolder folder;
    {
        std::ofstream f((folder / "short.ses"), std::ios::binary);
        // The size is given explicitly because the data contains a null byte. The prefix announces
        // 5 units, or 10 bytes, and only 2 follow.
        f.write("\xFF\xFE\xFF\x05\x41\x00", 6);
    }
    std::wstring path = (folder / "short.ses").wstring();
    Archive archive(path, Archive::load);
    try {
        archive.ReadString();
        FAIL();
    } catch (const ArchiveException &e) {
        EXPECT_EQ(e.GetCause(), ArchiveException::endOfFile);
        // The message includes the path, so a user can tell which file is damaged.
        EXPECT_EQ(e.GetErrorMessage(), L"Unexpected end of file while reading " + path + L".");
    }

    // Failing to open is a FileException, kept apart from the ArchiveException raised for bad
    // contents. A missing parent folder is not created when storing.
    EXPECT_THROW(Archive((folder / "missing.ses").wstring(), Archive::load), FileException);
    EXPECT_THROW(Archive((folder / "no/such/folder.ses").wstring(), Archive::store), FileException);
}

} // namespace
