/*
 * Lays the tag out in one growing buffer that items and footer share. Everything goes through
 * Append, which moves the length on, while AddItem also counts the item. The footer records the
 * length and count reached so far, so it has to be added once, after the last item.
 */
#include "audio/codecs/ApeTagBuilder.h"

#include <algorithm>
#include <cstring>

namespace {

// The footer's flags: the tag has a footer (this one) and no header.
constexpr uint32_t FooterFlags = 0x40000000;
constexpr uint32_t TagVersion = 2000;
constexpr int64_t FooterBytes = 32;

} // namespace

void ApeTagBuilder::Append(const void *data, int64_t bytes) {
    if (capacity_ < length_ + bytes) {
        // Enough for the new bytes, since length_ never exceeds capacity_: 20 bytes on top of 990
        // in 1000 give 2000.
        const int64_t capacity = capacity_ + std::max(bytes, growthStep_);
        auto grown = std::make_unique<uint8_t[]>(size_t(capacity));
        if (length_)
            std::memcpy(grown.get(), buffer_.get(), size_t(length_));
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    if (bytes)
        std::memcpy(buffer_.get() + length_, data, size_t(bytes));
    length_ += bytes;
}

void ApeTagBuilder::AppendLe32(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    Append(bytes, 4);
}

void ApeTagBuilder::AddItem(const std::string &key, const std::string &value) {
    AppendLe32(static_cast<uint32_t>(value.size()));
    AppendLe32(0);
    Append(key.data(), int64_t(key.size()));
    const uint8_t zero = 0;
    Append(&zero, 1);
    Append(value.data(), int64_t(value.size()));
    ++itemCount_;
}

void ApeTagBuilder::AddFooter() {
    // Taken before the footer's own bytes move length_ on.
    const int64_t items = length_;
    Append("APETAGEX", 8);
    AppendLe32(TagVersion);
    AppendLe32(static_cast<uint32_t>(items + FooterBytes));
    AppendLe32(static_cast<uint32_t>(itemCount_));
    AppendLe32(FooterFlags);
    AppendLe32(0);
    AppendLe32(0);
}
