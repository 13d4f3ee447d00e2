#include "foundation/Base64.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(Base64, EncodesRfc4648Vectors) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string want;
    } cases[] = {
        {Bytes(""), ""},
        {Bytes("f"), "Zg=="},
        {Bytes("fo"), "Zm8="},
        {Bytes("foo"), "Zm9v"},
        {Bytes("foob"), "Zm9vYg=="},
        {Bytes("fooba"), "Zm9vYmE="},
        {Bytes("foobar"), "Zm9vYmFy"},
        {{0xFB, 0xFF}, "+/8="},
        {{0x00, 0x00, 0x00}, "AAAA"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "/////w=="},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Base64Encode(c.bytes), c.want);
        EXPECT_EQ(Base64Decode(c.want), c.bytes) << c.want;
    }
    EXPECT_EQ(Base64Encode(nullptr, 0), "");
}

TEST(Base64, DecodingStopsAtTheFirstForeignCharacter) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> want;
    } cases[] = {
        {"QUJD", Bytes("ABC")},
        {"QU JD", Bytes("A")},        // a space ends the text: "QU" gives one byte
        {"Zm9vYg", Bytes("foob")},    // padding is not needed
        {"Zm9vY", Bytes("foo")},      // a single trailing character gives nothing
        {"Zm=9v", Bytes("f")},        // the first "=" ends the text
        {"Zm9v\nYmFy", Bytes("foo")}, // so does a line break
        {"Zm9vYmFy====garbage", Bytes("foobar")},
        {"-_8", {}}, // the URL-safe alphabet is not accepted
        {"", {}},
        {"!!!!", {}},
        {"Q", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.want) << c.text;
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::vector<std::uint8_t> all;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<std::uint8_t>(b));
        all.resize(all.size() - round); // lengths that leave 0, 2 and 1 trailing bytes
    }
    for (size_t n = 0; n <= all.size(); n += 97)
        EXPECT_EQ(Base64Decode(Base64Encode(all.data(), n)),
                  std::vector<std::uint8_t>(all.begin(), all.begin() + n));
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}
