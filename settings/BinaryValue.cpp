/*
 * Keeps a block of bytes with its length, either copied in or taken over from the caller. A null
 * source or a count below one empties it.
 */
#include "settings/BinaryValue.h"

#include <cstring>

void BinaryValue::Assign(const void *bytes, int count) {
    if (!bytes || count <= 0) {
        Clear();
        return;
    }
    // The copy is complete before the old buffer is let go, so the source may lie inside the
    // current value.
    std::shared_ptr<unsigned char[]> copy(new unsigned char[static_cast<size_t>(count)]);
    std::memcpy(copy.get(), bytes, static_cast<size_t>(count));
    data_ = std::move(copy);
    count_ = count;
}

void BinaryValue::Assign(const std::vector<unsigned char> &bytes) {
    Assign(bytes.data(), static_cast<int>(bytes.size()));
}

void BinaryValue::Attach(std::unique_ptr<unsigned char[]> buffer, int count) {
    if (!buffer || count <= 0) {
        Clear();
        return;
    }
    // Ownership moves here without copying the bytes.
    data_ = std::shared_ptr<unsigned char[]>(std::move(buffer));
    count_ = count;
}

void BinaryValue::Clear() {
    data_.reset();
    count_ = 0;
}

std::vector<unsigned char> BinaryValue::ToVector() const {
    return count_ ? std::vector<unsigned char>(data_.get(), data_.get() + count_)
                  : std::vector<unsigned char>();
}

bool BinaryValue::operator==(const BinaryValue &other) const {
    // Equal counts keep memcmp within both buffers; two empty values match without it.
    return count_ == other.count_ &&
           (count_ == 0 || std::memcmp(data_.get(), other.data_.get(), count_) == 0);
}
