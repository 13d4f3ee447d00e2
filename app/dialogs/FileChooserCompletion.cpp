#include "app/dialogs/FileChooserCompletion.h"

#include <gtk/gtk.h>

#include <wx/dialog.h>

namespace {

constexpr const char *kWatched = "quorvane-completion-watched";

void KeepInlineOnlyWithAList(GtkEntryCompletion *completion) {
    if (!gtk_entry_completion_get_model(completion) && gtk_entry_completion_get_inline_completion(completion))
        gtk_entry_completion_set_inline_completion(completion, FALSE);
}

void OnCompletionChanged(GObject *completion, GParamSpec *, gpointer) {
    KeepInlineOnlyWithAList(GTK_ENTRY_COMPLETION(completion));
}

// The location field is made when the user first types a path, and takes the focus then.
void OnFocus(GtkWindow *, GtkWidget *widget, gpointer) {
    if (!widget || !GTK_IS_ENTRY(widget))
        return;
    GtkEntryCompletion *completion = gtk_entry_get_completion(GTK_ENTRY(widget));
    if (!completion || g_object_get_data(G_OBJECT(completion), kWatched))
        return;
    g_object_set_data(G_OBJECT(completion), kWatched, GINT_TO_POINTER(1));
    g_signal_connect(completion, "notify::model", G_CALLBACK(OnCompletionChanged), nullptr);
    g_signal_connect(completion, "notify::inline-completion", G_CALLBACK(OnCompletionChanged), nullptr);
    KeepInlineOnlyWithAList(completion);
}

} // namespace

void FileChooserCompletion::Install() {
    // Registered for the program's whole run: the hooks' list is wx's own and outlives no window.
    static FileChooserCompletion *hook = nullptr;
    if (hook)
        return;
    hook = new FileChooserCompletion;
    hook->Register();
}

int FileChooserCompletion::Enter(wxDialog *dialog) {
    // Every chooser, of files or of folders, whichever wx class shows it: they are all GTK's chooser.
    GtkWidget *window = dialog ? static_cast<GtkWidget *>(dialog->GetHandle()) : nullptr;
    if (window && GTK_IS_WINDOW(window) && GTK_IS_FILE_CHOOSER(window) &&
        !g_object_get_data(G_OBJECT(window), kWatched)) {
        g_object_set_data(G_OBJECT(window), kWatched, GINT_TO_POINTER(1));
        g_signal_connect(window, "set-focus", G_CALLBACK(OnFocus), nullptr);
    }
    return wxID_NONE;
}
