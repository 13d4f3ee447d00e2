#pragma once
// Paths and texts between the file system's UTF-8 and the program's wide text.
#include "foundation/CodePage.h"

#include <filesystem>
#include <string>

namespace test_support {

// A path (or a UTF-8 text) as the program's wide text.
inline std::wstring Wide(const std::filesystem::path &path) {
    return codepage::FromUtf8(path.string());
}

// Wide text as UTF-8, for messages and narrow paths.
inline std::string Narrow(const std::wstring &text) {
    return codepage::ToUtf8(text);
}

} // namespace test_support
