#pragma once
// The document's filter and level commands that open a dialog: "Filters...", "Amplify..." and
// "Channel Balance...". The headless document does the work; these ask the user first.
class GuiDocument;

namespace filter_commands {

// Whether the command is one of these.
bool Handles(int id);

void OnFilters(GuiDocument &document);
void OnAmplify(GuiDocument &document);
void OnChannelBalance(GuiDocument &document);

} // namespace filter_commands
