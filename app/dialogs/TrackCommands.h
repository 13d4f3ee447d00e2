#pragma once
// The Tracks menu's dialog commands: "Properties..." and "Re-Scan Tracks...".
class GuiDocument;

void RunTrackProperties(GuiDocument &document);
void RunRescanTracks(GuiDocument &document);
