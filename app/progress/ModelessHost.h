#pragma once
// What a modeless window beside the main window (the progress, batch and record dialogs, the status
// bar's progress) asks of it: to be remembered as the window shown again when it is restored, to be
// minimised and restored with it, its status bar, whether files dropped on it open, and its commands.
// The main window implements it and makes itself the one host while it lives.
class wxStatusBar;
class wxWindow;

class ModelessHost {
public:
    // The main window's status bar panes.
    enum StatusPane { kMessagePane = 0, kStatePane = 1, kClicksPane = 2, kTracksPane = 3, kPaneCount = 4 };

    // The main window while it lives, else null.
    static ModelessHost *Get();

    // The modeless dialog open beside the main window: the newest of those open (one may open over
    // another, a progress window inside an operation that shows its own); null when none is open.
    virtual void SetModelessDialog(wxWindow *dialog) = 0;
    virtual wxWindow *GetModelessDialog() const = 0;
    // Forgets dialog (it is going); the one it covered, if any, is the open dialog again.
    virtual void ForgetModelessDialog(const wxWindow *dialog) = 0;
    // Minimised with a dialog, and shown again with it.
    virtual void MinimiseHost() = 0;
    virtual void RestoreHost() = 0;
    virtual wxStatusBar *GetHostStatusBar() const = 0;
    // Files dropped on the main window open in it (off while the batch dialog takes them).
    virtual void AcceptDroppedFiles(bool accept) = 0;
    // Runs a command of the main window as its menu would, by its window id.
    virtual void RunHostCommand(int windowId) = 0;

protected:
    ModelessHost() = default;
    virtual ~ModelessHost() = default;
    // The one host: the main window sets itself when made and clears itself when it goes.
    static void SetHost(ModelessHost *host);
};
