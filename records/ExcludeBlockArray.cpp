/*
 * Maps positions on the spliced timeline back to the file, and edits and archives the cut blocks.
 * The mapping relies on start order and on the running totals, so RecomputeTotals must run after
 * blocks are added or removed and before the next mapping. Loading takes the totals as stored.
 */
#include "records/ExcludeBlockArray.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"

ExcludeBlock &ExcludeBlockArray::GetAt(int index) {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return (*this)[static_cast<size_t>(index)];
}

const ExcludeBlock &ExcludeBlockArray::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return (*this)[static_cast<size_t>(index)];
}

// A first cut from 1000 to 2000 with splice 100 has total 1100, so its limit is 2000 + 100 - 1100
// = 1000: position 999 stays 999, while 1000 maps to 2100.
int64_t ExcludeBlockArray::SplicedToFilePosition(int64_t position) const {
    int64_t earlier = 0;
    for (const ExcludeBlock &block : *this) {
        // Where straight audio resumes after this cut on the spliced timeline.
        if (position < block.end + block.splice - block.total)
            return position + earlier;
        earlier = block.total;
    }
    return position + earlier;
}

void ExcludeBlockArray::RecomputeTotals() {
    int64_t total = 0;
    for (ExcludeBlock &block : *this) {
        total += block.end - block.start + block.splice;
        block.total = total;
    }
}

void ExcludeBlockArray::RemoveWithSamples(int index) {
    // Called for its range check alone, so that erase gets no iterator outside the array.
    GetAt(index);
    erase(begin() + index);
}

void SerializeExcludeBlock(ExcludeBlock &block, ArchiveHelper &ar) {
    ar.SerializeInt64As32(block.start);
    ar.SerializeInt64As32(block.end);
    if (ar.IsStoring()) {
        ar.WriteInt(block.splice);
        ar.SerializeInt64As32(block.total);
        ar.WriteInt(int32_t(0));
    } else {
        ar.ReadInt(block.splice);
        ar.SerializeInt64As32(block.total);
        int32_t unused = 0;
        ar.ReadInt(unused);
        // A join held until now was built for the range just overwritten.
        block.ReleaseSamples();
    }
}

void ExcludeBlockArray::Serialize(ArchiveHelper &ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(size());
        for (ExcludeBlock &block : *this)
            SerializeExcludeBlock(block, ar);
        return;
    }
    // Each block takes 20 bytes; the array stays as it was when the read fails.
    const uint64_t count = ar.ReadCount(20);
    ExcludeBlockArray read;
    for (uint64_t i = 0; i < count; ++i)
        SerializeExcludeBlock(read.emplace_back(), ar);
    swap(read);
}
