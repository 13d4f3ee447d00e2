/*
 * Builds the join buffers of cut blocks and carries their 16-bit values through a session archive.
 * SerializeWithSamples handles the block array first, because each block's splice then tells how
 * many values belong to it. Loading gives a block new buffers, while storing takes the values from
 * the buffers it holds.
 */
#include "audio/ExcludeBlockSamples.h"

#include "audio/WaveFormat.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "records/ExcludeBlockArray.h"
#include "records/SessionFlags.h"

#include <algorithm>
#include <vector>

ExcludeBlockSamples::ExcludeBlockSamples(const WaveFormat &format, int n) {
    for (SampleBuffer &buffer : buffers_) {
        buffer.SetFormat(format, 0);
        // Negative counts become 0 before the cast, which would otherwise turn them into huge
        // unsigned sizes.
        buffer.Reserve(0, uint64_t(std::max(n, 0)) * uint64_t(std::max(format.bytesPerSample, 0)), true);
    }
}

ExcludeBlock::SamplesPtr MakeExcludeBlockSamples(const WaveFormat &format, int n) {
    return ExcludeBlock::SamplesPtr(new ExcludeBlockSamples(format, n),
                                    [](ExcludeBlockSamples *samples) { delete samples; });
}

void SerializeWithSamples(ExcludeBlockArray &blocks, ArchiveHelper &ar, const WaveFormat &format) {
    blocks.Serialize(ar);
    if (ar.GetFlags() & SessionFlagAlbumRecord)
        return;
    for (ExcludeBlock &block : blocks) {
        // A splice of 4410 gives 2205 values per mode, so two modes of 2-byte values take 8820
        // bytes.
        const int n = std::max(block.splice, 0) / 2;
        // A damaged file may claim a splice of gigabytes: the bytes must be there before anything is
        // sized by it.
        if (!ar.IsStoring() && uint64_t(n) * 2 * 2 > ar.GetArchive().GetBytesLeft())
            throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
        std::vector<int16_t> values(size_t(n), 0);
        if (!ar.IsStoring()) {
            block.SetSamples(MakeExcludeBlockSamples(format, n));
            // The values are dropped, but reading them moves the archive on to the next block's.
            for (int mode = 0; mode < 2; ++mode)
                if (ar.Read(values.data(), values.size() * 2) != values.size() * 2)
                    throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
            continue;
        }
        for (int mode = 0; mode < 2; ++mode) {
            // Zeroing for each mode lets a block without buffers still write its full count, which
            // the loader expects.
            std::fill(values.begin(), values.end(), int16_t(0));
            if (const ExcludeBlockSamples *samples = block.GetSamples())
                samples->GetBuffer(mode).GetSamples16(values.data(), 0, n);
            for (int16_t value : values)
                ar.WriteWord(static_cast<uint16_t>(value));
        }
    }
}
