#pragma once
// printf-style formatting with the Windows meaning of the directives, checked against the argument types
// at run time. In a wide format "%s" takes wide text and "%S" narrow text; in a narrow format the other
// way round; "%hs" is always narrow and "%ls"/"%ws" always wide. Narrow text met in a wide format is read
// as the ANSI code page; wide text in a narrow format is written as UTF-8.
//
// An argument that does not suit its directive is written as "<?>", a missing one as nothing, so a wrong
// call shows up in the text instead of reading stray memory.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Wide, Narrow, WideChar, NarrowChar, Pointer };

    FormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
    FormatArg(char c) : kind_(Kind::NarrowChar), i_(static_cast<unsigned char>(c)) {}
    FormatArg(wchar_t c) : kind_(Kind::WideChar), i_(static_cast<int64_t>(c)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                            !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t>,
                                        int> = 0>
    FormatArg(T v) : kind_(Kind::Signed), i_(static_cast<int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                            !std::is_same_v<T, bool> && !std::is_same_v<T, wchar_t>,
                                        int> = 0>
    FormatArg(T v) : kind_(Kind::Unsigned), u_(static_cast<uint64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(float v) : kind_(Kind::Real), d_(v) {}
    FormatArg(const wchar_t *s)
        : kind_(Kind::Wide), w_(s ? std::wstring_view(s) : std::wstring_view(L"(null)")) {}
    FormatArg(const std::wstring &s) : kind_(Kind::Wide), w_(s) {}
    FormatArg(std::wstring_view s) : kind_(Kind::Wide), w_(s) {}
    FormatArg(const char *s)
        : kind_(Kind::Narrow), n_(s ? std::string_view(s) : std::string_view("(null)")) {}
    FormatArg(const std::string &s) : kind_(Kind::Narrow), n_(s) {}
    FormatArg(std::string_view s) : kind_(Kind::Narrow), n_(s) {}
    FormatArg(const void *p) : kind_(Kind::Pointer), u_(reinterpret_cast<uintptr_t>(p)) {}

    Kind kind() const { return kind_; }
    int64_t AsSigned() const { return i_; }
    uint64_t AsUnsigned() const { return u_; }
    double AsReal() const { return d_; }
    std::wstring_view AsWide() const { return w_; }
    std::string_view AsNarrow() const { return n_; }

private:
    Kind kind_;
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
    };
    std::wstring_view w_;
    std::string_view n_;
};

std::wstring FormatWideArgs(std::wstring_view format, std::initializer_list<FormatArg> args);
std::string FormatNarrowArgs(std::string_view format, std::initializer_list<FormatArg> args);

// Format(L"Failed to open %s. %s", path, error)
template <class... A> std::wstring Format(std::wstring_view format, const A &...args) {
    return FormatWideArgs(format, {FormatArg(args)...});
}

template <class... A> std::string FormatNarrow(std::string_view format, const A &...args) {
    return FormatNarrowArgs(format, {FormatArg(args)...});
}

// The form of a word or phrase that agrees with a count: one for exactly 1, many for any other count
// ("1 record lies", "2 records lie", "0 records lie").
inline std::wstring_view ForCount(int64_t count, std::wstring_view one, std::wstring_view many) {
    return count == 1 ? one : many;
}
