/*
 * Builds the message texts of the exception classes. Each class words its message in
 * GetErrorMessage; what() narrows that text to UTF-8 and GetExceptionText trims it for
 * ErrorObject.
 */
#include "foundation/Exceptions.h"

#include "foundation/CodePage.h"
#include "foundation/Format.h"

#include <cstring>

// The text is stored in the object so that the returned pointer outlives the call; another what()
// on the same object rebuilds it. Building it can throw, which would end the program in a noexcept
// function, hence the fixed literal.
const char *Exception::what() const noexcept {
    try {
        what_ = codepage::ToUtf8(GetErrorMessage());
    } catch (...) {
        return "exception";
    }
    return what_.c_str();
}

std::wstring ArchiveException::GetErrorMessage() const {
    // This initial text serves a cause value outside the enumeration.
    const wchar_t *what = L"An unknown error occurred while accessing %s.";
    switch (cause_) {
    case none:
        what = L"No error occurred while accessing %s.";
        break;
    case genericException:
        what = L"An unknown error occurred while accessing %s.";
        break;
    case readOnly:
        what = L"Tried to write to %s while it was open for reading.";
        break;
    case endOfFile:
        what = L"Unexpected end of file while reading %s.";
        break;
    case writeOnly:
        what = L"Tried to read from %s while it was open for writing.";
        break;
    case badIndex:
        what = L"%s has a bad format.";
        break;
    case badClass:
        what = L"%s contains an unexpected object.";
        break;
    case badSchema:
        what = L"%s contains an incorrect schema.";
        break;
    }
    return Format(what, file_.empty() ? std::wstring(L"an unnamed file") : file_);
}

std::wstring FileException::GetErrorMessage() const {
    // An error number of 0 means that no system reason is known, so strerror is not asked.
    std::wstring reason = errno_ ? codepage::FromUtf8(std::strerror(errno_)) : std::wstring(L"Unknown error");
    if (file_.empty())
        return reason + L".";
    // Gives, for example, "song.wav: No such file or directory."
    return Format(L"%s: %s.", file_, reason);
}

std::wstring InvalidArgException::GetErrorMessage() const {
    return L"Invalid argument.";
}

std::wstring MemoryException::GetErrorMessage() const {
    return L"Out of memory.";
}

std::wstring GetExceptionText(const Exception &e) {
    std::wstring text = e.GetErrorMessage();
    // Only the text up to its first zero character is the message.
    if (auto z = text.find(L'\0'); z != std::wstring::npos)
        text.resize(z);
    return text;
}
