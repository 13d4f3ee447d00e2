#pragma once
// Turns an external encoder's command-line template into the argument vector the program is started
// with. The template is split into arguments first (blanks separate, double quotes group and are
// dropped); then each placeholder is replaced inside its own argument, so a value can never become a
// second argument or an option, and nothing is ever read by a shell.
#include <string>
#include <vector>

class EncoderCommandLine {
public:
    struct Values {
        std::wstring artist;
        std::wstring album;
        std::wstring title;
        std::wstring genre;
        int trackNumber = 0;
        std::wstring inputPath;
        std::wstring outputPath;
        // NAME="value" texts, each becoming the two arguments -T and NAME=value.
        std::vector<std::wstring> tagAssignments;
    };

    // The template's arguments. Blanks (space, tab, line breaks) outside double quotes separate them;
    // a pair of double quotes groups blanks into one argument and may make an empty one.
    static std::vector<std::wstring> Split(const std::wstring &commandLine);

    // A text value as the program gets it: each double quote turned into a single quote.
    static std::wstring QuoteText(const std::wstring &text);

    // The argument vector: the program first, then the template's arguments with the placeholders
    // (%IN, %OUT, %A, %T, %L, %G, %N) replaced in one pass from left to right; replaced text is never
    // searched again. When the template holds "-T", the tag options go in just before the argument
    // where it first occurs; a template without "-T" gets none. Paths go in as they are.
    static std::vector<std::wstring> Build(const std::wstring &program, const std::wstring &commandLine,
                                           const Values &values);

    // Replaces the placeholders of one argument.
    static std::wstring Substitute(const std::wstring &argument, const Values &values);
};
