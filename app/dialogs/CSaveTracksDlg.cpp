/*
 * Runs the window that decides which corrected tracks are written, under what names and in what
 * format; it writes no audio itself. The constructor copies the encoders and settings, creates the
 * model, builds the controls, loads them and refreshes. Ticks, numbering, naming and folder pass
 * from the controls into the model, and RebuildNames brings back the output names and whether OK
 * is allowed. Type, encoder and resampling choices go into settings_ at once, while the level
 * choices are collected in OnOk. After OK the caller reads the settings and the matching lists of
 * tracks, numbers and paths.
 */
#include "app/dialogs/CSaveTracksDlg.h"

#include "app/controls/CListBoxCol.h"
#include "app/dialogs/CGetFileDlg.h"
#include "audio/metadata/AlbumInfo.h"
#include "audio/metadata/OutputNaming.h"
#include "document/CPellar3Doc.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "records/CTrackArray.h"
#include "settings/OutputFileTypes.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

// Gives null when the id is absent or belongs to another control class. Callers that use the
// result directly depend on BuildControls having made that id with that class.
template <class T> T *Find(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), T);
}

// Case is ignored character by character. An empty prefix matches any text, which is why the
// constructor tests for an empty stored rule before searching.
bool StartsWithNoCase(const std::wstring &text, const std::wstring &prefix) {
    if (prefix.size() > text.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is the
// name. "tools/enc.v2.exe" gives "enc.v2"; a name whose only dot comes first, such as ".enc",
// stays whole.
std::wstring FileTitle(const std::wstring &path) {
    std::wstring name = path.substr(path.find_last_of(L"/\\") + 1);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

// The encoders and settings are copies, so editing here leaves the caller's objects alone. The
// body must read source_, because source has been moved from, and its tracks and album are
// dereferenced and may not be null.
CSaveTracksDlg::CSaveTracksDlg(const ExternalEncoders &encoders, const ProcessingOptions &settings,
                               Source source, wxWindow *parent)
    : encoders_(encoders), settings_(settings), source_(std::move(source)) {
    Create(parent, 141, L"Save Corrected Waveform", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    inputName_ = GetPathTitle(source_.sourcePath);
    model_ =
        std::make_unique<SaveTracksModel>(*source_.tracks, *source_.album, source_.sampleRate, inputName_);
    // The model has to exist first: the handlers bound in here use it, and setting a text control
    // below can already fire them.
    BuildControls();

    OutputOptions &out = settings_.Output;
    // Encoder list: one entry per encoder; an Id outside the list falls back to the first.
    if (out.External.Id < 0 || out.External.Id >= encoders_.GetCount())
        out.External.Id = 0;
    auto *list = Find<wxChoice>(this, EncoderList);
    for (int i = 0; i < encoders_.GetCount(); ++i) {
        const Encoder &encoder = encoders_.GetAt(i);
        list->Append(FileTitle(encoder.FilePath) + L" / " + encoder.Extension);
    }
    // With no encoders the Id was just set to 0 and the count is 0, so this test fails and the
    // list stays without a selection.
    if (out.External.Id < encoders_.GetCount()) {
        const Encoder &chosen = encoders_.GetAt(out.External.Id);
        out.External.Encoder = chosen;
        list->SetSelection(out.External.Id);
    }
    Find<wxRadioButton>(this, External)->Enable(encoders_.GetCount() > 0);
    // A built-in type's code doubles as its button's id, so the stored FileType finds the button
    // directly. A code without a button is passed over.
    const int checked = out.External.Enabled ? static_cast<int>(External) : out.FileType;
    if (auto *button = Find<wxRadioButton>(this, checked))
        button->SetValue(true);
    list->Enable(out.External.Enabled != 0);

    // One track needs no selecting, so the numbering controls are reworded to mean giving that
    // track another number.
    const bool single = model_->GetRowCount() < 2;
    if (single) {
        FindWindow(SelectAll)->Disable();
        FindWindow(ClearAll)->Disable();
        Find<wxStaticText>(this, StartLabel)->SetLabel(L"Tr. #:");
        Find<wxCheckBox>(this, Consecutive)->SetLabel(L"Re-number track");
    }
    Find<wxCheckBox>(this, Consecutive)->SetValue(model_->consecutive);
    FindWindow(Configure)->Enable(out.External.Enabled ||
                                  out.FileType != static_cast<int>(OutputFileType::Wave));
    start_->SetMaxLength(2);
    // ChangeValue, unlike SetValue, sends no text event, so the handler's RefreshAll does not run
    // while the controls are still being loaded.
    start_->ChangeValue(std::to_wstring(model_->startNumber));

    for (const std::wstring &rule : NamingTemplates())
        naming_->Append(rule);
    for (size_t i = 0; i < out.Rules.GetCount(); ++i)
        naming_->Append(out.Rules.GetAt(i));
    // Entry 0 serves when no rule is stored or none matches. The stored rule need only begin an
    // entry, and the first hit wins: "ab" selects "abc" if that comes before "abd".
    int rule = 0;
    if (!out.NamingRule.empty())
        for (unsigned i = 0; i < naming_->GetCount(); ++i)
            if (StartsWithNoCase(naming_->GetString(i).ToStdWstring(), out.NamingRule)) {
                rule = static_cast<int>(i);
                break;
            }
    naming_->SetSelection(rule);
    // A rule typed once and not kept among the saved ones still comes back as it was.
    if (!out.NamingRule.empty() && !StartsWithNoCase(naming_->GetValue().ToStdWstring(), out.NamingRule))
        naming_->SetValue(out.NamingRule);

    Find<wxCheckBox>(this, Normalise)->SetValue(out.Normalise);
    Find<wxCheckBox>(this, Scale)->SetValue(out.Scale);
    Find<wxCheckBox>(this, Resample)->SetValue(out.Resample.Enabled);
    Find<wxCheckBox>(this, SaveSettings)->SetValue(settings_.SaveSettings != 0);
    level_->SetValue(std::to_wstring(out.Gain));

    model_->TickAll(true);
    // Has to be set before the refreshes below, since RebuildNames takes the output folder from
    // this template.
    pathTemplate_ =
        SaveTracksModel::MakePathTemplate(out.OutputPath, GetPathFolder(source_.sourcePath), inputName_);
    // The flag belongs to the caller and may be absent. Clearing it after use keeps the same
    // encoder change from being applied again the next time the window opens.
    if (source_.encoderListChanged && *source_.encoderListChanged) {
        ApplyEncoderChoice();
        *source_.encoderListChanged = false;
    }
    RefreshAll();
    RefreshLevel();
    EnableToolTips();
    GetSizer()->SetSizeHints(this);
    CentreOnScreen();
}

// Creates the controls first and binds the handlers last, when the members they use are set.
// Controls inside a group have its static box as parent, yet lookups by id from the dialog still
// find them because FindWindow searches nested children, and their command events travel up to the
// dialog's bindings.
void CSaveTracksDlg::BuildControls() {
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *columns = new wxBoxSizer(wxHORIZONTAL);

    // Left: tracks and numbering.
    auto *left = new wxStaticBoxSizer(wxVERTICAL, this, L"Tracks");
    tracks_ =
        new wxCheckListBox(left->GetStaticBox(), TrackList, wxDefaultPosition, FromDIP(wxSize(300, 180)));
    // A fixed-pitch font keeps text at the same character position aligned from row to row.
    tracks_->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    left->Add(tracks_, 1, wxEXPAND | wxALL, 4);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(left->GetStaticBox(), SelectAll, L"Select All"), 0, wxRIGHT, 4);
    buttons->Add(new wxButton(left->GetStaticBox(), ClearAll, L"Clear All"), 0, wxRIGHT, 4);
    buttons->Add(new wxButton(left->GetStaticBox(), Properties, L"Properties"));
    left->Add(buttons, 0, wxALL, 4);
    auto *numbering = new wxBoxSizer(wxHORIZONTAL);
    numbering->Add(new wxStaticText(left->GetStaticBox(), StartLabel, L"Start #:"), 0,
                   wxALIGN_CENTER_VERTICAL);
    start_ = new wxTextCtrl(left->GetStaticBox(), StartEdit, L"", wxDefaultPosition, FromDIP(wxSize(40, -1)));
    numbering->Add(start_, 0, wxLEFT | wxRIGHT, 4);
    numbering->Add(new wxCheckBox(left->GetStaticBox(), Consecutive, L"Consecutive Numbering"), 0,
                   wxALIGN_CENTER_VERTICAL);
    left->Add(numbering, 0, wxALL, 4);

    // Right: level, resampling, output type.
    auto *right = new wxBoxSizer(wxVERTICAL);
    auto *levelBox = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Level");
    wxWindow *lb = levelBox->GetStaticBox();
    levelBox->Add(new wxCheckBox(lb, Normalise, L"Normalise"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    levelBox->Add(new wxCheckBox(lb, Scale, L"Scale"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    wxArrayString levels;
    // Offers 0 down to -10, eleven entries. The box is editable, so other values can be typed and
    // are clamped later.
    for (int db = 0; db >= -10; --db)
        levels.Add(std::to_wstring(db));
    level_ = new wxComboBox(lb, LevelBox, L"0", wxDefaultPosition, FromDIP(wxSize(70, -1)), levels);
    levelBox->Add(level_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    levelBox->Add(new wxStaticText(lb, wxID_ANY, L"dB"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    right->Add(levelBox, 0, wxEXPAND | wxBOTTOM, 4);

    auto *resampleBox = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Sample Rate");
    wxWindow *rb = resampleBox->GetStaticBox();
    resampleBox->Add(new wxCheckBox(rb, Resample, L"Re-Sample"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    rate_ = new wxStaticText(rb, RateLabel, L"44100/16", wxDefaultPosition, FromDIP(wxSize(80, -1)));
    resampleBox->Add(rate_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    resampleBox->Add(new wxButton(rb, ResampleConfig, L"Config."), 0, wxALL, 4);
    right->Add(resampleBox, 0, wxEXPAND | wxBOTTOM, 4);

    auto *typeBox = new wxStaticBoxSizer(wxVERTICAL, this, L"Output File Type");
    wxWindow *tb = typeBox->GetStaticBox();
    auto *types = new wxGridSizer(3, 4, 8);
    // One button per built-in writer; each button's id is its type's code.
    long group = wxRB_GROUP;
    // Only the first button carries wxRB_GROUP; group then drops to 0 so that the following ones
    // join it instead of starting groups of their own.
    for (const OutputFileTypeRow &row : GetOutputFileTypes())
        if (row.internal) {
            types->Add(
                new wxRadioButton(tb, row.Code(), row.WideName(), wxDefaultPosition, wxDefaultSize, group));
            group = 0;
        }
    typeBox->Add(types, 0, wxALL, 4);
    auto *external = new wxBoxSizer(wxHORIZONTAL);
    // Created after the built-in types and without wxRB_GROUP, so it belongs to their group and
    // choosing it clears them. Creation order decides this, not the sizer.
    external->Add(new wxRadioButton(tb, External, L"External Encoder"), 0, wxALIGN_CENTER_VERTICAL);
    external->Add(new wxChoice(tb, EncoderList, wxDefaultPosition, FromDIP(wxSize(150, -1))), 1, wxLEFT, 4);
    typeBox->Add(external, 0, wxEXPAND | wxALL, 4);
    typeBox->Add(new wxButton(tb, Configure, L"Configure..."), 0, wxALL, 4);
    right->Add(typeBox, 0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxCheckBox(this, SaveSettings, L"Save Settings"), 0, wxALL, 4);

    columns->Add(left, 1, wxEXPAND | wxRIGHT, 8);
    columns->Add(right, 0, wxEXPAND);
    top->Add(columns, 1, wxEXPAND | wxALL, 8);

    // Below: naming, folder, the names that will be written.
    auto *grid = new wxFlexGridSizer(3, 4, 6);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Naming:"), 0, wxALIGN_CENTER_VERTICAL);
    naming_ = new wxComboBox(this, NamingBox);
    grid->Add(naming_, 1, wxEXPAND);
    grid->AddSpacer(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Folder:"), 0, wxALIGN_CENTER_VERTICAL);
    folder_ = new wxTextCtrl(this, FolderEdit, L"", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(folder_, 1, wxEXPAND);
    grid->Add(new wxButton(this, ChangeFolder, L"Change"));
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    names_ = new CListBoxCol(this, NamesList, FromDIP(wxSize(-1, 110)));
    top->Add(names_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    note_ = new wxStaticText(this, Note, L"");
    note_->SetForegroundColour(*wxRED);
    top->Add(note_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // The list has already toggled the box when this event arrives, so its state is copied to the
    // model, which is what FillTrackList later draws from.
    tracks_->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent &event) {
        model_->SetTicked(event.GetInt(), tracks_->IsChecked(event.GetInt()));
        RefreshAll();
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { model_->TickAll(true), RefreshAll(); }, SelectAll);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { model_->TickAll(false), RefreshAll(); }, ClearAll);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // No highlighted row is wxNOT_FOUND, -1, which becomes track 0, the hook's value for
            // none; row 2 becomes track 3.
            if (source_.showProperties)
                source_.showProperties(tracks_->GetSelection() + 1, this);
            RefreshAll();
        },
        Properties);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent &) { RefreshAll(); }, Consecutive);
    start_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { RefreshAll(); });
    for (int id : {Normalise, Scale}) {
        Bind(
            wxEVT_CHECKBOX,
            [this, id](wxCommandEvent &event) {
                // Normalise and Scale exclude each other, though both may be off. SetValue on a
                // check box sends no event, so the other handler does not run and RefreshLevel
                // sees the final pair.
                if (event.IsChecked())
                    Find<wxCheckBox>(this, id == Normalise ? Scale : Normalise)->SetValue(false);
                RefreshLevel();
            },
            id);
    }
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent &) { RefreshLevel(); }, Resample);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // The hook edits the working settings in place; true means the user confirmed, and
            // only then is the rate label brought up to date.
            if (source_.configureResample &&
                source_.configureResample(this, settings_.Output.Resample, source_.sampleRate, source_.bits))
                RefreshLevel();
        },
        ResampleConfig);
    // Typing a rule and picking one from the list both rebuild the names, so the preview follows
    // the box as it changes.
    naming_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { RebuildNames(); });
    naming_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent &) { RebuildNames(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnChangeFolder(); }, ChangeFolder);
    for (const OutputFileTypeRow &row : GetOutputFileTypes())
        if (row.internal)
            Bind(
                wxEVT_RADIOBUTTON, [this, id = row.Code()](wxCommandEvent &) { ChooseType(id); }, row.Code());
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { UseExternal(true); }, External);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent &) { ApplyEncoderChoice(); }, EncoderList);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            if (source_.configureOutput && source_.configureOutput(this, encoders_, settings_.Output))
                RebuildNames();
        },
        Configure);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
}

// Leaves text as it came when there is nothing to add: for Consecutive with two or more tracks,
// for an id that is no output type, and for a type whose tip is empty, which the test of its first
// character detects.
void CSaveTracksDlg::GetToolTipText(int id, std::wstring &text) {
    switch (id) {
    case wxID_OK:
        text = L"save tracks now";
        break;
    case Consecutive:
        if (model_->GetRowCount() < 2)
            text = L"renumber the track";
        break;
    default:
        // The output-type buttons, whose ids are the type codes.
        if (const OutputFileTypeRow *row = FindOutputFileType(id); row && *row->saveToolTip)
            text = row->saveToolTip;
        break;
    }
}

// Moves the numbering controls into the model. The parser may correct the text it is given and
// reports a replaced zero, which is then sounded and shown to the user.
void CSaveTracksDlg::ReadNumbering() {
    std::wstring text = start_->GetValue().ToStdWstring();
    bool replacedZero = false;
    model_->startNumber = SaveTracksModel::ParseStartNumber(text, replacedZero);
    if (replacedZero) {
        wxBell();
        // SetValue here would fire the text handler, which calls RefreshAll and so re-enters this
        // method.
        start_->ChangeValue(text);
    }
    model_->consecutive = Find<wxCheckBox>(this, Consecutive)->GetValue();
}

void CSaveTracksDlg::FillTrackList() {
    // Remembers the highlighted row so that it survives a refill; an empty list is not asked for
    // its selection.
    const int top = tracks_->GetCount() ? tracks_->GetSelection() : wxNOT_FOUND;
    wxArrayString rows;
    for (int row = 0; row < model_->GetRowCount(); ++row)
        rows.Add(model_->GetRowText(row));
    // With an unchanged row count only the texts that differ are replaced, so the list is not
    // emptied and refilled at each keystroke in the start number. Another count needs a full Set.
    if (static_cast<int>(tracks_->GetCount()) == model_->GetRowCount()) {
        for (int row = 0; row < model_->GetRowCount(); ++row)
            if (tracks_->GetString(row) != rows[row])
                tracks_->SetString(row, rows[row]);
    } else {
        tracks_->Set(rows);
    }
    // Set drops the ticks, so they are drawn again from the model, which holds the real state.
    // Check sends no event and does not call the tick handler.
    for (int row = 0; row < model_->GetRowCount(); ++row)
        tracks_->Check(row, model_->IsTicked(row));
    if (top != wxNOT_FOUND && top < static_cast<int>(tracks_->GetCount()))
        tracks_->SetSelection(top);
}

// The model is rebuilt before the rows are fetched, so that the list shows texts from its new
// state rather than the previous one.
void CSaveTracksDlg::RefreshAll() {
    ReadNumbering();
    RebuildNames();
    FillTrackList();
}

// Central step after a change to naming, folder or type: controls go into the model, then its
// outputs, overwrite note and permission to save come back to the window.
void CSaveTracksDlg::RebuildNames() {
    // Read again here because the naming, folder and type handlers arrive without passing through
    // RefreshAll.
    ReadNumbering();
    const std::wstring folder = SaveTracksModel::FolderOfTemplate(pathTemplate_);
    folder_->ChangeValue(folder);
    model_->Rebuild(naming_->GetValue().ToStdWstring(), folder, settings_.Output);
    std::vector<std::wstring> lines;
    for (const auto &out : model_->GetOutputs())
        lines.push_back(out.shown);
    names_->SetLines(lines);
    FindWindow(wxID_OK)->Enable(model_->CanSave());
    note_->SetLabel(model_->AnyExists() ? L"*File already exists and will be overwritten" : L"");
    // Each output-type button shows whether it is the one in use.
    const int active =
        settings_.Output.External.Enabled ? static_cast<int>(External) : settings_.Output.FileType;
    for (const OutputFileTypeRow &row : GetOutputFileTypes()) {
        const int id = row.Code();
        auto *button = Find<wxRadioButton>(this, id);
        // Red marks a built-in type other than Wave. With Flac in use its button is red; once the
        // external encoder is on, active becomes that button's id and Flac returns to the default
        // colour, which wxNullColour restores.
        const bool red = id == active && id != Wave;
        button->SetForegroundColour(red ? *wxRED : wxNullColour);
    }
    const bool single = model_->GetRowCount() == 1;
    // Several tracks can always be given a start number, a single one only while its renumber box
    // is ticked. With several tracks all ticked, the box itself is greyed, but ReadNumbering still
    // reads its value.
    start_->Enable(!single || Find<wxCheckBox>(this, Consecutive)->GetValue());
    FindWindow(Consecutive)->Enable(single || !model_->AllTicked());
}

// Replaces the level text with its clamped and formatted form under the current mode, so it must
// run after either check box changes.
void CSaveTracksDlg::RefreshLevel() {
    const bool normalise = Find<wxCheckBox>(this, Normalise)->GetValue();
    const bool scale = Find<wxCheckBox>(this, Scale)->GetValue();
    level_->Enable(normalise || scale);
    level_->SetValue(SaveTracksModel::FormatLevel(
        SaveTracksModel::ClampLevel(level_->GetValue().ToStdWstring(), normalise, scale)));
    const bool resample = Find<wxCheckBox>(this, Resample)->GetValue();
    // Stored at once, not on OK, so the working settings agree with the check box when the label
    // is drawn or the resample dialog is opened.
    settings_.Output.Resample.Enabled = resample;
    FindWindow(ResampleConfig)->Enable(resample);
    rate_->SetLabel(resample ? settings_.Output.Resample.GetRateAndBitsText() : std::wstring());
    const bool cd = settings_.Output.Resample.IsCdFormat();
    // Red on white draws attention to a target that is not the CD format. With resampling off the
    // label is empty and the colours return to default.
    rate_->SetForegroundColour(resample && !cd ? *wxRED : wxNullColour);
    rate_->SetBackgroundColour(resample && !cd ? *wxWHITE : wxNullColour);
}

// Switches to a built-in type. The external flag must be cleared before RebuildNames, which reads
// it to find the active type and passes the settings to the model. The encoder choice is not
// touched, so it is still there if the user goes back.
void CSaveTracksDlg::ChooseType(int id) {
    settings_.Output.FileType = id;
    FindWindow(EncoderList)->Disable();
    FindWindow(Configure)->Enable(id != Wave);
    settings_.Output.External.Enabled = 0;
    RebuildNames();
}

// Switches to the external encoder, asking the source's hook, or the document's own check when
// there is none, whether the stored encoder can be used. If not, and the caller allows it, the
// list's selection takes its place. ApplyEncoderChoice passes false because it has just made that
// selection itself.
void CSaveTracksDlg::UseExternal(bool applyChoiceIfUnusable) {
    FindWindow(EncoderList)->Enable();
    bool usable = source_.isExternalEncoderAvailable
                      ? source_.isExternalEncoderAvailable()
                      : CPellar3Doc::IsExternalEncoderAvailable(settings_.Output);
    if (applyChoiceIfUnusable && !usable) {
        int n = Find<wxChoice>(this, EncoderList)->GetSelection();
        if (n != wxNOT_FOUND)
            settings_.Output.External.SelectEncoder(encoders_, n);
    }
    // The external flag now decides the output, so the built-in code is reset to Wave; the type
    // chosen before is not remembered.
    settings_.Output.FileType = Wave;
    FindWindow(Configure)->Enable();
    settings_.Output.External.Enabled = 1;
    RebuildNames();
}

void CSaveTracksDlg::ApplyEncoderChoice() {
    int n = Find<wxChoice>(this, EncoderList)->GetSelection();
    // The order matters: no selection is -1 and must be ruled out before it is used as an index.
    // If SelectEncoder refuses, the output type stays as it was.
    if (n != wxNOT_FOUND && n < encoders_.GetCount() &&
        settings_.Output.External.SelectEncoder(encoders_, n)) {
        auto *button = Find<wxRadioButton>(this, External);
        button->Enable();
        // Setting a radio button from code sends no event, so UseExternal has to be called
        // explicitly.
        button->SetValue(true);
        UseExternal(false);
    }
    // Needed when no encoder was taken; after UseExternal it repeats a rebuild already done.
    RebuildNames();
}

// Keeps the template in the form folder, slash, input name, which GetFolder later splits again.
// "/music/out//" with the input name "side1" gives "/music/out/side1". The length test stops a
// lone "/" from being trimmed to nothing.
void CSaveTracksDlg::SetOutputFolder(const std::wstring &folder) {
    std::wstring base = folder;
    while (base.size() > 1 && base.back() == L'/')
        base.pop_back();
    pathTemplate_ = base + L"/" + inputName_;
    RebuildNames();
}

void CSaveTracksDlg::OnChangeFolder() {
    CGetFileDlg dialog(this, GetFolder());
    if (dialog.ShowModal() == wxID_OK)
        SetOutputFolder(dialog.GetFolder());
}

// Collects what was not stored during editing, then checks and closes. Refusing the unknown-tags
// question returns with the window still open; the values already copied do no harm, as they are
// read afresh at the next OK.
void CSaveTracksDlg::OnOk() {
    OutputOptions &out = settings_.Output;
    out.Normalise = Find<wxCheckBox>(this, Normalise)->GetValue();
    out.Scale = Find<wxCheckBox>(this, Scale)->GetValue();
    out.Resample.Enabled = Find<wxCheckBox>(this, Resample)->GetValue();
    settings_.SaveSettings = Find<wxCheckBox>(this, SaveSettings)->GetValue() ? 1 : 0;
    // Clamped here too: a value typed just before OK never passed a level refresh.
    out.Gain = SaveTracksModel::GainFromText(level_->GetValue().ToStdWstring(), out.Normalise, out.Scale);
    if (model_->HasUnknownTags() &&
        ShowMessageBox(L"File names include unknown tags. Do you want to continue?",
                       MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    const std::wstring rule = naming_->GetValue().ToStdWstring();
    bool listed = false;
    // A rule counts as listed when it merely begins an entry, so typing "ab" with "abc" in the
    // list adds nothing to the saved rules.
    for (unsigned i = 0; i < naming_->GetCount() && !listed; ++i)
        listed = StartsWithNoCase(naming_->GetString(i).ToStdWstring(), rule);
    if (!listed) {
        out.Rules.Add(rule);
        out.Rules.Save(true);
    }
    // Stored whether or not it was added to the list, so the constructor can bring the exact text
    // back.
    out.NamingRule = rule;
    // Done for built-in types too, so the encoder highlighted in the list is the one kept in the
    // settings.
    int n = Find<wxChoice>(this, EncoderList)->GetSelection();
    if (n != wxNOT_FOUND && n < encoders_.GetCount())
        out.External.SelectEncoder(encoders_, n);
    EndModal(wxID_OK);
}

// Rows count from 0 and tracks from 1: outputs for rows 0 and 2 give tracks 1 and 3. This and the
// two getters below walk the same outputs in the same order, so equal positions describe the same
// file.
std::vector<int> CSaveTracksDlg::GetTracks() const {
    std::vector<int> tracks;
    for (const auto &out : model_->GetOutputs())
        tracks.push_back(out.row + 1);
    return tracks;
}

// These are the numbers the model assigned, which can differ from the track indexes when the start
// number or consecutive numbering changes them.
std::vector<int> CSaveTracksDlg::GetNumbers() const {
    std::vector<int> numbers;
    for (const auto &out : model_->GetOutputs())
        numbers.push_back(out.number);
    return numbers;
}

std::vector<std::wstring> CSaveTracksDlg::GetPaths() const {
    std::vector<std::wstring> paths;
    for (const auto &out : model_->GetOutputs())
        paths.push_back(out.path);
    return paths;
}
