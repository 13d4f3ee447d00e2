#pragma once
// Builds an APEv2 tag in memory for the end of an APE file: the items, then the 32-byte footer.
#include <cstdint>
#include <memory>
#include <string>

class ApeTagBuilder {
public:
    // One item: value size, flags 0 (UTF-8 text), the key, a zero byte, the value.
    void AddItem(const std::string &key, const std::string &value);
    // The footer: "APETAGEX", version 2000, tag size (items + footer), item count, flags, 8 zero bytes.
    void AddFooter();

    const uint8_t *GetData() const { return buffer_.get(); }
    int64_t GetLength() const { return length_; }
    int GetItemCount() const { return itemCount_; }

private:
    void Append(const void *data, int64_t bytes);
    void AppendLe32(uint32_t value);

    // The buffer grows by at least this much, so that a tag of many small items is not copied per item.
    int64_t growthStep_ = 1000;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t capacity_ = 0;
    int64_t length_ = 0;
    int itemCount_ = 0;
};
