#pragma once
// The open dialog that picks several existing files: the chosen paths, or none when cancelled.
#include "audio/metadata/FileFilter.h"

#include <wx/string.h>

#include <string>
#include <vector>

class wxWindow;

std::vector<std::wstring> ChooseFiles(wxWindow *parent, const wxString &caption, const FileFilter &filter);
