#pragma once
// The file chooser completes a path typed into its location field from the folder named so far. When
// that folder cannot be read (it does not exist), GTK's chooser drops the folder's list of names but
// keeps completing inline, and every key typed after it makes the toolkit look for a common prefix in
// the list that is gone: a critical on the terminal per key. The program's choosers keep inline
// completion off while the field has no list to complete from; the chooser turns it on again once a
// folder's list has loaded. The same holds for the choosers of folders.
#include <wx/modalhook.h>

class FileChooserCompletion : public wxModalDialogHook {
public:
    // Watches every file and folder chooser the program shows from now on (once; later calls do nothing).
    static void Install();

protected:
    int Enter(wxDialog *dialog) override;
    void Exit(wxDialog *) override {}
};
