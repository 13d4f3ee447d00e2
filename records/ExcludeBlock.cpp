#include "records/ExcludeBlock.h"

ExcludeBlock &ExcludeBlock::operator=(const ExcludeBlock &other) {
    if (this != &other) {
        start = other.start;
        end = other.end;
        splice = other.splice;
        total = other.total;
        // The join was built for the old range.
        samples_.reset();
    }
    return *this;
}
