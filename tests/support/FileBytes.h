#pragma once
// Whole files read and written at once, as bytes or as text.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

// Empty when the file cannot be read.
inline Bytes ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Always a fresh file rather than a truncated one: a file that the code under test still maps must
// not shrink under it, and some file systems flush a truncated file on close.
inline bool WriteBytes(const std::filesystem::path &path, const void *data, size_t size) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

inline bool WriteBytes(const std::filesystem::path &path, const Bytes &bytes) {
    return WriteBytes(path, bytes.data(), bytes.size());
}

inline bool WriteText(const std::filesystem::path &path, const std::string &text) {
    return WriteBytes(path, text.data(), text.size());
}

} // namespace test_support
