#pragma once
// The Tracks menu's dialog commands: "Properties..." and "Re-Scan Tracks...".
class GuiDocument;
class wxWindow;

// track: the track to show first (0: the current record's); parent: null for the main window.
void RunTrackProperties(GuiDocument &document, int track = 0, wxWindow *parent = nullptr);
void RunRescanTracks(GuiDocument &document);
