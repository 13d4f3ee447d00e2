#pragma once
// Which document commands are enabled and checked, read from the headless document and the state of
// the waveform view; the window-free half of the document's update-UI handlers.
#include <optional>

class CPellar3Doc;
class ViewOptions;

struct CommandContext {
    const CPellar3Doc *doc = nullptr;
    const ViewOptions *view = nullptr;
    // The waveform view exists (it always does once the main window is up).
    bool hasClickView = true;
    bool playing = false;
    bool adjusting = false;
    bool showingBlock = false;
};

struct CommandState {
    bool enabled = true;
    // Set for commands that show a check mark.
    std::optional<bool> checked;
};

// The state of a document command, or nothing when the document does not handle the id.
std::optional<CommandState> GetDocumentCommandState(const CommandContext &context, int id);
