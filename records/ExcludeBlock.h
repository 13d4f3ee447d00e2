#pragma once
// One cut block of the recording: the stretch from start to end (document positions) that playback
// and saving skip, joined by a cross-fade of splice position units.
//
// The join's sample buffers (ExcludeBlockSamples) belong to the audio layer above this one, which
// makes them on demand. The block owns them through a deleter that the audio layer supplies, so
// this layer never needs their definition; a copied block starts without them and has them made
// again when it is played.
#include <cstdint>
#include <memory>

class ExcludeBlockSamples;

class ExcludeBlock {
public:
    using SamplesDeleter = void (*)(ExcludeBlockSamples *);
    using SamplesPtr = std::unique_ptr<ExcludeBlockSamples, SamplesDeleter>;

    ExcludeBlock() = default;
    ExcludeBlock(int64_t start, int64_t end, int32_t splice) : start(start), end(end), splice(splice) {}
    ExcludeBlock(const ExcludeBlock &other)
        : start(other.start), end(other.end), splice(other.splice), total(other.total) {}
    ExcludeBlock &operator=(const ExcludeBlock &other);
    ExcludeBlock(ExcludeBlock &&) noexcept = default;
    ExcludeBlock &operator=(ExcludeBlock &&) noexcept = default;
    ~ExcludeBlock() = default;

    int64_t start = 0;
    int64_t end = 0;
    // The cross-fade length in position units.
    int32_t splice = 0;
    // Length taken out of the timeline by this cut and every earlier one: the sum of
    // end - start + splice over the blocks up to this one.
    int64_t total = 0;

    ExcludeBlockSamples *GetSamples() const { return samples_.get(); }
    void SetSamples(SamplesPtr samples) { samples_ = std::move(samples); }
    // Drops the join buffers, so that they are built again (after the audio around the block changed).
    void ReleaseSamples() { samples_.reset(); }

private:
    SamplesPtr samples_{nullptr, nullptr};
};
