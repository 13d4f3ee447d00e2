#pragma once
// The cut blocks of a recording in start order. Blocks never overlap (a cut that touches others is
// merged with them before it is added), and each block's total is the length taken out by it and
// every block before it, so a position on the spliced timeline maps back to the file in one walk.
#include "records/ExcludeBlock.h"

#include <cstdint>
#include <vector>

class ArchiveHelper;

class ExcludeBlockArray : public std::vector<ExcludeBlock> {
public:
    using std::vector<ExcludeBlock>::vector;

    int GetCount() const { return static_cast<int>(size()); }
    // An index outside the array raises InvalidArgException.
    ExcludeBlock &GetAt(int index);
    const ExcludeBlock &GetAt(int index) const;

    // The file position of a position on the spliced timeline.
    int64_t SplicedToFilePosition(int64_t position) const;
    // Totals again from the first block on, after blocks were added or removed.
    void RecomputeTotals();

    // Deletes every block with its join buffers.
    void FreeAll() { clear(); }
    // Deletes block index with its join buffers.
    void RemoveWithSamples(int index);

    // The element form: the count, then each block (positions as 32 bits); read blocks have no joins.
    void Serialize(ArchiveHelper &ar);
};

// One block's archive form: start, end, splice, total, and a zero that readers drop.
void SerializeExcludeBlock(ExcludeBlock &block, ArchiveHelper &ar);
