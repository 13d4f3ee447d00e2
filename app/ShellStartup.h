#pragma once
// The steps of start-up that make the main window and its one document, and open the file named on
// the command line; the application runs them, and tests run them in their own process.
#include <string>

struct ApplicationSettings;
class CMainFrame;
class GuiDocument;
class wxDocManager;

enum class StartFileKind { None, Session, Audio };

// By the last four characters of the name, lower-cased: ".ses" a session, ".bak" its backup (a
// session too); ".wav", ".ape" or "flac"
// a recording to open and scan; anything else nothing.
StartFileKind ClassifyStartFile(const std::wstring &path);

// The main frame with its menus, bars and panes, the one document and its view, the three view
// frames laid out; the document is cleared and the frame is not shown yet.
CMainFrame *CreateMainWindow(wxDocManager &manager, ApplicationSettings &settings);

// Opens the command line's file: a session through the document's open, a recording with open and
// scan. False when there was nothing to open or it did not open.
bool OpenStartFile(GuiDocument &document, const std::wstring &path);
