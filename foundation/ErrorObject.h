#pragma once
// The error-and-warning holder of every file, codec, processing and web class. Operations return
// 1 for success and 0 for failure (2 for a user cancel in long loops) and leave the text here.
#include "foundation/Exceptions.h"
#include "foundation/Format.h"

#include <string>

class ErrorObject {
public:
    void ClearError() {
        error_.clear();
        warning_.clear();
        flag_ = 0;
    }

    // format is always a literal of the calling code; texts taken over from elsewhere go in as "%s"
    // arguments so that a '%' in them is never read as a directive. Returns 0.
    template <class... A> int SetError(std::wstring_view format, const A &...args) {
        error_ = Format(format, args...);
        flag_ = 1;
        return 0;
    }
    template <class... A> int SetWarning(std::wstring_view format, const A &...args) {
        warning_ = Format(format, args...);
        return 0;
    }
    int SetErrorFromException(const Exception &e) {
        error_ = GetExceptionText(e);
        flag_ = 1;
        return 0;
    }
    // Takes over another object's error (and its warning, when it has one); returns 0.
    int SetErrorFrom(const ErrorObject &inner) {
        error_ = inner.GetErrorText();
        flag_ = 1;
        if (!inner.warning_.empty())
            warning_ = inner.warning_;
        return 0;
    }

    std::wstring GetErrorText() const { return error_.empty() ? std::wstring(L"Unknown error.") : error_; }
    const std::wstring &GetErrorString() const { return error_; }
    const std::wstring &GetWarningText() const { return warning_; }
    int GetErrorFlag() const { return flag_; }

private:
    std::wstring error_;
    std::wstring warning_;
    int flag_ = 0;
};
