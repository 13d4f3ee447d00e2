#pragma once
// Reads "tips.txt" one tip at a time, remembering its place between runs in the registry section
// "Tip" ("FilePos", and "TimeStamp", the file's creation time, so that a new file starts again from
// its beginning). Lines beginning with a blank, a tab, a line end or ";" are skipped.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class Registry;
}

class TipsReader {
public:
    TipsReader(std::shared_ptr<platform::Registry> registry, const std::filesystem::path &file);
    // Writes the read position back.
    ~TipsReader();
    TipsReader(const TipsReader &) = delete;
    TipsReader &operator=(const TipsReader &) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // The next tip with its line end; empty when the file holds no tip at all (reading then stops
    // after going round the file once) or could not be read (error set).
    std::wstring NextTip();
    // True once the file turned out to hold no tip.
    bool IsEmpty() const { return empty_; }
    // The message shown when the file could not be positioned or read, or empty.
    const std::wstring &GetError() const { return error_; }

    // The file's creation time in the 24-character calendar form ("Wed Jun 30 21:49:08 1993").
    static std::wstring CreationStamp(const std::filesystem::path &file);

private:
    std::shared_ptr<platform::Registry> registry_;
    FILE *file_ = nullptr;
    bool empty_ = false;
    std::wstring error_;
};
