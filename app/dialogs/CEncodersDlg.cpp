/*
 * Edits the encoder list, the encoder folder and the command line history in one dialog. Adding,
 * editing, removing and the folder search change encoders_ at once, and row i of the list shows
 * encoders_.GetAt(i), so each change has to reach both. The history and the folder live only in
 * their controls until OnOk copies and saves them. The selection handlers let only one of the two
 * lists hold a selection, which is how one Delete key serves both.
 */
#include "app/dialogs/CEncodersDlg.h"

#include "app/base/FolderBrowser.h"

#include "app/dialogs/CNewEncoderDlg.h"
#include "document/CPellar3Doc.h"
#include "foundation/PathHelpers.h"
#include "settings/ExternalEncoder.h"
#include "settings/ExternalEncoders.h"
#include "settings/GlobalOptions.h"
#include "settings/MostRecentlyUsedOptions.h"

#include <algorithm>
#include <memory>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Fills the cells of a row that already exists, so a new row needs InsertItem first.
void SetRow(wxListView *list, long row, const Encoder &encoder) {
    list->SetItem(row, 0, GetPathFileName(encoder.FilePath));
    list->SetItem(row, 1, encoder.CommandString);
    list->SetItem(row, 2, encoder.Extension);
}

} // namespace

CEncodersDlg::CEncodersDlg(GlobalOptions &global, ExternalEncoders &encoders,
                           MostRecentlyUsedOptions &history, wxWindow *parent)
    : global_(global), encoders_(encoders), history_(history) {
    Create(parent, 231, L"External Encoder Set-up", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *folderRow = new wxBoxSizer(wxHORIZONTAL);
    folderRow->Add(new wxStaticText(this, wxID_ANY, L"Encoder Folder"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                   6);
    folderRow->Add(
        new wxTextCtrl(this, Folder, global_.EncoderPath, wxDefaultPosition, wxDefaultSize, wxTE_READONLY), 1,
        wxALIGN_CENTER_VERTICAL);
    folderRow->Add(new wxButton(this, Browse, L"Browse..."), 0, wxLEFT, 6);
    top->Add(folderRow, 0, wxEXPAND | wxALL, 8);

    const wxSize listSize = FromDIP(wxSize(520, 160));
    list_ = new wxListView(this, EncoderList, wxDefaultPosition, listSize,
                           wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    list_->AppendColumn(L"Encoder", wxLIST_FORMAT_LEFT, FromDIP(100));
    // Room for the heading with two spaces on either side. The command line column gets the rest:
    // if this comes to 60 at 100% scaling, it is 520 - 110 - 60 = 350, and the three columns total
    // 510, 10 less than the list.
    const int extension = list_->GetTextExtent(L"  Extension  ").GetWidth() + 8;
    list_->AppendColumn(L"Default Command Line", wxLIST_FORMAT_LEFT, listSize.x - FromDIP(110) - extension);
    list_->AppendColumn(L"Extension", wxLIST_FORMAT_LEFT, extension);
    top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto *encoderButtons = new wxBoxSizer(wxHORIZONTAL);
    encoderButtons->Add(new wxButton(this, Add, L"Add"), 0, wxRIGHT, 6);
    encoderButtons->Add(new wxButton(this, Edit, L"Edit"), 0, wxRIGHT, 6);
    encoderButtons->Add(new wxButton(this, Remove, L"Remove"));
    top->Add(encoderButtons, 0, wxALL, 8);

    top->Add(new wxStaticText(this, wxID_ANY, L"Command Line History"), 0, wxLEFT | wxRIGHT, 8);
    historyBox_ = new wxListBox(this, History, wxDefaultPosition, FromDIP(wxSize(520, 90)));
    for (const std::wstring &entry : history_.GetEntries())
        historyBox_->Append(entry);
    top->Add(historyBox_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(new wxButton(this, Delete, L"Delete"), 0, wxALL, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    FillEncoders();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnBrowse(); }, Browse);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnAdd(); }, Add);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnEdit(); }, Edit);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnRemove(); }, Remove);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnDelete(); }, Delete);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { OnCancel(); });
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent &) {
        // Setting the selection from code sends no wxEVT_LISTBOX, so this does not set off the
        // history box's handler, which would clear the encoder selection again.
        historyBox_->SetSelection(wxNOT_FOUND);
        UpdateButtons();
    });
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent &) { UpdateButtons(); });
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent &) { OnEdit(); });
    historyBox_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &) {
        // The encoder list allows several selected rows, so each one is cleared, not just the
        // first.
        for (long row = list_->GetFirstSelected(); row != -1; row = list_->GetNextSelected(row))
            list_->Select(row, false);
        UpdateButtons();
    });
    for (wxWindow *window : {static_cast<wxWindow *>(list_), static_cast<wxWindow *>(historyBox_)})
        window->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent &event) {
            if (event.GetKeyCode() != WXK_DELETE) {
                // Other keys go on to the control, which needs them to move its selection.
                event.Skip();
                return;
            }
            // Both are called, but the one whose list has no selection returns at once.
            OnRemove();
            OnDelete();
        });
    UpdateButtons();
    EnableToolTips();
    CentreOnParent();
}

void CEncodersDlg::GetToolTipText(int id, std::wstring &text) {
    if (id == wxID_OK)
        text = L"save changes and exit";
}

// Rebuilding the rows loses the selection, so the caller has to run UpdateButtons afterwards.
void CEncodersDlg::FillEncoders() {
    list_->DeleteAllItems();
    for (int i = 0; i < encoders_.GetCount(); ++i) {
        list_->InsertItem(i, L"");
        SetRow(list_, i, encoders_.GetAt(i));
    }
}

void CEncodersDlg::UpdateButtons() {
    const bool encoder = list_->GetFirstSelected() != -1;
    FindWindow(Remove)->Enable(encoder);
    FindWindow(Edit)->Enable(encoder);
    FindWindow(Delete)->Enable(historyBox_->GetSelection() != wxNOT_FOUND);
}

// Tells the document's encoder search that the list is no longer the one it knew; without a
// document there is nobody to tell.
void CEncodersDlg::MarkListChanged() {
    if (document)
        document->GetEncoderSearch().ListChangedFlag() = true;
}

// Whichever way the dialog is run, callers take over dialog.record only when the result is
// wxID_OK.
int CEncodersDlg::RunEncoderDialog(CNewEncoderDlg &dialog) {
    return runEncoderDialog ? runEncoderDialog(dialog) : dialog.ShowModal();
}

void CEncodersDlg::OnBrowse() {
    auto *folderText = wxDynamicCast(FindWindow(Folder), wxTextCtrl);
    const std::wstring start = folderText->GetValue().ToStdWstring();
    const wchar_t *title = L"Select the location of your Command Line encoder files";
    const std::wstring chosen =
        browseForFolder ? browseForFolder(title, start) : BrowseForFolder(this, title, start);
    // The start folder comes back when none was chosen, so an equal path means no search. Picking
    // the same folder again therefore does not search either.
    if (chosen != start) {
        folderText->ChangeValue(chosen);
        if (document) {
            // Stays null when the document has no views, and the search then gets no progress
            // window.
            std::unique_ptr<Progress> progress =
                document->GetViews()
                    ? document->GetViews()->CreateProgressDialog(L"Searching for command-line encoders")
                    : nullptr;
            document->SearchFolderForEncoders(encoders_, chosen, progress.get());
        } else {
            encoders_.DetectEncoders(chosen);
        }
        FillEncoders();
    }
    UpdateButtons();
}

void CEncodersDlg::OnAdd() {
    CNewEncoderDlg dialog(encoders_, this);
    dialog.SetTitle(L"Add a New Encoder");
    dialog.record = Encoder();
    if (RunEncoderDialog(dialog) != wxID_OK)
        return;
    // The new row goes last, which matches encoders_ as long as its Add appends.
    const long row = list_->GetItemCount();
    list_->InsertItem(row, L"");
    SetRow(list_, row, dialog.record);
    encoders_.Add(dialog.record);
    UpdateButtons();
}

// The dialog works on a copy, so cancelling it leaves the list and encoders_ as they were. With
// several rows selected, the first is edited.
void CEncodersDlg::OnEdit() {
    const long row = list_->GetFirstSelected();
    if (row < 0 || row >= encoders_.GetCount())
        return;
    CNewEncoderDlg dialog(encoders_, this);
    dialog.SetTitle(L"Edit Encoder");
    dialog.record = encoders_.GetAt(int(row));
    // Compared by value and before the dialog runs, because the dialog may change the record.
    const bool wasInUse = inUse && inUse->Encoder == dialog.record;
    const Encoder before = dialog.record;
    if (RunEncoderDialog(dialog) != wxID_OK)
        return;
    // Pressing OK without a change, or editing an encoder that is not in use, is not reported.
    if (wasInUse && !(dialog.record == before))
        MarkListChanged();
    encoders_.GetAt(int(row)) = dialog.record;
    SetRow(list_, row, dialog.record);
}

void CEncodersDlg::OnRemove() {
    const long row = list_->GetFirstSelected();
    if (row < 0 || row >= encoders_.GetCount())
        return;
    list_->DeleteItem(row);
    encoders_.RemoveAt(int(row));
    // Selects the row that moved up, or else the new last one, so Delete can be pressed again. Of
    // rows 0 to 3, removing 1 selects 1 and removing 3 selects 2.
    if (list_->GetItemCount() > 0)
        list_->Select(std::min<long>(row, list_->GetItemCount() - 1));
    MarkListChanged();
    UpdateButtons();
}

// Takes the entry out of the box only; history_ is rebuilt from the box in OnOk.
void CEncodersDlg::OnDelete() {
    const int row = historyBox_->GetSelection();
    if (row == wxNOT_FOUND)
        return;
    historyBox_->Delete(unsigned(row));
    if (historyBox_->GetCount() > 0)
        historyBox_->SetSelection(std::min<int>(row, int(historyBox_->GetCount()) - 1));
    UpdateButtons();
}

void CEncodersDlg::OnOk() {
    encoders_.Save(false);
    // The history keeps the order shown; Add puts an entry first, so the last goes in first.
    history_.SetDefaults();
    // Entries shown as A, B, C are added as C, B, A. The index is tested before it is decremented,
    // so the unsigned counter stops after 0 and an empty box adds nothing.
    for (unsigned i = historyBox_->GetCount(); i-- > 0;)
        history_.Add(historyBox_->GetString(i).ToStdWstring());
    history_.Save(false);
    global_.EncoderPath = wxDynamicCast(FindWindow(Folder), wxTextCtrl)->GetValue().ToStdWstring();
    global_.Save(false);
    EndModal(wxID_OK);
}

// The history and the folder need no undoing here, since only OnOk writes them.
void CEncodersDlg::OnCancel() {
    // Additions, edits, removals and detected encoders are all dropped.
    if (encoders_.GetStore())
        encoders_.Load();
    EndModal(wxID_CANCEL);
}
