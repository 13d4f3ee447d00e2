#pragma once
// The exception types of the layers that throw (archives, files, argument checks, user-visible aborts).
// Each gives its message text; ErrorObject::SetErrorFromException stores that text verbatim.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    // The message as the user sees it.
    virtual std::wstring GetErrorMessage() const = 0;
    // Narrow form for std::exception users (UTF-8).
    const char *what() const noexcept override;

private:
    mutable std::string what_;
};

class ArchiveException : public Exception {
public:
    enum Cause { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
    explicit ArchiveException(Cause cause, std::wstring fileName = {})
        : cause_(cause), file_(std::move(fileName)) {}
    Cause GetCause() const { return cause_; }
    const std::wstring &GetFileName() const { return file_; }
    std::wstring GetErrorMessage() const override;

private:
    Cause cause_;
    std::wstring file_;
};

class FileException : public Exception {
public:
    // errnoValue: the system error number (0 when none); fileName may be empty.
    FileException(int errnoValue, std::wstring fileName) : errno_(errnoValue), file_(std::move(fileName)) {}
    int GetErrno() const { return errno_; }
    const std::wstring &GetFileName() const { return file_; }
    std::wstring GetErrorMessage() const override;

private:
    int errno_;
    std::wstring file_;
};

class InvalidArgException : public Exception {
public:
    std::wstring GetErrorMessage() const override;
};

class MemoryException : public Exception {
public:
    std::wstring GetErrorMessage() const override;
};

// An abort that the user has already been told about, or whose text the thrower chooses.
class UserException : public Exception {
public:
    UserException() = default;
    explicit UserException(std::wstring message) : message_(std::move(message)) {}
    std::wstring GetErrorMessage() const override { return message_; }

private:
    std::wstring message_;
};

// The text of an exception, as ErrorObject takes it over.
std::wstring GetExceptionText(const Exception &e);
