/*
 * Builds an argument vector from a template and a set of values, keeping no state between calls.
 * Build splits the raw template before any value is in it, adds the tag options on the way, and
 * passes each template argument through Substitute. Text values go through QuoteText on both
 * routes, so no double quote from them reaches the program.
 */
#include "audio/codecs/EncoderCommandLine.h"

#include "foundation/Format.h"

namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// The two arguments of one NAME="value" assignment.
void AppendTagOption(std::vector<std::wstring> &arguments, const std::wstring &assignment) {
    arguments.push_back(L"-T");
    size_t equals = assignment.find(L"=\"");
    // The length test makes the closing quote a different character from the opening one. The
    // outer pair is dropped and inner quotes are converted: TITLE="Say "Hi"" becomes TITLE=Say
    // 'Hi'.
    if (equals != std::wstring::npos && assignment.size() >= equals + 3 && assignment.back() == L'"')
        arguments.push_back(
            assignment.substr(0, equals + 1) +
            EncoderCommandLine::QuoteText(assignment.substr(equals + 2, assignment.size() - equals - 3)));
    else
        arguments.push_back(EncoderCommandLine::QuoteText(assignment));
}

} // namespace

std::vector<std::wstring> EncoderCommandLine::Split(const std::wstring &commandLine) {
    std::vector<std::wstring> arguments;
    std::wstring current;
    bool inArgument = false;
    bool quoted = false;
    for (wchar_t c : commandLine) {
        if (c == L'"') {
            // Quotes may open and close inside an argument: "my file".mp3 gives my file.mp3. One
            // left open takes in the rest of the text, blanks included.
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && IsBlank(c)) {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it to push it.
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

std::wstring EncoderCommandLine::QuoteText(const std::wstring &text) {
    std::wstring result = text;
    for (wchar_t &c : result)
        if (c == L'"')
            c = L'\'';
    return result;
}

std::wstring EncoderCommandLine::Substitute(const std::wstring &argument, const Values &values) {
    struct Placeholder {
        const wchar_t *name;
        size_t length;
    };
    // No name is the start of another, so their order does not matter; the switch below needs
    // their second characters to differ.
    static const Placeholder placeholders[] = {{L"%IN", 3}, {L"%OUT", 4}, {L"%A", 2}, {L"%L", 2},
                                               {L"%T", 2},  {L"%G", 2},   {L"%N", 2}};
    std::wstring result;
    size_t i = 0;
    while (i < argument.size()) {
        if (argument[i] == L'%') {
            const Placeholder *found = nullptr;
            for (const Placeholder &p : placeholders)
                if (argument.compare(i, p.length, p.name) == 0) {
                    found = &p;
                    break;
                }
            if (found) {
                switch (found->name[1]) {
                case L'I':
                    result += values.inputPath;
                    break;
                case L'O':
                    result += values.outputPath;
                    break;
                case L'A':
                    result += QuoteText(values.artist);
                    break;
                case L'L':
                    result += QuoteText(values.album);
                    break;
                case L'T':
                    result += QuoteText(values.title);
                    break;
                case L'G':
                    result += QuoteText(values.genre);
                    break;
                case L'N':
                    result += Format(L"%d", values.trackNumber);
                    break;
                }
                i += found->length;
                continue;
            }
        }
        // A % that starts no placeholder stays as text. Matching needs no word end, so %Album
        // gives the artist followed by "lbum".
        result += argument[i];
        ++i;
    }
    return result;
}

std::vector<std::wstring> EncoderCommandLine::Build(const std::wstring &program,
                                                    const std::wstring &commandLine, const Values &values) {
    std::vector<std::wstring> arguments{program};
    bool tagsPlaced = false;
    for (const std::wstring &argument : Split(commandLine)) {
        // The search looks at the template's argument before substitution, so a title holding "-T"
        // cannot trigger it. It matches anywhere in the argument, as in "--Title", and that
        // argument is still added after the tags.
        if (!tagsPlaced && argument.find(L"-T") != std::wstring::npos) {
            for (const std::wstring &assignment : values.tagAssignments)
                AppendTagOption(arguments, assignment);
            tagsPlaced = true;
        }
        arguments.push_back(Substitute(argument, values));
    }
    return arguments;
}
