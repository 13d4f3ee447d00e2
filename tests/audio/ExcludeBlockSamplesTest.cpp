#include "audio/ExcludeBlockSamples.h"
#include "audio/WaveFormat.h"
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "records/ExcludeBlockArray.h"
#include "records/SessionFlags.h"

#include <gtest/gtest.h>

namespace {

struct WithSamples {
    ExcludeBlockArray &blocks;
    const WaveFormat &format;
    void Serialize(ArchiveHelper &ar) { SerializeWithSamples(blocks, ar, format); }
};

std::vector<uint8_t> Store(ExcludeBlockArray &blocks, const WaveFormat &format, int flags) {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(L"test", flags, 0);
    WithSamples{blocks, format}.Serialize(ar);
    return archive.GetBuffer();
}

uint64_t Load(ExcludeBlockArray &blocks, const WaveFormat &format, std::vector<uint8_t> bytes) {
    Archive archive(std::move(bytes), L"test");
    ArchiveHelper ar(archive);
    ar.ReadHeader();
    WithSamples{blocks, format}.Serialize(ar);
    return archive.GetBytesLeft();
}

} // namespace

TEST(ExcludeBlockSamples, SessionFormCarriesOrSkipsTheJoins) {
    const WaveFormat format(44100, 16, 2, 1);
    ExcludeBlockArray blocks;
    blocks.emplace_back(100000, 150000, 880);
    blocks.emplace_back(300000, 310000, 4408);
    blocks.RecomputeTotals();
    blocks[0].SetSamples(MakeExcludeBlockSamples(format, 440));
    SampleBuffer &join = blocks[0].GetSamples()->GetBuffer(1);
    join.Resize(440);
    for (int i = 0; i < 440; ++i)
        join.SetSample(i, i - 200);

    // Without the album record flag: the element form, then splice / 2 original and corrected
    // values per block (zeros for a block whose joins were never built).
    const int older = SessionFlagsCurrent & ~SessionFlagAlbumRecord;
    const std::vector<uint8_t> withJoins = Store(blocks, format, older);
    const std::vector<uint8_t> without = Store(blocks, format, SessionFlagsCurrent);
    EXPECT_EQ(withJoins.size() - without.size(), size_t(2 * (440 + 2204) * 2));
    for (const auto &bytes : {withJoins, without}) {
        ExcludeBlockArray read;
        EXPECT_EQ(Load(read, format, bytes), 0u);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].total, blocks[1].total);
        // Joins are made again from the audio: fresh buffers when they were stored, none otherwise.
        EXPECT_EQ(read[0].GetSamples() != nullptr, bytes.size() == withJoins.size());
    }
    // A store cut short inside the joins is refused.
    std::vector<uint8_t> cut(withJoins.begin(), withJoins.end() - 100);
    ExcludeBlockArray read;
    EXPECT_THROW(Load(read, format, cut), ArchiveException);
}
