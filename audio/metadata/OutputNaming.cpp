#include "audio/metadata/OutputNaming.h"

#include "audio/codecs/AudioFileType.h"
#include "audio/metadata/AlbumInfo.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringHelpers.h"
#include "records/Track.h"

#include <array>
#include <cwctype>
#include <string_view>

namespace {

constexpr size_t MaxComponentBytes = 255;
// Room for what the writers append to a file's name while they work: "~~~" for an output that replaces
// its input, then ".part-xxxxxxxx" or ".tmp.wav" of an external encoder, or ".wav" and ".rsmp" of a
// resampled track.
constexpr size_t WriterSuffixBytes = 3 + 14 + 8;

// Stands in for a field without a value (track number 0) until the separators around it are dropped;
// a private-use character, which no cleaned value keeps.
constexpr wchar_t EmptyField = L'\uE000';

bool IsFieldSeparator(wchar_t ch) {
    return ch == L' ' || ch == L'-' || ch == L'.' || ch == L'_';
}

// Removes each empty field with the separators that only it needed: at the start or end of its folder
// level, the field and the separators between it and the level's edge ("# - TITLE", "INPUTcor#");
// between two fields, the field and one of the two separator runs ("ALBUM - # - TITLE", "DISC# - TITLE").
void DropEmptyFields(std::wstring &name) {
    size_t at;
    while ((at = name.find(EmptyField)) != std::wstring::npos) {
        size_t levelStart = name.find_last_of(L"\\/", at);
        levelStart = levelStart == std::wstring::npos ? 0 : levelStart + 1;
        size_t before = at;
        while (before > levelStart && IsFieldSeparator(name[before - 1]))
            --before;
        size_t after = at + 1;
        while (after < name.size() && IsFieldSeparator(name[after]))
            ++after;
        const bool endsLevel = after == name.size() || name[after] == L'\\' || name[after] == L'/';
        if (before == levelStart)
            name.erase(levelStart, after - levelStart);
        else if (endsLevel)
            name.erase(before, after - before);
        else if (before < at)
            name.erase(at, after - at);
        else
            name.erase(at, 1);
    }
}

struct NamingWord {
    const wchar_t *lower;
    const wchar_t *upper;
    const wchar_t *capital;
    const wchar_t *token;
};

// The order matters: a word is left alone when its token is already in the rule.
constexpr std::array<NamingWord, 7> NamingWords{{
    {L"album", L"ALBUM", L"Album", L"%album"},
    {L"format", L"FORMAT", L"Format", L"%format"},
    {L"genre", L"GENRE", L"Genre", L"%genre"},
    {L"title", L"TITLE", L"Title", L"%title"},
    {L"artist", L"ARTIST", L"Artist", L"%artist"},
    {L"input", L"INPUT", L"Input", L"%input"},
    {L"disc", L"DISC", L"Disc", L"%disc"},
}};

enum class Token { Album, Genre, Title, Artist, Input, Number, Disc, FormatName, Count };

struct TokenText {
    Token token;
    std::wstring_view text;
};

constexpr std::array<TokenText, 8> Tokens{{
    {Token::Album, L"%album"},
    {Token::Genre, L"%genre"},
    {Token::Title, L"%title"},
    {Token::Artist, L"%artist"},
    {Token::Input, L"%input"},
    {Token::Number, L"#"},
    {Token::Disc, L"%disc"},
    {Token::FormatName, L"%format"},
}};

void ReplaceWord(std::wstring &text, std::wstring_view word, std::wstring_view token) {
    size_t pos = 0;
    while ((pos = text.find(word, pos)) != std::wstring::npos) {
        text.replace(pos, word.size(), token);
        pos += token.size();
    }
}

size_t Utf8Length(wchar_t ch) {
    const auto c = static_cast<uint32_t>(ch);
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000 || c > 0x10FFFF)
        return 3; // beyond Unicode: written as U+FFFD
    return 4;
}

// Cuts the text so that its UTF-8 form holds at most maxBytes bytes, at a character boundary.
void LimitUtf8Bytes(std::wstring &text, size_t maxBytes) {
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        bytes += Utf8Length(text[i]);
        if (bytes > maxBytes) {
            text.resize(i);
            return;
        }
    }
}

bool IsControl(wchar_t ch) {
    const auto c = static_cast<uint32_t>(ch);
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool IsForbidden(wchar_t ch) {
    return IsControl(ch) || ch == EmptyField ||
           std::wstring_view(L"<>:\"/\\|*?").find(ch) != std::wstring_view::npos;
}

std::wstring ValueOr(const std::wstring &text, const wchar_t *fallback) {
    std::wstring value = CleanFileNameText(text, L'-');
    return value.empty() ? std::wstring(fallback) : value;
}

std::wstring TokenValue(Token token, const AlbumInfo &album, int trackNumber, const Track &track,
                        int fileType, const std::wstring &inputName) {
    switch (token) {
    case Token::Album:
        return ValueOr(album.albumTitle, L"Unknown Album");
    case Token::Genre:
        return ValueOr(album.genre, L"Unknown Genre");
    case Token::Title:
        return ValueOr(track.title, L"Unknown Title");
    case Token::Artist:
        return ValueOr(track.artist, L"Unknown Artist");
    case Token::Input:
        // A source file's name, but it may come from anywhere the caller took it.
        return CleanFileNameText(inputName, L'-');
    case Token::Number:
        return trackNumber != 0 ? Format(L"%02d", trackNumber) : std::wstring(1, EmptyField);
    case Token::Disc: {
        int disc = StringToInt(album.discNumber);
        if (disc == 0)
            disc = 1;
        return Format(album.discCount <= 10 ? L"%d" : L"%02d", disc);
    }
    case Token::FormatName:
        return GetAudioFormatName(fileType);
    case Token::Count:
        break;
    }
    return std::wstring();
}

} // namespace

const std::vector<std::wstring> &NamingTemplates() {
    static const std::vector<std::wstring> rules{
        L"INPUTcor#",
        L"ALBUM#",
        L"# - TITLE",
        L"TITLE",
        L"ALBUM\\# - TITLE",
        L"ALBUM\\TITLE",
        L"FORMAT\\# - TITLE",
        L"FORMAT\\#. TITLE",
        L"FORMAT\\DISC#. TITLE",
        L"FORMAT\\DISC# - TITLE",
        L"FORMAT\\TITLE",
        L"FORMAT\\CDDISC\\# - TITLE",
        L"FORMAT\\CDDISC\\#. TITLE",
        L"FORMAT\\CDDISC\\TITLE",
    };
    return rules;
}

std::wstring MakeNamingPattern(const std::wstring &rule, bool convert) {
    std::wstring text = rule;
    if (!convert)
        return text;
    for (const NamingWord &word : NamingWords) {
        if (text.find(word.token) != std::wstring::npos)
            continue;
        ReplaceWord(text, word.lower, word.token);
        ReplaceWord(text, word.upper, word.token);
        ReplaceWord(text, word.capital, word.token);
    }
    return text;
}

std::wstring ExpandNamingPattern(const std::wstring &pattern, const AlbumInfo &album, int trackNumber,
                                 const Track &track, int fileType, const std::wstring &inputName) {
    // One pass over the pattern only: a value that happens to hold "#" or "%title" is inserted as it
    // is and never expanded again.
    std::array<bool, static_cast<size_t>(Token::Count)> used{};
    std::wstring result;
    const std::wstring_view source(pattern);
    size_t pos = 0;
    while (pos < source.size()) {
        const TokenText *found = nullptr;
        for (const TokenText &t : Tokens)
            if (source.substr(pos, t.text.size()) == t.text) {
                found = &t;
                break;
            }
        if (!found) {
            result += source[pos++];
            continue;
        }
        bool &seen = used[static_cast<size_t>(found->token)];
        if (seen) {
            result += found->text;
        } else {
            seen = true;
            result += TokenValue(found->token, album, trackNumber, track, fileType, inputName);
        }
        pos += found->text.size();
    }
    DropEmptyFields(result);
    return result;
}

std::wstring CleanFileNameText(const std::wstring &text, wchar_t replacement) {
    std::wstring value = text;
    TrimLeft(value);
    TrimRight(value);
    for (wchar_t &ch : value)
        if (IsForbidden(ch))
            ch = replacement;
    // A leading dot would hide the file; a value of dots only keeps its length in replacements, so it
    // can never name "." or "..".
    const size_t firstOther = value.find_first_not_of(L'.');
    if (firstOther == std::wstring::npos) {
        value.assign(value.size(), replacement);
    } else if (firstOther > 0) {
        value.erase(0, firstOther);
        TrimLeft(value);
    }
    LimitUtf8Bytes(value, MaxComponentBytes);
    return value;
}

std::wstring BuildOutputPath(const std::wstring &folder, const std::wstring &name,
                             const std::wstring &dotExtension) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != L'\\' && name[i] != L'/') {
            part += IsControl(name[i]) ? L'-' : name[i];
            continue;
        }
        if (part == L"..")
            part = L"--";
        if (!part.empty() && part != L".")
            parts.push_back(part);
        part.clear();
    }
    if (parts.empty())
        parts.emplace_back();
    std::wstring path = folder;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::wstring component = parts[i];
        if (i + 1 == parts.size()) {
            size_t extBytes = 0;
            for (wchar_t ch : dotExtension)
                extBytes += Utf8Length(ch);
            const size_t room = MaxComponentBytes - WriterSuffixBytes;
            LimitUtf8Bytes(component, extBytes < room ? room - extBytes : 0);
            component += dotExtension;
        } else {
            LimitUtf8Bytes(component, MaxComponentBytes);
        }
        AppendPathPart(path, component);
    }
    return path;
}
