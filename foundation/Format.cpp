/*
 * Formats printf-style text from typed arguments instead of C varargs. FormatCore walks the
 * format, parses each directive into a Directive, takes the arguments in order and appends what
 * Convert makes of them. Convert checks the argument's kind against the conversion, leaves the
 * digits of numbers to snprintf through a rebuilt directive, and pads text and characters itself.
 * A narrow format goes through FormatNarrowArgs, which copies the literal bytes, hands the core
 * one directive at a time and narrows each result.
 */
#include "foundation/Format.h"

#include "foundation/CodePage.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

// One parsed directive. A negative width or precision means that none was given.
struct Directive {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    enum class Len { None, Short, Long, LongLong, Size } len = Len::None;
    bool forceWide = false, forceNarrow = false;
    char conv = 0;
};

constexpr std::wstring_view kBad = L"<?>";

// Builds a C printf directive from the parsed flags, for one number of a known type.
std::string NumberDirective(const Directive &s, const char *length, char conv) {
    std::string d = "%";
    if (s.left)
        d += '-';
    if (s.plus)
        d += '+';
    if (s.space)
        d += ' ';
    if (s.alt)
        d += '#';
    if (s.zero)
        d += '0';
    if (s.width >= 0)
        d += std::to_string(s.width);
    // A precision of 0 must be passed on, since "%.0f" and "%f" print differently.
    if (s.precision >= 0)
        d += "." + std::to_string(s.precision);
    d += length;
    d += conv;
    return d;
}

// The directive must match T exactly, because snprintf cannot check it; the callers pair "ll" with
// long long types and no length with double.
template <class T> std::string PrintNumber(const std::string &directive, T value) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, directive.c_str(), value);
    if (n < 0)
        return {};
    // n leaves out the terminating zero, so a result of exactly 128 characters does not fit and
    // needs the larger buffer.
    if (static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
    return std::string(big.data(), static_cast<size_t>(n));
}

// Copies byte by byte, which suits the digits and signs of numbers; text arguments go through
// codepage instead.
std::wstring Widen(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// The width is a minimum, so longer text is not cut. Filling is done with spaces even when the
// zero flag is set.
std::wstring Pad(std::wstring text, const Directive &s) {
    if (s.width > 0 && text.size() < static_cast<size_t>(s.width)) {
        size_t fill = static_cast<size_t>(s.width) - text.size();
        if (s.left)
            text.append(fill, L' ');
        else
            text.insert(0, fill, L' ');
    }
    return text;
}

// Formats one directive. wideFormat tells which text kind plain "%s" and "%c" mean.
std::wstring Convert(const Directive &s, const FormatArg *arg, bool wideFormat) {
    // A missing argument gives nothing at all, not even the padding.
    if (!arg)
        return {};
    using K = FormatArg::Kind;
    switch (s.conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        bool isSigned = s.conv == 'd' || s.conv == 'i';
        int64_t sv;
        uint64_t uv;
        // The argument keeps its number in a union, so its kind decides which accessor may be
        // read. Both sv and uv are then set, as the conversion may want either sign.
        switch (arg->kind()) {
        case K::Signed:
        case K::WideChar:
        case K::NarrowChar:
            sv = arg->AsSigned();
            uv = static_cast<uint64_t>(sv);
            break;
        case K::Unsigned:
        case K::Pointer:
            uv = arg->AsUnsigned();
            sv = static_cast<int64_t>(uv);
            break;
        // Text and floating-point arguments are refused here rather than reinterpreted.
        default:
            return Pad(std::wstring(kBad), s);
        }
        // The length modifier narrows the value as the C runtime would read it off the stack.
        switch (s.len) {
        // "%hd" with 70000 keeps the low 16 bits and prints 4464.
        case Directive::Len::Short:
            sv = static_cast<int16_t>(sv);
            uv = static_cast<uint16_t>(uv);
            break;
        case Directive::Len::None:
        case Directive::Len::Long: // long is 32 bits on the platform these formats come from
            // Without this step "%u" with -1 would print a 64-bit number; narrowed, it prints
            // 4294967295.
            sv = static_cast<int32_t>(sv);
            uv = static_cast<uint32_t>(uv);
            break;
        // LongLong and Size keep all 64 bits.
        default:
            break;
        }
        // After the narrowing the value is held in 64 bits whatever the modifier was, so "ll" is
        // right for each case.
        if (isSigned)
            return Widen(PrintNumber(NumberDirective(s, "ll", s.conv), static_cast<long long>(sv)));
        return Widen(PrintNumber(NumberDirective(s, "ll", s.conv), static_cast<unsigned long long>(uv)));
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        double v;
        // Integers are accepted and converted, so "%.1f" with 3 prints 3.0.
        switch (arg->kind()) {
        case K::Real:
            v = arg->AsReal();
            break;
        case K::Signed:
            v = static_cast<double>(arg->AsSigned());
            break;
        case K::Unsigned:
            v = static_cast<double>(arg->AsUnsigned());
            break;
        default:
            return Pad(std::wstring(kBad), s);
        }
        return Widen(PrintNumber(NumberDirective(s, "", s.conv), v));
    }
    case 'c':
    case 'C': {
        wchar_t ch;
        switch (arg->kind()) {
        case K::WideChar:
        case K::Signed:
        case K::Unsigned: {
            // In a wide format "%c" means a wide character and "%C" a narrow one; in a narrow
            // format it is the reverse. An h modifier beats an l or w, as it is tested first.
            bool narrow = s.forceNarrow || (!s.forceWide && ((s.conv == 'c') != wideFormat));
            auto v = arg->kind() == K::Unsigned ? arg->AsUnsigned() : static_cast<uint64_t>(arg->AsSigned());
            // A narrow code keeps its low byte and is read as Windows-1252: 0x80 gives U+20AC.
            ch = narrow ? codepage::AnsiToWide(static_cast<unsigned char>(v)) : static_cast<wchar_t>(v);
            break;
        }
        case K::NarrowChar:
            ch = codepage::AnsiToWide(static_cast<unsigned char>(arg->AsSigned()));
            break;
        default:
            return Pad(std::wstring(kBad), s);
        }
        return Pad(std::wstring(1, ch), s);
    }
    case 's':
    case 'S': {
        std::wstring text;
        // The type of the argument decides how the text is read, so "%s", "%S", "%hs" and "%ls"
        // give the same result for the same argument.
        switch (arg->kind()) {
        case K::Wide:
            text = arg->AsWide();
            break;
        case K::Narrow:
            text = codepage::FromAnsi(arg->AsNarrow());
            break;
        case K::WideChar:
        case K::NarrowChar:
            text = std::wstring(1, static_cast<wchar_t>(arg->AsSigned()));
            break;
        default:
            return Pad(std::wstring(kBad), s);
        }
        // Precision cuts before the width pads: "%5.2s" with "abc" gives three spaces and "ab".
        if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision))
            text.resize(static_cast<size_t>(s.precision));
        return Pad(std::move(text), s);
    }
    case 'p': {
        if (arg->kind() != K::Pointer && arg->kind() != K::Unsigned)
            return Pad(std::wstring(kBad), s);
        // Pointers print as 16 uppercase hexadecimal digits whatever precision was asked for, so
        // 0x1F gives 000000000000001F; width and flags still apply.
        Directive p = s;
        p.precision = 16;
        return Widen(
            PrintNumber(NumberDirective(p, "ll", 'X'), static_cast<unsigned long long>(arg->AsUnsigned())));
    }
    // An unknown conversion writes nothing, yet FormatCore has already taken an argument for it.
    default:
        return {};
    }
}

// Parses wide and narrow formats with the same code; wideFormat is passed on to Convert for the
// meaning of "%c".
template <class Char>
std::wstring FormatCore(std::basic_string_view<Char> f, std::initializer_list<FormatArg> args,
                        bool wideFormat) {
    std::wstring out;
    const FormatArg *next = args.begin();
    // Arguments are used strictly left to right, and nullptr marks that they have run out.
    auto take = [&]() -> const FormatArg * { return next != args.end() ? next++ : nullptr; };
    // An argument that is not an integer is used up all the same but leaves the target unchanged.
    auto takeInt = [&](int &target) {
        if (const FormatArg *a = take()) {
            if (a->kind() == FormatArg::Kind::Signed)
                target = static_cast<int>(a->AsSigned());
            else if (a->kind() == FormatArg::Kind::Unsigned)
                target = static_cast<int>(a->AsUnsigned());
        }
    };
    size_t i = 0, n = f.size();
    // Reading past the end gives 0, which matches no flag, digit or modifier, so the look-ahead
    // below needs no bounds checks.
    auto at = [&](size_t k) -> wchar_t {
        return k < n ? static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(f[k])) : 0;
    };
    while (i < n) {
        wchar_t c = at(i);
        if (c != L'%') {
            if constexpr (sizeof(Char) == 1)
                out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(f[i])));
            else
                out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (at(i) == L'%') {
            out.push_back(L'%');
            ++i;
            continue;
        }
        Directive s;
        for (;; ++i) {
            wchar_t fl = at(i);
            if (fl == L'-')
                s.left = true;
            else if (fl == L'+')
                s.plus = true;
            else if (fl == L' ')
                s.space = true;
            else if (fl == L'#')
                s.alt = true;
            else if (fl == L'0')
                s.zero = true;
            else
                break;
        }
        if (at(i) == L'*') {
            takeInt(s.width);
            // A negative width argument means left alignment: -8 acts like "-8" written in the
            // format.
            if (s.width < 0) {
                s.left = true;
                s.width = -s.width;
            }
            ++i;
        } else {
            while (at(i) >= L'0' && at(i) <= L'9') {
                // The first digit replaces the -1 that stands for no width: "12" goes -1, 1, 12.
                s.width = (s.width < 0 ? 0 : s.width * 10) + (at(i) - L'0');
                ++i;
            }
        }
        if (at(i) == L'.') {
            ++i;
            // A dot without digits means precision 0. A negative "*" argument leaves the precision
            // negative, which counts as not given.
            s.precision = 0;
            if (at(i) == L'*') {
                takeInt(s.precision);
                ++i;
            } else {
                while (at(i) >= L'0' && at(i) <= L'9') {
                    s.precision = s.precision * 10 + (at(i) - L'0');
                    ++i;
                }
            }
        }
        // Length modifiers, Windows ones included (I64, I32, I, w).
        for (bool more = true; more;) {
            switch (at(i)) {
            case L'h':
                s.len = Directive::Len::Short;
                s.forceNarrow = true;
                ++i;
                break;
            case L'l':
                // A second l turns Long into LongLong, so "%lld" keeps 64 bits while "%ld" is
                // narrowed to 32.
                s.len = s.len == Directive::Len::Long ? Directive::Len::LongLong : Directive::Len::Long;
                s.forceWide = true;
                ++i;
                break;
            case L'w':
                s.forceWide = true;
                ++i;
                break;
            case L'L':
            case L'q':
            case L'j':
                s.len = Directive::Len::LongLong;
                ++i;
                break;
            case L'z':
            case L't':
                s.len = Directive::Len::Size;
                ++i;
                break;
            case L'I':
                if (at(i + 1) == L'6' && at(i + 2) == L'4') {
                    s.len = Directive::Len::LongLong;
                    i += 3;
                } else if (at(i + 1) == L'3' && at(i + 2) == L'2') {
                    s.len = Directive::Len::None;
                    i += 3;
                } else {
                    s.len = Directive::Len::Size;
                    ++i;
                }
                break;
            default:
                more = false;
            }
        }
        wchar_t conv = at(i);
        // A format that ends inside a directive drops that directive and keeps the text before it.
        if (conv == 0)
            break;
        ++i;
        // A conversion character outside ASCII becomes 0, which Convert answers with empty text.
        s.conv = static_cast<char>(conv < 128 ? conv : 0);
        if (s.len == Directive::Len::Short && s.conv != 's' && s.conv != 'S' && s.conv != 'c' &&
            s.conv != 'C')
            s.forceNarrow = false;
        if (s.len == Directive::Len::LongLong && s.conv != 's' && s.conv != 'S')
            s.forceWide = false;
        // Any "*" arguments were taken during parsing, so take() now yields the value: "%*d" with
        // 5 and 42 gives 42 after three spaces.
        out += Convert(s, take(), wideFormat);
    }
    return out;
}

} // namespace

std::wstring FormatWideArgs(std::wstring_view format, std::initializer_list<FormatArg> args) {
    return FormatCore<wchar_t>(format, args, true);
}

// Works directive by directive because the encoding of the output depends on the argument: narrow
// text must get its own bytes back, the rest becomes UTF-8.
std::string FormatNarrowArgs(std::string_view format, std::initializer_list<FormatArg> args) {
    const FormatArg *next = args.begin();
    std::string out;
    size_t i = 0;
    // Literal bytes are copied as they are; each directive is formatted on its own.
    while (i < format.size()) {
        size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, pct - i));
        size_t j = pct + 1;
        if (j < format.size() && format[j] == '%') {
            out.push_back('%');
            i = j + 1;
            continue;
        }
        // Scan to the conversion character, counting '*' arguments.
        int stars = 0;
        // This set has to cover each flag, digit and modifier that FormatCore accepts; otherwise
        // the piece would be cut before its conversion character.
        while (j < format.size() &&
               std::string_view("-+ #0123456789.*hlwLqjztI").find(format[j]) != std::string_view::npos) {
            if (format[j] == '*')
                ++stars;
            ++j;
        }
        if (j >= format.size())
            break;
        std::string_view directive = format.substr(pct, j - pct + 1);
        std::vector<FormatArg> used;
        // A directive uses one argument for each "*" and one for the value. The copies hold views
        // of the caller's text, which lives until the call ends.
        for (int k = 0; k <= stars && next != args.end(); ++k)
            used.push_back(*next++);
        std::wstring piece;
        // An initializer list cannot be built from a vector, so each count is spelled out. Three
        // arguments cover width, precision and value.
        switch (used.size()) {
        case 0:
            piece = FormatCore<char>(directive, {}, false);
            break;
        case 1:
            piece = FormatCore<char>(directive, {used[0]}, false);
            break;
        case 2:
            piece = FormatCore<char>(directive, {used[0], used[1]}, false);
            break;
        default:
            piece = FormatCore<char>(directive, {used[0], used[1], used[2]}, false);
            break;
        }
        // The core widened narrow arguments from the ANSI code page, which maps every byte and back,
        // so narrow text keeps its bytes; everything else leaves as UTF-8.
        char conv = format[j];
        bool narrowText =
            (conv == 's' || conv == 'S') && !used.empty() && used.back().kind() == FormatArg::Kind::Narrow;
        // Byte 0xE9 was widened to U+00E9 and returns as 0xE9; ToUtf8 would make it C3 A9.
        out.append(narrowText ? codepage::ToAnsi(piece) : codepage::ToUtf8(piece));
        i = j + 1;
    }
    return out;
}
