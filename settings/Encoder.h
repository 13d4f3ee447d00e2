#pragma once
// One external encoder program: where it is, the arguments it gets (with the placeholders %IN, %OUT,
// %A, %T, %L, %G and %N that the external encoder writer fills in) and the extension of what it writes.
#include <string>

class Encoder {
public:
    Encoder() = default;
    Encoder(std::wstring filePath, std::wstring commandString, std::wstring extension)
        : FilePath(std::move(filePath)), CommandString(std::move(commandString)),
          Extension(std::move(extension)) {}

    // Exact, case-sensitive comparison of the three texts.
    bool operator==(const Encoder &other) const = default;

    // The command line names its input and the program is a file we can read.
    bool IsUsable() const;
    // "%IN", matched with case.
    static bool HasInputPlaceholder(const std::wstring &commandString);
    // A regular file that can be opened for reading.
    static bool IsReadableFile(const std::wstring &path);

    // Full path of the program; in the built-in table only its file name.
    std::wstring FilePath;
    std::wstring CommandString;
    // Without the dot.
    std::wstring Extension;
};
