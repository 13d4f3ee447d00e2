#include "records/ClickArray.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"

#include <algorithm>

Click &ClickArray::GetAt(int index) {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return clicks_[static_cast<size_t>(index)];
}

const Click &ClickArray::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return clicks_[static_cast<size_t>(index)];
}

void ClickArray::Reserve(size_t needed) {
    if (needed > clicks_.capacity() && growBy_ > 0)
        clicks_.reserve(std::max(needed, clicks_.size() + static_cast<size_t>(growBy_)));
}

int ClickArray::Add(const Click &click) {
    Reserve(clicks_.size() + 1);
    clicks_.push_back(click);
    return GetCount() - 1;
}

void ClickArray::InsertAt(int index, const Click &click, int count) {
    if (index < 0 || index > GetCount() || count < 0)
        throw InvalidArgException();
    Reserve(clicks_.size() + static_cast<size_t>(count));
    clicks_.insert(clicks_.begin() + index, static_cast<size_t>(count), click);
}

void ClickArray::RemoveAt(int index, int count) {
    if (index < 0 || count < 0 || count > GetCount() - index)
        throw InvalidArgException();
    clicks_.erase(clicks_.begin() + index, clicks_.begin() + index + count);
}

void ClickArray::SetSize(int count) {
    if (count < 0)
        throw InvalidArgException();
    Reserve(static_cast<size_t>(count));
    clicks_.resize(static_cast<size_t>(count));
}

int ClickArray::FindPosition(int64_t key) const {
    const int count = GetCount();
    // Without records proper the search has nothing to look at: index 1 is where the first one would
    // go (past the end of an array that holds the head only).
    if (count <= 2)
        return std::min(count, 1);
    auto at = [this](int i) { return clicks_[static_cast<size_t>(i)].position; };

    int lo = 1;
    int hi = count - 2;
    int result = -1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (at(mid) < key)
            lo = mid;
        else if (at(mid) > key)
            hi = mid;
        else {
            result = mid;
            break;
        }
    }
    if (result < 0) {
        if (at(hi) < key)
            result = hi + 1;
        else if (at(lo) < key)
            result = hi;
        else
            result = lo;
    }
    // The tail is no record of the list: only a record proper is moved back to the first of its
    // position.
    if (result <= count - 2)
        while (result > 1 && at(result - 1) == at(result))
            --result;
    return result;
}

int ClickArray::CountCorrections() const {
    int n = 0;
    for (int i = 1; i < GetCount() - 1; ++i)
        if (clicks_[static_cast<size_t>(i)].IsCorrection())
            ++n;
    return n;
}

bool ClickArray::HasCorrections() const {
    for (int i = 1; i < GetCount() - 1; ++i)
        if (clicks_[static_cast<size_t>(i)].IsCorrection())
            return true;
    return false;
}

void ClickArray::Serialize(ArchiveHelper &ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(clicks_.size());
        for (Click &click : clicks_)
            click.Serialize(ar);
        return;
    }
    // Every record holds at least its position, width and type.
    const uint64_t count = ar.ReadCount(12);
    if (count > static_cast<uint64_t>(INT32_MAX))
        throw ArchiveException(ArchiveException::badIndex, ar.GetFilePath());
    // Every record starts as a default record; the array keeps its contents when the read fails.
    std::vector<Click> read(static_cast<size_t>(count));
    for (Click &click : read)
        click.Serialize(ar);
    clicks_ = std::move(read);
}
