/*
 * Collects audio files in merge order and obtains a name for the result; the merging itself is
 * left to the caller, which reads the paths, name and flags after OK. list_ holds the order and
 * files_ mirrors it row for row, so each change to one is repeated in the other and followed by
 * UpdateButtons. Files arrive through the Add button or a drop, both ending in AddPaths. OnMerge
 * closes the dialog only once a usable name has been given.
 */
#include "app/dialogs/CMergeDlg.h"

#include "app/dialogs/ChooseFiles.h"
#include "audio/InputFileReader.h"

#include "foundation/Prompt.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

namespace {

class MergeDropTarget : public wxFileDropTarget {
public:
    explicit MergeDropTarget(CMergeDlg &dialog) : dialog_(dialog) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString &names) override {
        std::vector<std::wstring> paths;
        for (const wxString &name : names)
            paths.push_back(name.ToStdWstring());
        dialog_.AddPaths(paths, true);
        return true;
    }

private:
    CMergeDlg &dialog_;
};

} // namespace

CMergeDlg::CMergeDlg(wxWindow *parent) {
    Create(parent, 230, L"Merge Files", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    files_ = new wxListBox(this, FileList, wxDefaultPosition, FromDIP(wxSize(420, 200)), 0, nullptr,
                           wxLB_SINGLE | wxLB_HSCROLL);
    row->Add(files_, 1, wxEXPAND | wxRIGHT, 8);
    auto *side = new wxBoxSizer(wxVERTICAL);
    side->Add(new wxButton(this, AddFiles, L"&Add"), 0, wxBOTTOM, 4);
    side->Add(new wxButton(this, RemoveFile, L"&Remove"));
    row->Add(side);
    top->Add(row, 1, wxEXPAND | wxALL, 10);
    top->Add(new wxCheckBox(this, DeleteAfter, L"Delete after merging"), 0, wxLEFT | wxRIGHT, 10);
    top->Add(new wxCheckBox(this, AsTracks, L"Files as tracks"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto *buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, L"Merge"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    // The list box takes ownership of the drop target and, being a child of the dialog, goes away
    // with it.
    files_->SetDropTarget(new MergeDropTarget(*this));

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnAdd(); }, AddFiles);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { RemoveSelected(); }, RemoveFile);
    // Handling OK here replaces the standard closing of the dialog, so OnMerge can refuse and
    // leave it open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnMerge(); }, wxID_OK);
    files_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &) { UpdateButtons(); });
    // Dragging an entry with the left button reorders the list.
    files_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent &event) {
        dragRow_ = files_->HitTest(event.GetPosition());
        // Without Skip the list box would not see the click and could not select the row.
        event.Skip();
    });
    files_->Bind(wxEVT_MOTION, [this](wxMouseEvent &event) {
        event.Skip();
        if (dragRow_ == wxNOT_FOUND || !event.LeftIsDown())
            return;
        const int over = files_->HitTest(event.GetPosition());
        if (over != wxNOT_FOUND && over != dragRow_) {
            MoveEntry(dragRow_, over);
            // The entry now sits in the row under the mouse, so the next motion has to be measured
            // from there. Dragging row 1 down to row 3 moves it 1 to 2, then 2 to 3.
            dragRow_ = over;
        }
    });
    files_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent &event) {
        dragRow_ = wxNOT_FOUND;
        event.Skip();
    });
    files_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent &event) {
        if (event.GetKeyCode() == WXK_DELETE)
            RemoveSelected();
        else
            event.Skip();
    });
    // Kept in a replaceable function so that OnMerge can run without a file dialog. chosen is
    // written only when the user accepts.
    askMergedName = [this](const std::wstring &proposed, std::wstring &chosen) {
        wxFileName name(proposed);
        wxFileDialog dialog(this, L"Choose a Name for the merged file... Enter a File Name", name.GetPath(),
                            name.GetFullName(), L"Wave Files (*.wav)|*.wav",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        chosen = dialog.GetPath().ToStdWstring();
        return true;
    };
    UpdateButtons();
    EnableToolTips();
    CentreOnParent();
}

void CMergeDlg::GetToolTipText(int id, std::wstring &text) {
    if (id == wxID_OK)
        text = L"create merged file and scan";
}

// Refills the whole box, because a single dropped path may add several entries. Clearing also
// drops the selection, so UpdateButtons then disables Remove.
void CMergeDlg::AddPaths(const std::vector<std::wstring> &paths, bool dropped) {
    for (const std::wstring &path : paths) {
        if (dropped)
            list_.AddDropped(path);
        else
            list_.paths.push_back(path);
    }
    files_->Clear();
    for (const std::wstring &path : list_.paths)
        files_->Append(path);
    UpdateButtons();
}

void CMergeDlg::RemoveSelected() {
    int next = list_.Remove(files_->GetSelection());
    if (files_->GetSelection() == wxNOT_FOUND)
        return;
    files_->Delete(files_->GetSelection());
    // Deleting a row loses the selection. The index from list_.Remove restores one, so Delete can
    // be pressed repeatedly; a negative value means there is nothing to select.
    if (next >= 0)
        files_->SetSelection(next);
    UpdateButtons();
}

void CMergeDlg::MoveEntry(int from, int to) {
    if (!list_.Move(from, to))
        return;
    files_->Clear();
    for (const std::wstring &path : list_.paths)
        files_->Append(path);
    files_->SetSelection(to);
    UpdateButtons();
}

void CMergeDlg::SetAsTracks(bool on) {
    asTracks = on;
    // The box has to be set along with the field, since OnMerge reads the box back and overwrites
    // asTracks.
    wxDynamicCast(FindWindow(AsTracks), wxCheckBox)->SetValue(on);
}

void CMergeDlg::UpdateButtons() {
    FindWindow(wxID_OK)->Enable(list_.CanMerge());
    FindWindow(RemoveFile)->Enable(files_->GetSelection() != wxNOT_FOUND);
}

void CMergeDlg::OnAdd() {
    const std::vector<std::wstring> paths = ChooseFiles(this, L"Select files to merge", GetInputFileFilter());
    if (!paths.empty())
        AddPaths(paths, false);
}

// The results are stored only after the name has passed both checks. A cancelled or refused name
// leaves the dialog open with its list intact.
void CMergeDlg::OnMerge() {
    std::wstring chosen;
    if (!askMergedName(list_.ProposeName(), chosen))
        return;
    // Compared as the file system sees it: a link or "./" spelling of an input would otherwise be
    // overwritten, and with "Delete after merging" every input lost.
    if (list_.IsInput(chosen)) {
        ShowMessageBox(L"The merged name is invalid because it is the same as one of the files to be merged",
                       MB_OK);
        return;
    }
    merged_ = chosen;
    deleteAfter = wxDynamicCast(FindWindow(DeleteAfter), wxCheckBox)->GetValue();
    asTracks = wxDynamicCast(FindWindow(AsTracks), wxCheckBox)->GetValue();
    EndModal(wxID_OK);
}
