// The session store on a small scanned recording: what it keeps as read goes out again unchanged, a
// refused session leaves the store and its document as they were, and the recording a session names
// is looked for in its order.
#include "document/SessionStore.h"
#include "FilterTestSupport.h"
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "records/SessionFlags.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;
using document_test::Wide;

namespace {

// Views whose scale steps a session takes.
class ScaleViews : public filter_test::CancellingViews {
public:
    int GetVerticalScale() const override { return 5; }
    int GetHorizontalScale() const override { return 9; }
};

void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The archive form of a string, to find it inside a session.
std::vector<uint8_t> ArchivedString(const std::wstring &text) {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteString(text);
    archive.Flush();
    return archive.GetBuffer();
}

// A session without its header (the recording's path and the flag word).
std::vector<uint8_t> Body(const std::vector<uint8_t> &bytes, const std::wstring &recording) {
    const size_t header = ArchivedString(recording).size() + 4;
    return std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(std::min(header, bytes.size())), bytes.end());
}

// Two doubles as a session holds them.
std::vector<uint8_t> Doubles(double first, double second) {
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), &first, 8);
    std::memcpy(bytes.data() + 8, &second, 8);
    return bytes;
}

// The 1024 bytes of a table of 256 floats, as section 9 holds them.
std::vector<uint8_t> TableBytes(const float *table) {
    std::vector<uint8_t> bytes(1024);
    std::memcpy(bytes.data(), table, bytes.size());
    return bytes;
}

// The session as builds before the layout mark wrote it: the overview array of section 6 without the
// entry past the recording's blocks (a session without it as it is).
std::vector<uint8_t> WithoutLayoutMark(std::vector<uint8_t> bytes, size_t overviewEntries) {
    const std::vector<uint8_t> mark = {0x7F, 0x80, 0x7F, 0x80};
    const auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
    if (at == bytes.end())
        return bytes;
    // The count (a 16-bit count here) in front of the entries.
    const size_t count = size_t(at - bytes.begin()) - 4 * overviewEntries - 2;
    EXPECT_EQ(bytes[count] + 256 * bytes[count + 1], overviewEntries + 1);
    bytes[count] = uint8_t(overviewEntries & 0xFF);
    bytes[count + 1] = uint8_t(overviewEntries >> 8);
    bytes.erase(at, at + 4);
    return bytes;
}

class SessionStoreTest : public filter_test::DocumentFixture {
protected:
    SessionStoreTest() : DocumentFixture("sessionstore") {}

    void SetUp() override {
        DocumentFixture::SetUp();
        doc->SetViews(&scaleViews);
        OpenSamples(filter_test::MakeRecording({{1, false}, {2, true}, {1, false}}, {}), true);
        Track t;
        t.title = L"Only";
        t.start = Position(0.5);
        t.end = Position(3.5);
        doc->GetTrackList().Tracks().Truncate(1);
        doc->GetTrackList().Tracks().Add(t);
        doc->GetFilterState().Applied().graphicProfileName = L"Bright";
        doc->SetModifiedFlag(true);
        session = dir / "side.ses";
    }

    // Where section 9's table starts: after the applied graphic filter's name.
    static size_t GraphicTableAt(const std::vector<uint8_t> &bytes) {
        const std::vector<uint8_t> name = ArchivedString(L"Bright");
        const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
        EXPECT_NE(at, bytes.end());
        const size_t table = size_t(at - bytes.begin()) + name.size();
        EXPECT_LE(table + 1024 + 4, bytes.size());
        return std::min(table, bytes.size() - 1024 - 4);
    }

    ScaleViews scaleViews;
    fs::path session;
};

// A session read by a document without views is written again byte for byte: the scale steps it
// cannot show are kept as read.
TEST_F(SessionStoreTest, WhatIsKeptAsReadIsWrittenAgainUnchanged) {
    std::vector<uint8_t> bytes = doc->GetSessionStore().WriteBytes();
    const size_t table = GraphicTableAt(bytes);
    // The current record after it is the reading document's own: none here.
    std::fill_n(bytes.begin() + std::ptrdiff_t(table + 1024), 4, 0);

    // A document that only read the records has no recording of its own to name in the header.
    CPellar3Doc reader(settings);
    std::wstring input;
    ASSERT_TRUE(reader.GetSessionStore().ReadRecords(bytes, L"side.ses", input));
    EXPECT_EQ(input, doc->GetRecording().sourcePath);
    EXPECT_EQ(Body(reader.GetSessionStore().WriteBytes(), L""), Body(bytes, input));
}

// Section 8 keeps the two values Channel Balance starts from: the sum of |left| + |right| and the sum
// of |right| - |left| over the side. A session in that layout gives its estimate back.
TEST_F(SessionStoreTest, ChannelSumsAreKeptAsSumAndDifference) {
    const auto pair = Doubles;
    // Left 1e8, right 3e8.
    doc->GetLevels().SetChannelSums(4e8, 2e8);
    std::vector<uint8_t> bytes = doc->GetSessionStore().WriteBytes();
    const std::vector<uint8_t> written = pair(4e8, 2e8);
    const auto at = std::search(bytes.begin(), bytes.end(), written.begin(), written.end());
    ASSERT_NE(at, bytes.end()) << "the sum and the difference are not in the session";

    // A side whose right channel is the quieter one: left 3e8, right 1e8.
    const std::vector<uint8_t> quieterRight = pair(4e8, -2e8);
    std::copy(quieterRight.begin(), quieterRight.end(), at);
    CPellar3Doc reader(settings);
    std::wstring input;
    ASSERT_TRUE(reader.GetSessionStore().ReadRecords(bytes, L"side.ses", input));
    EXPECT_EQ(reader.GetLevels().GetLevelSum(), 4e8);
    EXPECT_EQ(reader.GetLevels().GetLevelDifference(), -2e8);
    double factor = 0, estimate = 0;
    ASSERT_TRUE(reader.GetLevels().GetBalanceEstimate(factor, estimate));
    // The right channel is to rise by 20 log10(3) dB: "Right +9.5 dB".
    EXPECT_NEAR(factor, std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(estimate, 20 * std::log10(3.0), 1e-9);
    EXPECT_TRUE(prompter.texts.empty());
}

// Section 9 holds the table of the filter settings' curve as the recording uses it; a session read
// before leaves nothing of its table behind once the document is cleared.
TEST_F(SessionStoreTest, SectionNineHoldsTheTableOfTheFilterSettingsCurve) {
    settings.filter.Profile.GetPoints().assign(
        {{0, 0, 0}, {40, 0, 0}, {120, 0, 6}, {200, 0, -3}, {255, 0, 0}});
    settings.filter.Profile.UpdateTable();
    const std::vector<uint8_t> shaped = TableBytes(settings.filter.Profile.GetTable());
    ASSERT_NE(shaped, std::vector<uint8_t>(1024, 0));
    std::vector<uint8_t> bytes = doc->GetSessionStore().WriteBytes();
    size_t table = GraphicTableAt(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(table),
                                   bytes.begin() + std::ptrdiff_t(table + 1024)),
              shaped);

    // Another session's table, read by a document whose filter settings hold the flat curve.
    for (size_t i = 0; i < 1024; i += 7)
        bytes[table + i] = uint8_t(i * 13 + 1);
    settings.filter.Profile.Reset();
    CPellar3Doc reader(settings);
    std::wstring input;
    ASSERT_TRUE(reader.GetSessionStore().ReadRecords(bytes, L"side.ses", input));
    reader.DeleteContents();
    // The name tells where the table starts.
    reader.GetFilterState().Applied().graphicProfileName = L"Bright";
    const std::vector<uint8_t> written = reader.GetSessionStore().WriteBytes();
    table = GraphicTableAt(written);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + std::ptrdiff_t(table),
                                   written.begin() + std::ptrdiff_t(table + 1024)),
              std::vector<uint8_t>(1024, 0));
}

// Builds before the layout mark kept the left and the right channel's sums in section 8; files in the
// format's own layout keep the sum and the difference, with or without the mark. Each is read as
// written: all give the balance estimate of the side, whichever channel is the louder one.
TEST_F(SessionStoreTest, EveryLayoutOfTheChannelSumsGivesTheSidesBalance) {
    std::vector<int16_t> samples = filter_test::MakeRecording({{1, false}, {2, true}, {1, false}}, {});
    for (const bool leftLouder : {true, false}) {
        SCOPED_TRACE(leftLouder ? "left louder" : "right louder");
        if (!leftLouder)
            for (size_t i = 0; i + 1 < samples.size(); i += 2)
                std::swap(samples[i], samples[i + 1]);
        OpenSamples(samples, true);
        const double sum = doc->GetLevels().GetLevelSum();
        const double difference = doc->GetLevels().GetLevelDifference();
        ASSERT_EQ(difference < 0, leftLouder);
        double factor = 0, estimate = 0;
        ASSERT_TRUE(doc->GetLevels().GetBalanceEstimate(factor, estimate));
        const std::vector<uint8_t> written = doc->GetSessionStore().WriteBytes();
        const size_t overview = doc->GetRecording().quick.size();
        std::vector<uint8_t> channels = WithoutLayoutMark(written, overview);
        const std::vector<uint8_t> asWritten = Doubles(sum, difference);
        const auto at = std::search(channels.begin(), channels.end(), asWritten.begin(), asWritten.end());
        ASSERT_NE(at, channels.end());
        const std::vector<uint8_t> sums = Doubles((sum - difference) / 2, (sum + difference) / 2);
        std::copy(sums.begin(), sums.end(), at);
        const struct {
            const char *name;
            std::vector<uint8_t> bytes;
        } layouts[] = {
            {"sum and difference, marked", written},
            {"sum and difference, unmarked", WithoutLayoutMark(written, overview)},
            {"the channels' sums of earlier builds", channels},
        };
        for (const auto &layout : layouts) {
            SCOPED_TRACE(layout.name);
            CPellar3Doc reader(settings);
            std::wstring input;
            prompter.texts.clear();
            ASSERT_TRUE(reader.GetSessionStore().ReadRecords(layout.bytes, L"side.ses", input));
            double readFactor = 0, readEstimate = 0;
            EXPECT_TRUE(reader.GetLevels().GetBalanceEstimate(readFactor, readEstimate));
            EXPECT_NEAR(readEstimate, estimate, 1e-9);
            EXPECT_TRUE(prompter.texts.empty());
            EXPECT_EQ(reader.GetRecording().quick.size(), overview);
        }
    }
}

// A damaged or newer session is refused before anything changes: the store keeps its path and the
// values it writes, the document its title, records and filter settings.
TEST_F(SessionStoreTest, ARefusedSessionChangesNothing) {
    SessionStore &store = doc->GetSessionStore();
    settings.filter.RumbleEnabled = true;
    ASSERT_TRUE(store.WriteFile(Wide(session)));
    const std::vector<uint8_t> good = test_support::ReadBytes(session);
    const std::wstring title = doc->GetTitle();
    const int records = doc->GetRecords().Clicks().GetCount();

    std::vector<uint8_t> newer = good;
    std::vector<std::vector<uint8_t>> refused = {
        std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 3)),
        std::vector<uint8_t>(good.begin(), good.end() - 1)};
    // The header's flag word follows the stored recording path.
    const std::vector<uint8_t> path = ArchivedString(doc->GetRecording().sourcePath);
    ASSERT_TRUE(std::equal(path.begin(), path.end(), good.begin()));
    newer[path.size() + 1] = 0x70;
    refused.push_back(newer);

    const fs::path damaged = dir / "damaged.ses";
    for (const std::vector<uint8_t> &bytes : refused) {
        WriteBytes(damaged, bytes);
        prompter.texts.clear();
        EXPECT_FALSE(store.Open(Wide(damaged)));
        std::wstring text;
        EXPECT_FALSE(store.ReadProperties(Wide(damaged), text));
        ASSERT_EQ(prompter.texts.size(), 2u);
        EXPECT_TRUE(prompter.texts[0].find(L"damaged") != std::wstring::npos ||
                    prompter.texts[0].find(L"newer version") != std::wstring::npos)
            << test_support::Narrow(prompter.texts[0]);
        EXPECT_EQ(store.GetPath(), Wide(session));
        EXPECT_EQ(doc->GetTitle(), title);
        EXPECT_EQ(doc->GetRecords().Clicks().GetCount(), records);
        EXPECT_TRUE(settings.filter.RumbleEnabled);
        EXPECT_EQ(store.WriteBytes(), good);
    }
}

// The recording is looked for beside the session first, then under the session's own name, then where
// it was; nowhere, and nobody to ask, the session cannot be opened.
TEST_F(SessionStoreTest, TheRecordingIsLookedForInOrder) {
    fs::create_directories(dir / "was");
    fs::create_directories(dir / "now");
    const fs::path stored = dir / "was" / "take.wav";
    const fs::path beside = dir / "now" / "take.wav";
    const fs::path renamed = dir / "now" / "album.wav";
    const fs::path sessionPath = dir / "now" / "album.ses";
    struct Case {
        std::vector<fs::path> present;
        fs::path found;
    } cases[] = {
        {{stored, beside, renamed}, beside}, {{stored, renamed}, renamed}, {{stored}, stored}, {{}, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.found.string());
        for (const fs::path &p : {stored, beside, renamed})
            fs::remove(p);
        for (const fs::path &p : c.present)
            fs::copy_file(dir / "side.wav", p);
        std::wstring path = Wide(stored);
        EXPECT_EQ(doc->GetSessionStore().LocateWaveFile(path, Wide(sessionPath)), !c.found.empty());
        EXPECT_EQ(path, Wide(c.found.empty() ? stored : c.found));
    }
}

} // namespace
