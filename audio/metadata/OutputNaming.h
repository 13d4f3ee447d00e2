#pragma once
// Output file names of saved tracks: naming rules such as "ALBUM\# - TITLE" whose words and tokens
// stand for the album, the track, its number, the disc and the output format, and whose backslashes
// make subfolders below the output folder.
//
// Values from tags and web data never shape the path: they are cleaned so that none holds a
// separator, a control character or a "." / ".." of its own, none exceeds 255 bytes, and a value is
// never searched for further tokens.
#include <string>
#include <vector>

class AlbumInfo;
class Track;

// The fourteen built-in rules, in the order the save dialog lists them.
const std::vector<std::wstring> &NamingTemplates();

// A copy of the rule; with convert set, its plain words (album, format, genre, title, artist, input,
// disc, each in lower case, upper case or with a capital first letter) become tokens.
std::wstring MakeNamingPattern(const std::wstring &rule, bool convert);

// The name of one track: the first occurrence of each token replaced by its value, a second one left
// as it is. Backslashes (and slashes) of the pattern remain; BuildOutputPath turns them into folders.
std::wstring ExpandNamingPattern(const std::wstring &pattern, const AlbumInfo &album, int trackNumber,
                                 const Track &track, int fileType, const std::wstring &inputName);

// The text trimmed, with every character a file name may not hold on either system (< > : " / \ | * ?,
// control characters) replaced by the replacement character; "." and ".." become replacement
// characters, and the text is cut to 255 bytes of UTF-8.
std::wstring CleanFileNameText(const std::wstring &text, wchar_t replacement);

// The output folder joined with an expanded name and the extension (".flac"). "\" and "/" of the name
// separate folders; empty and "." components are dropped, ".." ones defused, each component held to
// 255 bytes, the last (with the extension) to 230 so that the names the writers make from it while
// they work ("~~~", ".part-xxxxxxxx", ".tmp.wav") fit as well; the result always lies below the folder.
std::wstring BuildOutputPath(const std::wstring &folder, const std::wstring &name,
                             const std::wstring &dotExtension);
