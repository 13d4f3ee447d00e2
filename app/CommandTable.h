#pragma once
// Every command of the menus, keys and tool bar in one table: for each id (or run of ids) the handler
// that carries it out and the rule that enables and checks it. The main window routes every command
// and update event through it, so a menu item's behaviour is found in one row.
#include "app/frame/DocumentCommandState.h"

#include <vector>

class ApplicationCommands;
class CClickView;
class CMainFrame;
class GuiDocument;
class wxCommandEvent;
class wxUpdateUIEvent;

// The objects the handlers work on; any may be missing while the windows are made or taken down.
struct CommandTargets {
    GuiDocument *document = nullptr;
    CClickView *view = nullptr;
    CMainFrame *frame = nullptr;
    ApplicationCommands *application = nullptr;
};

// Which of the targets a row's handler and rule need.
enum class CommandOwner { Document, View, Frame, Application };

struct CommandRow {
    int first;
    // The last id of a run (the Tracks menu's entries, the splice lengths), or first.
    int last;
    CommandOwner owner;
    // Called only when the owner is there.
    void (*handler)(const CommandTargets &targets, int id);
    CommandState (*rule)(const CommandTargets &targets, int id);
};

const std::vector<CommandRow> &GetCommandTable();
// The row of a command id, or null.
const CommandRow *FindCommandRow(int id);
// Whether the row's owner is there to carry the command out.
bool HasOwner(const CommandTargets &targets, CommandOwner owner);

// The event's command carried out by its row's handler; skipped when no row or no owner takes it.
void RunCommand(const CommandTargets &targets, wxCommandEvent &event);
// The item enabled and checked by its row's rule; disabled while its owner is missing.
void UpdateCommand(const CommandTargets &targets, wxUpdateUIEvent &event);
