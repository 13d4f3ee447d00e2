#pragma once
// Answers the desktop's folder dialog in place of the user while it lives; other dialogs are shown as
// usual.
#include <functional>

#include <wx/dirdlg.h>
#include <wx/modalhook.h>

namespace guitest {

class FolderDialogAnswer : public wxModalDialogHook {
public:
    explicit FolderDialogAnswer(std::function<int(wxDirDialog *)> answer) : answer_(std::move(answer)) {
        Register();
    }

protected:
    int Enter(wxDialog *dialog) override {
        auto *folders = dynamic_cast<wxDirDialog *>(dialog);
        return folders ? answer_(folders) : static_cast<int>(wxID_NONE);
    }

private:
    std::function<int(wxDirDialog *)> answer_;
};

} // namespace guitest
