#pragma once
// A binary settings value: a byte buffer shared between copies, with its count.
#include <cstddef>
#include <memory>
#include <vector>

class BinaryValue {
public:
    BinaryValue() = default;
    BinaryValue(const void *bytes, int count) { Assign(bytes, count); }

    // Replaces the value by a copy of count bytes (a negative count or null bytes give an empty value).
    void Assign(const void *bytes, int count);
    void Assign(const std::vector<unsigned char> &bytes);
    // Takes over a buffer of count bytes.
    void Attach(std::unique_ptr<unsigned char[]> buffer, int count);
    void Clear();

    const unsigned char *GetData() const { return data_.get(); }
    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    std::vector<unsigned char> ToVector() const;

    // Same bytes.
    bool operator==(const BinaryValue &other) const;
    bool operator!=(const BinaryValue &other) const { return !(*this == other); }

private:
    std::shared_ptr<unsigned char[]> data_;
    int count_ = 0;
};
