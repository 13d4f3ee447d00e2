#pragma once
// The program's string table: texts keyed by their numeric string ids. Pure data, below every
// other library, so code at any layer can look a text up.
#include <string>

// The text of a string id, or null when the table has no such string.
const wchar_t *FindResourceString(unsigned id);
// The text of a string id, or an empty text.
std::wstring LoadResourceString(unsigned id);
