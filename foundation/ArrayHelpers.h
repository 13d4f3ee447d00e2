#pragma once
// Owned plain arrays for the filters, profiles, transforms, converters, codecs and tags. The Parts'
// helpers keep their names but hand out std::unique_ptr<T[]>, so nothing has to be freed by hand; the
// Delete helpers stay for callers that release an array early (and leave the holder empty).
//
// Counts are signed and 64-bit: a negative count, or one whose byte size does not fit, throws
// std::bad_alloc (the platform's out-of-memory failure) instead of wrapping round to a small block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace array_helpers {

// Elements left uninitialised, as the Parts' "New...Array" helpers leave them.
template <class T> std::unique_ptr<T[]> NewUninitialised(std::int64_t count) {
    if (count < 0 || static_cast<std::uint64_t>(count) > PTRDIFF_MAX / sizeof(T))
        throw std::bad_alloc();
    return std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(count));
}

template <class T> std::unique_ptr<T[]> NewFilled(std::int64_t count, T value) {
    auto array = NewUninitialised<T>(count);
    std::fill_n(array.get(), static_cast<std::size_t>(count), value);
    return array;
}

} // namespace array_helpers

inline std::unique_ptr<int[]> NewIntArray(std::int64_t count) {
    return array_helpers::NewUninitialised<int>(count);
}
inline std::unique_ptr<int[]> NewIntArrayFilled(std::int64_t count, int value) {
    return array_helpers::NewFilled<int>(count, value);
}
inline void DeleteIntArray(std::unique_ptr<int[]> &array) {
    array.reset();
}

inline std::unique_ptr<std::int16_t[]> NewShortArray(std::int64_t count) {
    return array_helpers::NewUninitialised<std::int16_t>(count);
}
inline void DeleteShortArray(std::unique_ptr<std::int16_t[]> &array) {
    array.reset();
}

inline std::unique_ptr<std::uint8_t[]> NewFilledByteArray(std::int64_t count, std::uint8_t value) {
    return array_helpers::NewFilled<std::uint8_t>(count, value);
}

inline std::unique_ptr<double[]> NewDoubleArray(std::int64_t count) {
    return array_helpers::NewUninitialised<double>(count);
}
inline std::unique_ptr<double[]> NewDoubleArrayFilled(std::int64_t count, double value) {
    return array_helpers::NewFilled<double>(count, value);
}
inline void DeleteDoubleArray(std::unique_ptr<double[]> &array) {
    array.reset();
}

inline std::unique_ptr<float[]> NewFloatArray(std::int64_t count) {
    return array_helpers::NewUninitialised<float>(count);
}
inline std::unique_ptr<float[]> NewFloatArrayFilled(std::int64_t count, float value) {
    return array_helpers::NewFilled<float>(count, value);
}
inline void DeleteFloatArray(std::unique_ptr<float[]> &array) {
    array.reset();
}
