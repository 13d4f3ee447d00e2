#pragma once
// The start-up search for command-line encoders: the encoder folder and its subfolders, then every
// folder of $PATH, adding the known encoder programs found there to the user's list; and the flag the
// set-up dialog raises for the next save-tracks dialog.
#include <functional>
#include <string>
#include <utility>

class DocumentViews;
class ExternalEncoders;
class Progress;

class EncoderSearch {
public:
    struct Context {
        // The status bar shows the folder being searched (null: nothing shown).
        std::function<DocumentViews *()> views;
    };

    explicit EncoderSearch(Context context) : c_(std::move(context)) {}
    EncoderSearch(const EncoderSearch &) = delete;
    EncoderSearch &operator=(const EncoderSearch &) = delete;

    // Reloads the list from its store, searches the folder's tree then $PATH, and saves the list.
    void FindCommandLineEncoders(ExternalEncoders &encoders, const std::wstring &folder, Progress *progress);
    // The folder's tree, depth first, without following links; stops for good on a cancel.
    void SearchFolderForEncoders(ExternalEncoders &encoders, const std::wstring &folder, Progress *progress);
    bool IsStopped() const { return stopped_; }
    // Raised when the list was edited, for the next save-tracks dialog to re-read it.
    bool &ListChangedFlag() { return listChanged_; }

private:
    Context c_;
    bool listChanged_ = false;
    bool stopped_ = false;
};
