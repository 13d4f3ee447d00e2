#pragma once
// Which document commands are enabled and checked, read from the headless document and the state of
// the waveform view; the window-free half of the document's update-UI handlers.
#include <cstdint>
#include <optional>
#include <string>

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

// The status bar's panes as the document's state gives them.
struct StatusPaneTexts {
    std::wstring state;
    std::wstring clicks;
    std::wstring tracks;
};

// The mouse pointer's value over the waveform or lower view (the document's hover position); 0 when
// the pointer is elsewhere.
StatusPaneTexts GetStatusPaneTexts(CPellar3Doc &doc, int64_t hover);

// The text of "Status...", or "File Not Loaded" without a recording.
std::wstring GetDocumentStatusText(CPellar3Doc &doc);

// A time of position units (4 a frame) at a rate as sign, minutes, seconds and milliseconds.
std::wstring FormatSignedTime(int64_t units, int rate, bool blankSign);
