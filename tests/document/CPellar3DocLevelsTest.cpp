#include "document/CPellar3Doc.h"

#include "DocumentTestSupport.h"
#include "FilterTestSupport.h"
#include "settings/ScanOptions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace fs = std::filesystem;
using namespace document_test;
using namespace filter_test;

namespace {

class DocumentLevelsTest : public DocumentFixture {
protected:
    DocumentLevelsTest() : DocumentFixture("doclevels") { options.ZoDidok.Sensitivity = 0; }
    // Opened and scanned (for the channel sums), with no corrections.
    void Open(const std::vector<int16_t> &samples) {
        OpenSamples(samples, false);
        ASSERT_TRUE(doc->ScanFile(options, false, nullptr));
    }
    // The originals times the document's gains, by the reader's rule for filling the working copy.
    std::vector<int> Reference() {
        const std::vector<int> originals = ReadAll(*doc, true);
        std::vector<int> expected(originals.size());
        for (size_t i = 0; i < originals.size(); ++i) {
            const float gain = i % 2 == 0 ? doc->GetReader().leftGain : doc->GetReader().rightGain;
            const float p = static_cast<float>(originals[i]) * gain;
            expected[i] = static_cast<int>(std::round(std::clamp(static_cast<double>(p), -32768.0, 32767.0)));
        }
        return expected;
    }
};

const std::vector<Stretch> kSide = {{0.5, false}, {2.0, true}, {0.5, false}};

// Whatever the order of amplifying (into clipping and back), normalising, balancing, undoing and
// cancelling, the working copy is the originals times the gains, sample for sample.
TEST_F(DocumentLevelsTest, WorkingCopyStaysTheOriginalsTimesTheGains) {
    Open(MakeRecording(kSide));
    std::mt19937 random(1234);
    int cancels = 0;
    for (int step = 0; step < 40; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 4)(random);
        const bool cancel = std::uniform_int_distribution<int>(0, 3)(random) == 0;
        const float left = doc->GetReader().leftGain, right = doc->GetReader().rightGain;
        CancellingProgress progress(cancel ? 2 : 0);
        int result = 0;
        switch (op) {
        case 0:
            result = doc->Amplify(std::uniform_real_distribution<double>(0.2, 4.0)(random), &progress);
            break;
        case 1:
            result = doc->NormaliseTo(std::uniform_real_distribution<double>(-12.0, 0.0)(random), &progress);
            break;
        case 2:
            result = doc->AdjustBalance(std::uniform_real_distribution<double>(0.7, 1.4)(random), false,
                                        &progress);
            break;
        case 3:
            result = doc->AdjustBalance(1.0, true, &progress);
            break;
        default:
            // A cancelled peak search leaves the peak unknown.
            result = doc->FindMaxSample(&progress) >= 0 ? 1 : 2;
            break;
        }
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " result " << result);
        if (result == 2) {
            ++cancels;
            EXPECT_EQ(doc->GetReader().leftGain, left);
            EXPECT_EQ(doc->GetReader().rightGain, right);
        }
        const std::vector<int> now = ReadAll(*doc), expected = Reference();
        const int64_t at = FirstDifference(now, expected);
        ASSERT_EQ(at, -1) << now[size_t(at)] << " instead of " << expected[size_t(at)] << " gains "
                          << doc->GetReader().leftGain << " " << doc->GetReader().rightGain;
    }
    EXPECT_GT(cancels, 3);
    ASSERT_EQ(doc->AdjustBalance(1.0, true, nullptr), 1);
    EXPECT_EQ(doc->GetReader().leftGain, 1.0f);
    EXPECT_EQ(doc->GetReader().rightGain, 1.0f);
    EXPECT_EQ(ReadAll(*doc), ReadAll(*doc, true));
}

TEST_F(DocumentLevelsTest, PeakIsCachedScaledByAmplifyAndUnknownAfterACancel) {
    Open(MakeRecording(kSide));
    CancellingProgress cancelled(2);
    EXPECT_EQ(doc->FindMaxSample(&cancelled), -1);
    const int peak = doc->FindMaxSample(nullptr);
    EXPECT_GT(peak, 5000);
    EXPECT_LT(peak, 8000);
    ASSERT_EQ(doc->Amplify(2.0, nullptr), 1);
    EXPECT_EQ(doc->GetPeakLevel(), peak * 2);
    // Normalising to -6 dBFS brings the loudest sample near 16423.
    ASSERT_EQ(doc->NormaliseTo(-6.0, nullptr), 1);
    doc->GetLevels().ForgetPeak();
    EXPECT_NEAR(doc->FindMaxSample(nullptr), 16423, 40);
}

// "Goto Max Sample": the cursor lands on the loudest sample, found or taken from the cache.
TEST_F(DocumentLevelsTest, FindingThePeakMovesTheCursorThere) {
    Open(MakeRecording(kSide));
    const int peak = doc->FindMaxSample(nullptr);
    const int64_t at = doc->GetLevels().GetPeakPosition();
    ASSERT_GT(at, doc->GetRecording().start);
    ASSERT_NE(doc->GetSelection().Current().get(), nullptr);
    EXPECT_EQ(doc->GetSelection().Current().get()->position, at);
    EXPECT_EQ(doc->GetSelection().GetCursorPosition(), doc->FileToSplicedPosition(at));
    doc->MoveCursor(doc->GetRecording().start + 4 * 4410);
    ASSERT_NE(doc->GetSelection().Current().get()->position, at);
    EXPECT_EQ(doc->FindMaxSample(nullptr), peak);
    EXPECT_EQ(doc->GetSelection().Current().get()->position, at);
}

// With hiss and rumble filters applied, "Goto Max Sample" and "Normalise..." read the filtered audio's
// own loudest sample, however many filter blocks and peak-search chunks lie before it.
TEST_F(DocumentLevelsTest, ThePeakAfterFiltersIsTheFilteredAudiosOwnLateInTheSide) {
    std::vector<int16_t> side = MakeRecording({{1.0, false}, {30.0, true}, {1.0, false}});
    // A loud note 27 s in, over four times the sound around it: 18 search chunks and hundreds of
    // filter blocks lie before it.
    const int64_t loudFrom = int64_t(27.0 * kRate), loudTo = int64_t(27.05 * kRate);
    for (int64_t i = 2 * loudFrom; i < 2 * loudTo; ++i)
        side[size_t(i)] = static_cast<int16_t>(std::clamp(side[size_t(i)] * 4, -32768, 32767));
    Open(side);
    settings.filter.HissEnabled = true;
    settings.filter.RumbleEnabled = true;
    ASSERT_EQ(doc->ApplyFilters(FilterRunner::FilterModeReplace), 1);
    ASSERT_TRUE(doc->GetFilterState().IsFiltered());

    // The loudest sample of the filtered working copy inside the tracks, read here sample by sample.
    const auto loudest = [&](int64_t &at) {
        const std::vector<int> work = ReadAll(*doc);
        int peak = -1;
        for (size_t i = 0; i < work.size(); ++i) {
            const int64_t p = doc->GetRecording().start + int64_t(i / 2) * 4;
            if (std::abs(work[i]) > peak && doc->GetLevels().IsPeakCandidate(p)) {
                peak = std::abs(work[i]);
                at = p;
            }
        }
        return peak;
    };
    int64_t at = 0;
    const int peak = loudest(at);
    ASSERT_GT(peak, 20000);
    ASSERT_LT(peak, 32000);
    EXPECT_GE(at, Position(27.0));
    EXPECT_LT(at, Position(27.06));

    // Goto Max Sample, with its progress display as the command shows it.
    CancellingProgress shown(0);
    EXPECT_EQ(doc->FindMaxSample(&shown), peak);
    EXPECT_EQ(doc->GetLevels().GetPeakPosition(), at);
    ASSERT_NE(doc->GetSelection().Current().get(), nullptr);
    EXPECT_EQ(doc->GetSelection().Current().get()->position, at);
    // The level that Normalise's dialog reads, searched afresh as after filtering.
    doc->GetLevels().ForgetPeak();
    EXPECT_EQ(doc->GetPeakLevel(), peak);

    // Normalised to -1 dBFS, the filters worked out again at the new gains: the loudest sample ends
    // there, within the rounding of the filters' second run.
    ASSERT_EQ(doc->NormaliseTo(-1.0, nullptr), 1);
    const int normalised = loudest(at);
    EXPECT_NEAR(normalised, std::pow(10.0, -1.0 / 20) * 32768, 120);
    doc->GetLevels().ForgetPeak();
    EXPECT_EQ(doc->GetPeakLevel(), normalised);
}

TEST_F(DocumentLevelsTest, BalanceIsCappedAt32000) {
    Open(MakeRecording(kSide));
    const int peak = doc->FindMaxSample(nullptr);
    // The loudest sample of the recording times the larger factor would reach 64000: both factors are
    // scaled so that it is 32000, which leaves the right channel (at 4/5 of the left) at 25600.
    ASSERT_EQ(doc->AdjustBalance(64000.0 / peak, false, nullptr), 1);
    const int balanced = doc->FindMaxSample(nullptr);
    EXPECT_GT(balanced, 25000);
    EXPECT_LE(balanced, 26500);
    double factor = 0, estimate = 0;
    ASSERT_TRUE(doc->GetLevels().GetBalanceEstimate(factor, estimate));
}

// Silence gives no level to normalise to and no balance to estimate: each is refused with a message
// and nothing changes.
TEST_F(DocumentLevelsTest, SilenceAndSilentChannelsAreRefused) {
    std::vector<int16_t> silence(2 * 44100, 0);
    Open(silence);
    EXPECT_EQ(doc->NormaliseTo(-1.0, nullptr), 0);
    EXPECT_EQ(doc->GetReader().leftGain, 1.0f);
    double factor = 0, estimate = 0;
    EXPECT_FALSE(doc->GetLevels().GetBalanceEstimate(factor, estimate));
    EXPECT_EQ(doc->AdjustBalance(0.0, false, nullptr), 0);
    EXPECT_EQ(doc->Amplify(0.0, nullptr), 0);
    EXPECT_EQ(prompter.texts.size(), 4u);

    // Only the right channel silent.
    doc->DeleteContents();
    std::vector<int16_t> leftOnly = MakeRecording(kSide);
    for (size_t i = 1; i < leftOnly.size(); i += 2)
        leftOnly[i] = 0;
    Open(leftOnly);
    prompter.texts.clear();
    EXPECT_FALSE(doc->GetLevels().GetBalanceEstimate(factor, estimate));
    EXPECT_EQ(prompter.texts.size(), 1u);
}

TEST_F(DocumentLevelsTest, UndoVolumeChangesAsksAndReturnsToTheOriginals) {
    Open(MakeRecording(kSide));
    ASSERT_EQ(doc->Amplify(3.0, nullptr), 1);
    ASSERT_EQ(doc->AdjustBalance(1.2, false, nullptr), 1);
    prompter.answers.push_back(IDNO);
    EXPECT_EQ(doc->OnUndoVolumeChanges(), 0);
    EXPECT_NE(doc->GetReader().leftGain, 1.0f);
    EXPECT_EQ(doc->OnUndoVolumeChanges(), 1);
    EXPECT_EQ(doc->GetReader().leftGain, 1.0f);
    EXPECT_EQ(ReadAll(*doc), ReadAll(*doc, true));
}

} // namespace
