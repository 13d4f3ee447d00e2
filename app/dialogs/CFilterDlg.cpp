/*
 * Runs the filter settings dialog on a working copy of the caller's options. Build creates the
 * controls and their handlers, then Initialise loads the settings into them. From there two
 * methods carry values back: RefreshControls stores the two sliders and updates captions and
 * enabled states, while Exchange stores the ticks, lists and cut-off edits and can refuse. Most
 * handlers end in NotifyTestPanel, which replays the audition if one is playing. An open test
 * panel blocks Apply, Test and Cancel until OnTestPanelClosed clears it.
 */
#include "app/dialogs/CFilterDlg.h"

#include "app/base/DpiApi.h"
#include "app/controls/CGraphButton.h"
#include "app/dialogs/CFirDlg.h"
#include "app/dialogs/CGraphDlg.h"
#include "app/dialogs/CTestFilterDlg.h"
#include "app/dialogs/FilterDialogModel.h"
#include "app/dialogs/FilterPreview.h"
#include "app/dialogs/RumbleDlg.h"
#include "app/dialogs/ToolTipTable.h"
#include "document/CPellar3Doc.h"
#include "dsp/EqualizerCurve.h"
#include "dsp/FirFilter.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "settings/SavedFilters.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

// Gives null when the id is absent or belongs to another control class. Callers use the result
// unchecked, so an id passed here must exist in the current mode.
template <class T> T *Find(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), T);
}

// Selects the current curve by its exact name, letter case included. If the list for this kind
// does not hold it, the first entry is selected, and the next Exchange stores that entry's curve.
void FillCurves(wxChoice *list, int kind, EqualizerCurveId current) {
    std::vector<const EqualizerCurve *> curves;
    ListEqualizerCurves(curves, kind);
    for (const EqualizerCurve *curve : curves)
        list->Append(curve->GetName());
    const int index = list->FindString(GetEqualizerCurveName(static_cast<int>(current)), true);
    list->SetSelection(index == wxNOT_FOUND ? 0 : index);
}

// An edit with its spin arrows and the "Cut-off:" and "Hz" labels around it.
wxSizer *CutoffRow(wxWindow *parent, int editId, int spinId, int low, int high, int value) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    // The label ids are derived from the edit's id so that RefreshControls can grey them together:
    // HumEdit 1389 gives 11389 for the caption and 21389 for the unit.
    row->Add(new wxStaticText(parent, editId + 10000, L"Cut-off:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto *edit = new wxTextCtrl(parent, editId, Format(L"%d", value), wxDefaultPosition,
                                parent->FromDIP(wxSize(60, -1)));
    row->Add(edit, 0);
    auto *spin = new wxSpinButton(parent, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    spin->SetRange(low, high);
    // Only the arrows' position is clamped. The edit shows the value as given, and Exchange checks
    // it against the range.
    spin->SetValue(std::clamp(value, low, high));
    row->Add(spin, 0, wxEXPAND);
    row->Add(new wxStaticText(parent, editId + 20000, L"Hz"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    // The arrows change only the text; the setting follows when Exchange next reads the edit.
    // ChangeValue raises no text event.
    spin->Bind(wxEVT_SPIN,
               [edit](wxSpinEvent &event) { edit->ChangeValue(Format(L"%d", event.GetPosition())); });
    return row;
}

} // namespace

// The options are copied, but the saved filters are held by reference and the document and player
// by pointer, so these must outlive the dialog. Build comes before Initialise, which looks the
// controls up by id.
CFilterDlg::CFilterDlg(wxWindow *parent, SavedFilters &filters, CPellar3Doc *doc, bool configure,
                       const FilterOptions &source, FilterTestPlayer *player)
    : settings(source), filters_(filters), doc_(doc), player_(player), configure_(configure) {
    Create(parent, 164, configure ? L"Configure Filters" : L"Apply Filter(s)");
    Build();
    Initialise();
}

CFilterDlg::~CFilterDlg() {
    // Playback stops before the preview is released, because the panel was constructed on that
    // preview.
    if (testPanel_)
        testPanel_->StopPlaying();
    // The panel window goes with the dialog; the samples it filtered are put back here.
    preview_.reset();
}

// Uses the recording's own rate. Without a document, or with a rate of zero or less, it falls back
// to the rate the settings give.
int CFilterDlg::GetSampleRate() const {
    const int rate = doc_ ? doc_->GetReader().GetFormat().sampleRate : 0;
    return rate > 0 ? rate : settings.GetRateInUse();
}

// Creates the layout for both modes. The summary, the replace and superimpose buttons and the save
// box exist only in apply mode, so code that reaches for them must test configure_ first.
void CFilterDlg::Build() {
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *columns = new wxBoxSizer(wxHORIZONTAL);
    auto *left = new wxFlexGridSizer(2, 6, 8);

    left->Add(new wxCheckBox(this, HissCheck, L"Hiss"), 0, wxALIGN_CENTER_VERTICAL);
    auto *hissBox = new wxStaticBoxSizer(new wxStaticBox(this, HissGroup, L"Hiss Filter"), wxVERTICAL);
    wxStaticBox *hissGroup = hissBox->GetStaticBox();
    // The slider is a child of the static box, not of the dialog itself; FindWindow still reaches
    // it because it searches descendants too.
    hiss_ = new wxSlider(hissGroup, HissSlider, 0, 0, 3, wxDefaultPosition, FromDIP(wxSize(220, -1)),
                         wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    // Inset from the group's frame, which GTK draws around the children's own extent.
    hissBox->Add(hiss_, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    auto *hissLabels = new wxBoxSizer(wxHORIZONTAL);
    hissLabels->Add(new wxStaticText(hissGroup, HissOff, L"Off"));
    hissLabels->AddStretchSpacer();
    hissLabels->Add(new wxStaticText(hissGroup, HissMin, L"Min. Effect"));
    hissLabels->AddStretchSpacer();
    hissLabels->Add(new wxStaticText(hissGroup, HissMax, L"Max. Effect"));
    hissBox->Add(hissLabels, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    left->Add(hissBox, 0, wxEXPAND);

    left->Add(new wxCheckBox(this, TrebleCheck, L"Treble"), 0, wxALIGN_CENTER_VERTICAL);
    auto *trebleRow = new wxBoxSizer(wxHORIZONTAL);
    auto *trebleBox =
        new wxStaticBoxSizer(new wxStaticBox(this, TrebleGroup, L"Treble Cut/Lift"), wxVERTICAL);
    wxStaticBox *trebleGroup = trebleBox->GetStaticBox();
    treble_ = new wxSlider(trebleGroup, TrebleSlider, 0, -6, 6, wxDefaultPosition, FromDIP(wxSize(220, -1)),
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    treble_->SetPageSize(1);
    trebleBox->Add(treble_, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    auto *trebleLabels = new wxBoxSizer(wxHORIZONTAL);
    trebleLabels->Add(new wxStaticText(trebleGroup, TrebleCut, L"Cut"));
    trebleLabels->AddStretchSpacer();
    trebleLabels->Add(new wxStaticText(trebleGroup, TrebleOff, L"Off"));
    trebleLabels->AddStretchSpacer();
    trebleLabels->Add(new wxStaticText(trebleGroup, TrebleLift, L"Lift"));
    trebleBox->Add(trebleLabels, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    trebleRow->Add(trebleBox, 1, wxEXPAND);
    trebleRow->Add(new wxButton(this, TrebleResponse, L"...", wxDefaultPosition, FromDIP(wxSize(44, -1))), 0,
                   wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    left->Add(trebleRow, 0, wxEXPAND);

    left->Add(new wxCheckBox(this, HumCheck, L"Hum"), 0, wxALIGN_CENTER_VERTICAL);
    // The limits 10 to 2000 here, and 10 to 100 for rumble below, appear again in Exchange's
    // table; change both places together or the arrows will offer values that Exchange refuses.
    left->Add(CutoffRow(this, HumEdit, HumSpin, 10, 2000, settings.HumCutoffFrequency), 0);
    left->Add(new wxCheckBox(this, RumbleCheck, L"Rumble"), 0, wxALIGN_CENTER_VERTICAL);
    auto *rumbleRow = new wxBoxSizer(wxHORIZONTAL);
    rumbleRow->Add(CutoffRow(this, RumbleEdit, RumbleSpin, 10, 100, settings.RumbleCutoffFrequency), 0);
    // The rumble dialog has no control of its own in the layout: this button opens it.
    rumbleRow->Add(new wxButton(this, RumbleDialog, L"...", wxDefaultPosition, FromDIP(wxSize(44, -1))), 0,
                   wxLEFT, 8);
    left->Add(rumbleRow, 0);
    left->Add(new wxCheckBox(this, EqCheck, L"EQ"), 0, wxALIGN_CENTER_VERTICAL);
    auto *eqRow = new wxBoxSizer(wxHORIZONTAL);
    device_ = new wxChoice(this, DeviceList);
    eqRow->Add(device_, 1);
    eqRow->Add(new wxStaticText(this, wxID_ANY, L"->"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    recording_ = new wxChoice(this, RecordingList);
    eqRow->Add(recording_, 1);
    left->Add(eqRow, 0, wxEXPAND);
    columns->Add(left, 0, wxALL, 8);

    auto *right = new wxBoxSizer(wxVERTICAL);
    auto *graphicRow = new wxBoxSizer(wxHORIZONTAL);
    graphicRow->Add(new wxCheckBox(this, GraphicCheck, L"Graphic"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    saved_ = new wxChoice(this, SavedList, wxDefaultPosition, FromDIP(wxSize(160, -1)));
    graphicRow->Add(saved_, 1, wxRIGHT, 6);
    graphicRow->Add(new wxButton(this, NewEdit, L"New/Edit.."), 0);
    right->Add(graphicRow, 0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxStaticText(this, wxID_ANY, L"Graphical Equaliser"), 0);
    graph_ = new CGraphButton(this, Graph, wxDefaultPosition, FromDIP(wxSize(320, 170)));
    right->Add(graph_, 1, wxEXPAND);
    columns->Add(right, 1, wxEXPAND | wxALL, 8);
    top->Add(columns, 1, wxEXPAND);

    auto *apply = new wxButton(this, wxID_OK, configure_ ? L"OK" : L"Apply");
    // Created in both modes, though configure mode hides it and puts it in no sizer, and OnTest
    // returns early there.
    auto *test = new wxButton(this, Test, L"Test...");
    auto *cancel = new wxButton(this, wxID_CANCEL, L"Cancel");
    // Cancel is the default button, so Enter does not apply the filters by default.
    cancel->SetDefault();
    if (configure_) {
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        row->AddStretchSpacer();
        row->Add(apply, 0, wxRIGHT, 6);
        row->Add(cancel, 0);
        test->Hide();
        top->Add(row, 0, wxEXPAND | wxALL, 8);
    } else {
        // applyGroup_ stays null in configure mode. Its users, OnTest and OnTestPanelClosed, touch
        // it only after an early return or a check that rules that mode out.
        applyGroup_ = new wxStaticBoxSizer(new wxStaticBox(this, ApplyGroup, L"Apply Selected Filter(s)"),
                                           wxHORIZONTAL);
        auto *choices = new wxBoxSizer(wxVERTICAL);
        choices->Add(new wxStaticText(this, Summary, L"", wxDefaultPosition, FromDIP(wxSize(250, 50))), 0,
                     wxBOTTOM, 4);
        // wxRB_GROUP starts the group and the next radio button joins it, so the two exclude each
        // other.
        choices->Add(new wxRadioButton(this, Replace, L"Replace Existing", wxDefaultPosition, wxDefaultSize,
                                       wxRB_GROUP));
        choices->Add(new wxRadioButton(this, Superimpose, L"Superimpose"));
        choices->Add(new wxCheckBox(this, SaveSettings, L"Save Settings"), 0, wxTOP, 4);
        applyGroup_->Add(choices, 0, wxALL, 4);
        applyGroup_->AddStretchSpacer();
        auto *buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(apply, 0, wxRIGHT, 6);
        buttons->Add(test, 0, wxRIGHT, 6);
        buttons->Add(cancel, 0);
        applyGroup_->Add(buttons, 0, wxALIGN_BOTTOM | wxALL, 4);
        top->Add(applyGroup_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    }
    SetSizerAndFit(top);
    // Turns off wxDialog's own Escape handling; the key hook below sends Escape through OnCancel,
    // where an open test panel can refuse it.
    SetEscapeId(wxID_NONE);

    for (int id : {HissCheck, TrebleCheck, GraphicCheck, EqCheck, RumbleCheck, HumCheck})
        Bind(
            wxEVT_CHECKBOX,
            [this](wxCommandEvent &) {
                // Exchange stores the ticks and checks both cut-offs. If it refuses, the message
                // has been shown and neither the controls nor the audition are updated.
                if (!Exchange())
                    return;
                RefreshControls();
                NotifyTestPanel();
            },
            id);
    for (int id : {Replace, Superimpose})
        Bind(
            wxEVT_RADIOBUTTON,
            [this](wxCommandEvent &) {
                // The mode is stored directly, without Exchange, so choosing it brings up no
                // cut-off message unless the test panel is playing.
                settings.Replace = Find<wxRadioButton>(this, Replace)->GetValue() ? FilterApplyMode::Replace
                                                                                  : FilterApplyMode::Super;
                RefreshControls();
                NotifyTestPanel();
            },
            id);
    for (wxSlider *slider : {hiss_, treble_})
        slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent &) {
            // This call is what stores the slider positions; Exchange does not read the sliders.
            RefreshControls();
            NotifyTestPanel();
        });
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent &) { OnSavedChosen(); }, SavedList);
    // A new curve is read at once only while the panel plays. Otherwise it waits in the list until
    // the next Exchange.
    for (int id : {DeviceList, RecordingList})
        Bind(
            wxEVT_CHOICE, [this](wxCommandEvent &) { NotifyTestPanel(); }, id);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { NotifyTestPanel(); }, Graph);
    // Bound on the graph itself because mouse events do not propagate to the parent window, unlike
    // the command events bound on the dialog.
    graph_->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent &) { OnEditGraphic(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnEditGraphic(); }, NewEdit);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnTrebleResponse(); }, TrebleResponse);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnRumble(); }, RumbleDialog);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnTest(); }, Test);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnApply(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent &event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnCancel();
            return;
        }
        // Other keys must be skipped on, or the controls would never receive them.
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &event) {
        // A close that cannot be vetoed goes through even with the test panel open; the destructor
        // then stops playback and releases the preview.
        if (event.CanVeto() && RefuseWhileTesting()) {
            event.Veto();
            return;
        }
        EndModal(wxID_CANCEL);
    });
}

// Loads the settings into the controls and settles which graphic curve is shown. The roll-off the
// caller passed in is overwritten.
void CFilterDlg::Initialise() {
    // The rumble dialog may change the roll-off afterwards.
    settings.RumbleRollOff = 1000;
    // Out-of-range strengths are clamped for the sliders, and RefreshControls below stores the
    // clamped value back: a treble of 9 shows as 6 and becomes 6 in the settings.
    hiss_->SetValue(std::clamp(settings.HissSubtractValue, 0, 3));
    treble_->SetValue(std::clamp(settings.Treble, -6, 6));
    FillCurves(device_, 1, settings.DeviceEq);
    FillCurves(recording_, -1, settings.RecordingEq);
    Find<wxCheckBox>(this, HissCheck)->SetValue(settings.HissEnabled);
    Find<wxCheckBox>(this, TrebleCheck)->SetValue(settings.TrebleEnabled);
    Find<wxCheckBox>(this, HumCheck)->SetValue(settings.HumEnabled);
    Find<wxCheckBox>(this, RumbleCheck)->SetValue(settings.RumbleEnabled);
    Find<wxCheckBox>(this, GraphicCheck)->SetValue(settings.GraphicEnabled);
    Find<wxCheckBox>(this, EqCheck)->SetValue(settings.EqEnabled);
    if (!configure_) {
        // Any mode other than Super selects the Replace button.
        Find<wxRadioButton>(this, settings.Replace == FilterApplyMode::Super ? Superimpose : Replace)
            ->SetValue(true);
        Find<wxCheckBox>(this, SaveSettings)->SetValue(settings.SaveSettings);
    }
    // The list has to be filled before a saved name can be selected in it.
    FillSavedList();
    // A curve in point form keeps its saved filter's name while it is that filter's curve (an edit on
    // the graph made it another).
    if (!settings.Profile.IsTableMode() && !filters_.HoldsCurve(settings.GraphicFilter, settings.Profile))
        settings.GraphicFilter.clear();
    // A curve in table form is reloaded from the saved filter of that name, or reset when the name
    // is empty or not listed. A curve in point form is kept as it came; if its name was cleared
    // above, the list simply shows no selection.
    bool found = false;
    if (!settings.GraphicFilter.empty())
        found = saved_->SetStringSelection(settings.GraphicFilter);
    if (settings.Profile.IsTableMode()) {
        if (found)
            filters_.GetProfile(settings.GraphicFilter, settings.Profile);
        else
            settings.Profile.Reset();
    }
    RefreshControls();
    // The graph is given the address of settings.Profile, a member of this dialog. Later changes
    // assign into that same object and then call this again to show the new curve.
    graph_->SetEqualizerProfile(&settings.Profile, 10);
    EnableToolTips();
    CentreOnParent();
}

void CFilterDlg::GetToolTipText(int id, std::wstring &text) {
    // Static, so the table is built on the first call and kept for later ones.
    static const ToolTipTable tips = {
        {HissCheck, L"enable the hiss filter"},
        {HissSlider, L"set the strength of the hiss filter"},
        {TrebleCheck, L"enable the treble filter"},
        {TrebleSlider, L"set the strength of the treble filter"},
        {HumCheck, L"enable the hum filter"},
        {RumbleCheck, L"enable the rumble filter"},
        {GraphicCheck, L"enable the graphic filter/equaliser"},
        {SavedList, L"select the graphic filter to be applied"},
        {NewEdit, L"create a new graphic filter or edit the selected one"},
        {Graph, L"thumbnail of selected graphic filter"},
        {Replace, L"replace the existing filter (if present)"},
        {Superimpose, L"superimpose on any existing filter(s)"},
        {SaveSettings, L"remember filter settings between sessions"},
        {wxID_OK, L"apply the selected filter"},
        {Test, L"test the selected filter"},
    };
    TipFromTable(tips, id, text);
}

// Clearing the list also drops its selection, so a caller that wants one must select the name
// again afterwards.
void CFilterDlg::FillSavedList() {
    saved_->Clear();
    for (int i = 0; i < filters_.GetCount(); ++i)
        saved_->Append(filters_.ElementAt(i).Name);
}

// Copies ticks, lists and cut-offs into the settings. The ticks and lists are stored before the
// edits are checked, so a false result does not mean the settings are unchanged. The hiss and
// treble strengths are not read here; RefreshControls keeps those.
bool CFilterDlg::Exchange() {
    settings.HissEnabled = Find<wxCheckBox>(this, HissCheck)->GetValue();
    settings.TrebleEnabled = Find<wxCheckBox>(this, TrebleCheck)->GetValue();
    settings.HumEnabled = Find<wxCheckBox>(this, HumCheck)->GetValue();
    settings.RumbleEnabled = Find<wxCheckBox>(this, RumbleCheck)->GetValue();
    settings.GraphicEnabled = Find<wxCheckBox>(this, GraphicCheck)->GetValue();
    settings.EqEnabled = Find<wxCheckBox>(this, EqCheck)->GetValue();
    // With nothing selected the name becomes empty, here and in the profile. The curve's points
    // are not reloaded by this.
    settings.GraphicFilter = saved_->GetStringSelection().ToStdWstring();
    settings.Profile.SetName(settings.GraphicFilter);
    // The lists hold only curve names, so the identifiers are found again from the selected text.
    settings.DeviceEq =
        static_cast<EqualizerCurveId>(FindEqualizerCurve(device_->GetStringSelection().ToStdWstring()));
    settings.RecordingEq =
        static_cast<EqualizerCurveId>(FindEqualizerCurve(recording_->GetStringSelection().ToStdWstring()));
    if (!configure_) {
        settings.Replace = Find<wxRadioButton>(this, Replace)->GetValue() ? FilterApplyMode::Replace
                                                                          : FilterApplyMode::Super;
        settings.SaveSettings = Find<wxCheckBox>(this, SaveSettings)->GetValue();
    }
    struct Field {
        int id;
        int low, high;
        int *value;
    };
    // Both edits are checked whether or not their filter is ticked, rumble first. With 150 in the
    // rumble edit, above its limit of 100, the method returns false there: the old rumble value
    // stays and the hum edit is not read.
    for (const Field &field : {Field{RumbleEdit, 10, 100, &settings.RumbleCutoffFrequency},
                               Field{HumEdit, 10, 2000, &settings.HumCutoffFrequency}}) {
        auto *edit = Find<wxTextCtrl>(this, field.id);
        std::wstring message;
        const std::optional<int> value =
            filter_dialog::CheckRange(edit->GetValue().ToStdWstring(), field.low, field.high, message);
        if (!value) {
            ShowMessageBox(message, MB_OK | MB_ICONWARNING);
            // The focus and selection let the user type over the rejected value straight away.
            edit->SetFocus();
            edit->SelectAll();
            return false;
        }
        *field.value = *value;
    }
    return true;
}

// Works from the ticks in the controls, not from the settings, so it gives the right states even
// before an Exchange. It also stores both slider positions, so it is more than a repaint.
void CFilterDlg::RefreshControls() {
    settings.HissSubtractValue = hiss_->GetValue();
    // The hiss slider is enabled for either filter because OnApply uses its position as the hum
    // strength too.
    const bool hissOrHum =
        Find<wxCheckBox>(this, HissCheck)->GetValue() || Find<wxCheckBox>(this, HumCheck)->GetValue();
    FindWindow(HissGroup)->SetLabel(filter_dialog::HissCaption(settings.HissSubtractValue));
    for (int id : {HissSlider, HissGroup, HissOff, HissMin, HissMax})
        FindWindow(id)->Enable(hissOrHum);

    settings.Treble = treble_->GetValue();
    const bool treble = Find<wxCheckBox>(this, TrebleCheck)->GetValue();
    FindWindow(TrebleGroup)->SetLabel(filter_dialog::TrebleCaption(settings.Treble));
    for (int id : {TrebleSlider, TrebleGroup, TrebleCut, TrebleOff, TrebleLift, TrebleResponse})
        FindWindow(id)->Enable(treble);

    const bool graphic = Find<wxCheckBox>(this, GraphicCheck)->GetValue();
    for (int id : {SavedList, Graph, NewEdit})
        FindWindow(id)->Enable(graphic);
    const bool hum = Find<wxCheckBox>(this, HumCheck)->GetValue();
    // The casts give the list one element type: the enumerators and the sums, which are plain int,
    // would not deduce together.
    for (int id : {int(HumEdit), int(HumSpin), HumEdit + 10000, HumEdit + 20000})
        FindWindow(id)->Enable(hum);
    const bool rumble = Find<wxCheckBox>(this, RumbleCheck)->GetValue();
    for (int id : {int(RumbleEdit), int(RumbleSpin), RumbleEdit + 10000, RumbleEdit + 20000})
        FindWindow(id)->Enable(rumble);
    const bool eq = Find<wxCheckBox>(this, EqCheck)->GetValue();
    device_->Enable(eq);
    recording_->Enable(eq);

    // Without a document the summary keeps its empty text; in configure mode the label does not
    // exist.
    if (!configure_ && doc_)
        FindWindow(Summary)->SetLabel(filter_dialog::AppliedSummary(doc_->GetFilterState().Applied()));
}

// Does nothing unless the panel is playing, so handlers can call it freely. When Exchange refuses
// an edit, its message appears and the replay is skipped.
void CFilterDlg::NotifyTestPanel() {
    if (!testPanel_ || !testPanel_->IsPlaying())
        return;
    if (!Exchange())
        return;
    testPanel_->Replay();
}

void CFilterDlg::OnSavedChosen() {
    const std::wstring name = saved_->GetStringSelection().ToStdWstring();
    // Fills the profile in place from the saved filter, so the graph's pointer stays valid.
    filters_.GetProfile(name, settings.Profile);
    settings.GraphicFilter = name;
    graph_->SetEqualizerProfile(&settings.Profile, 10);
    // This is the window's repaint, not RefreshControls.
    Refresh();
    NotifyTestPanel();
}

void CFilterDlg::OnEditGraphic() {
    // A double click on the graph arrives here as well, so the button's state stands in for the
    // Graphic tick.
    if (!FindWindow(NewEdit)->IsEnabled())
        return;
    // The editor works on its own copy of the curve, and settings.Profile is replaced only after
    // OK. The saved filters are handed over themselves, not as a copy.
    CGraphDlg editor(filters_, this);
    // The editor shows the curve where the thumbnail does: where the recording uses it, or as drawn
    // for the batch.
    editor.profile = settings.Profile;
    editor.filterName = saved_->GetStringSelection().ToStdWstring();
    editor.Initialise();
    if (editor.ShowModal() != wxID_OK)
        return;
    // The list is rebuilt in case the editor changed the saved filters, which loses the selection.
    // An empty name leaves nothing selected.
    FillSavedList();
    if (!editor.filterName.empty())
        saved_->SetStringSelection(editor.filterName);
    settings.Profile = editor.profile;
    settings.GraphicFilter = editor.filterName;
    graph_->SetEqualizerProfile(&settings.Profile, 10);
    NotifyTestPanel();
}

// Draws the response for the slider's present position, or for a strength of 0 when treble is
// unticked.
void CFilterDlg::OnTrebleResponse() {
    const bool on = Find<wxCheckBox>(this, TrebleCheck)->GetValue();
    FirFilterTreble filter(GetSampleRate(), on ? treble_->GetValue() : 0);
    CFirDlg dialog(this);
    dialog.ShowResponse(filter, GetSampleRate(), false);
    dialog.ShowModal();
}

void CFilterDlg::OnRumble() {
    RumbleDlg dialog(GetSampleRate(), settings, this);
    if (dialog.ShowModal() == wxID_OK) {
        // The edit must show the new cut-off, because Exchange reads the edit and would otherwise
        // put the old number back. A cut-off of 0 is not written: it lies below the edit's minimum
        // of 10, so the existing text stands.
        if (settings.RumbleCutoffFrequency != 0)
            Find<wxTextCtrl>(this, RumbleEdit)->ChangeValue(Format(L"%d", settings.RumbleCutoffFrequency));
        NotifyTestPanel();
    }
}

// True means the caller must give up. The beep and the focus change are part of the refusal, so
// call this only in answer to a user action.
bool CFilterDlg::RefuseWhileTesting() {
    if (!testPanel_)
        return false;
    wxBell();
    testPanel_->SetFocus();
    return true;
}

void CFilterDlg::OnTest() {
    // The refusal is tested first so that a second request beeps even when another condition would
    // also stop it.
    if (RefuseWhileTesting() || !doc_ || configure_)
        return;
    // Comes before the preview and the panel are made, so that neither starts with an unchecked
    // cut-off.
    if (!Exchange())
        return;
    // Created at the first test and kept for later ones; closing the panel only restores it.
    if (!preview_)
        preview_ = std::make_unique<FilterPreview>(*doc_, settings);
    testPanel_ = new CTestFilterDlg(*this, *doc_, *preview_, player_);
    // The buttons are hidden, not destroyed, and OnTestPanelClosed shows them again. The casts
    // bring wxID_OK and the dialog's own ids to one type.
    for (int id : {static_cast<int>(wxID_OK), static_cast<int>(Test), static_cast<int>(wxID_CANCEL)})
        FindWindow(id)->Hide();
    // The panel's right edge 5 dialog units inside the group's, its top 7 below the group's top (the
    // group's own frame and caption count towards both).
    wxSize spacing7, spacing5;
    GetDialogSpacing(this, spacing7, spacing5);
    int boxTop = 0, boxOther = 0;
    applyGroup_->GetStaticBox()->GetBordersForSizer(&boxTop, &boxOther);
    testPlace_ = new wxBoxSizer(wxVERTICAL);
    // The frame's own border already supplies part of the distance, so only the rest is added,
    // never less than zero: a spacing of 12 with a border of 20 gives 0, not -8.
    testPlace_->AddSpacer(std::max(0, spacing7.y - boxTop));
    testPlace_->Add(testPanel_, 0, wxRIGHT, std::max(0, spacing7.x - boxOther));
    applyGroup_->Add(testPlace_, 0, wxALIGN_TOP);
    // The dialog is resized to hold the panel before the children are laid out.
    GetSizer()->Fit(this);
    Layout();
    testPanel_->SetFocus();
}

void CFilterDlg::OnTestPanelClosed() {
    // Cleared first, since this pointer is what RefuseWhileTesting and IsTestPanelOpen go by;
    // Apply, Test and Cancel work again from here.
    testPanel_ = nullptr;
    // Removing a nested sizer also deletes it, so the pointer is cleared next. The panel window is
    // not destroyed by this.
    if (testPlace_)
        applyGroup_->Remove(testPlace_);
    testPlace_ = nullptr;
    for (int id : {static_cast<int>(wxID_OK), static_cast<int>(Test), static_cast<int>(wxID_CANCEL)})
        FindWindow(id)->Show();
    // Undoes the preview's work on the recording but keeps the object for the next test.
    if (preview_)
        preview_->Restore();
    GetSizer()->Fit(this);
    Layout();
    // The focus was in the panel, now hidden: keys (F1 among them) would reach nothing until Tab.
    FindWindow(Test)->SetFocus();
}

// Ends the dialog with OK only when Exchange accepts both edits; otherwise it stays open at the
// rejected one.
void CFilterDlg::OnApply() {
    if (RefuseWhileTesting())
        return;
    // The one slider sets both strengths.
    settings.HumSubtractValue = settings.HissSubtractValue;
    if (!Exchange())
        return;
    // Stores the slider positions once more, which is why the hum strength is copied again
    // afterwards: with the slider at 2, both strengths leave as 2.
    RefreshControls();
    settings.HumSubtractValue = settings.HissSubtractValue;
    EndModal(wxID_OK);
}

// The working copy may already have been changed by the handlers and is not rolled back, so a
// caller should take it only after wxID_OK.
void CFilterDlg::OnCancel() {
    if (RefuseWhileTesting())
        return;
    EndModal(wxID_CANCEL);
}
