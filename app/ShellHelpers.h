#pragma once
// Opening documents and web pages with the desktop's default program.
#include <string>

// Opens a URL in the default browser or a file with its default application; true when the program
// could be started.
bool ShellOpen(const std::wstring &pathOrUrl);
