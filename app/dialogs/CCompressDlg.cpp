/*
 * Shows the compression settings of all output formats but enables just the part that belongs to
 * the current file type. The MP3 part goes through mp3_, a model that keeps mode and slider
 * position, with SwitchMode and SetUpMode moving data between it and the controls. The external
 * encoder part edits the command line of the encoder chosen by output_.External.Id. OnOk checks
 * that line first, then gathers the controls into output_ and closes the dialog.
 */
#include "app/dialogs/CCompressDlg.h"

#include "app/controls/CSliderCtrlEx.h"
#include "app/controls/DropDownWidth.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "settings/ExternalEncoders.h"
#include "settings/MostRecentlyUsedOptions.h"
#include "settings/OutputFileTypes.h"

#include <algorithm>
#include <cwctype>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Gives null when the id is absent or belongs to another class. The callers here use the result
// directly, so id and type must match the control created in the constructor.
template <class T> T *Find(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), T);
}

// Folds case for ASCII letters only: "Lame" equals "LAME", but "Ä" and "ä" differ. The size test
// comes first because std::equal reads as many characters from b as a has.
bool EqualsNoCase(const std::wstring &a, const std::wstring &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return (x < 128 ? std::towlower(x) : x) == (y < 128 ? std::towlower(y) : y);
           });
}

wxChoice *MakeChoice(wxWindow *parent, int id, std::initializer_list<const wchar_t *> items, int index) {
    auto *choice = new wxChoice(parent, id);
    for (const wchar_t *item : items)
        choice->Append(item);
    // Pulls a stored index into the list: with four items, 7 selects the last one and -1 the
    // first. The list must not be empty, or the upper bound would fall below the lower.
    choice->SetSelection(std::clamp(index, 0, int(items.size()) - 1));
    return choice;
}

} // namespace

// The output options arrive as a const reference and are edited in output_, so the caller's object
// stays unchanged. All controls are created first, then enabled by file type, and the MP3 slider
// gets its real range last, from SetUpMode.
CCompressDlg::CCompressDlg(ExternalEncoders &encoders, MostRecentlyUsedOptions &history,
                           const OutputOptions &output, wxWindow *parent)
    : encoders_(encoders), history_(history), output_(output), mp3_(output.Mp3Settings) {
    Create(parent, 209, L"Compression Settings");
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->Add(new wxStaticText(this, wxID_ANY, L"Ape"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(MakeChoice(this, ApeLevel, {L"Fast", L"Normal", L"High", L"Extra High"}, output_.ApeLevel), 1,
              wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Ogg"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(MakeChoice(this, OggQuality,
                         {L"Minimum (56k)", L"Low (72k)", L"Medium Low (96k)", L"Medium (120k)",
                          L"Medium High (160k)", L"High (210k)", L"Maximum (400k)"},
                         output_.OggQuality),
              1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Flac"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(
        MakeChoice(this, FlacLevel, {L"Fast (0)", L"Optimum (5)", L"Extra High (8)"}, output_.FlacLevel), 1,
        wxEXPAND);
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);

    auto *mp3Box = new wxStaticBoxSizer(wxVERTICAL, this, L"Mp3");
    wxWindow *mb = mp3Box->GetStaticBox();
    auto *modes = new wxBoxSizer(wxHORIZONTAL);
    modes->Add(new wxRadioButton(mb, Vbr, L"VBR", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxRIGHT,
               8);
    modes->Add(new wxRadioButton(mb, Abr, L"ABR"), 0, wxRIGHT, 8);
    modes->Add(new wxRadioButton(mb, Cbr, L"CBR"), 0, wxRIGHT, 8);
    mp3Box->Add(modes, 0, wxALL, 3);
    auto *labelRow = new wxBoxSizer(wxHORIZONTAL);
    labelRow->Add(new wxStaticText(mb, SliderLabel, L"", wxDefaultPosition, FromDIP(wxSize(140, -1))), 1);
    auto *value = new wxTextCtrl(mb, SliderValue, L"", wxDefaultPosition, FromDIP(wxSize(50, -1)));
    labelRow->Add(value);
    mp3Box->Add(labelRow, 0, wxEXPAND | wxALL, 3);
    auto *sliderRow = new wxBoxSizer(wxHORIZONTAL);
    sliderRow->Add(new wxStaticText(mb, LeftLabel, L"", wxDefaultPosition, FromDIP(wxSize(45, -1))), 0,
                   wxALIGN_CENTER_VERTICAL);
    // The range 1 to 10 is a placeholder until SetUpMode sets the one for the current mode.
    slider_ = new CSliderCtrlEx(mb, Slider, 1, 1, 10, wxDefaultPosition, FromDIP(wxSize(220, -1)));
    slider_->SetBuddyEdit(value, false);
    sliderRow->Add(slider_, 1, wxEXPAND);
    sliderRow->Add(new wxStaticText(mb, RightLabel, L"", wxDefaultPosition, FromDIP(wxSize(45, -1))), 0,
                   wxALIGN_CENTER_VERTICAL);
    mp3Box->Add(sliderRow, 0, wxEXPAND | wxALL, 3);
    top->Add(mp3Box, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto *extBox = new wxStaticBoxSizer(wxVERTICAL, this, L"External Encoder");
    wxWindow *eb = extBox->GetStaticBox();
    extBox->Add(new wxStaticText(eb, EncoderName, L""), 0, wxALL, 3);
    command_ = new wxComboBox(eb, CommandLine, L"", wxDefaultPosition, FromDIP(wxSize(360, -1)));
    for (const std::wstring &entry : history_.GetEntries())
        command_->Append(entry);
    command_->ChangeValue(output_.External.Encoder.CommandString);
    // Command lines are long: the list shows them whole when it drops down.
    LetDropDownFitEntries(*command_);
    extBox->Add(command_, 0, wxEXPAND | wxALL, 3);
    extBox->Add(new wxButton(eb, RestoreDefaults, L"Restore Defaults"), 0, wxALL, 3);
    top->Add(extBox, 0, wxEXPAND | wxALL, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    // Without a chosen encoder the name label stays empty.
    if (const Encoder *chosen = ChosenEncoder())
        Find<wxStaticText>(this, EncoderName)
            ->SetLabel(GetPathFileName(chosen->FilePath) + L" --- " + chosen->Extension);
    const int type = output_.FileType;
    const OutputFileTypeRow *row = FindOutputFileType(type);
    // An unknown file type has no row and counts as uncompressed, which leaves the level lists and
    // the MP3 controls disabled.
    const OutputCompression compression = row ? row->compression : OutputCompression::None;
    FindWindow(ApeLevel)->Enable(compression == OutputCompression::ApeLevel);
    FindWindow(OggQuality)->Enable(compression == OutputCompression::OggQuality);
    FindWindow(FlacLevel)->Enable(compression == OutputCompression::FlacLevel);
    // An external encoder's type is Wave.
    const bool external = type == int(OutputFileType::Wave);
    for (int id : {int(EncoderName), int(CommandLine), int(RestoreDefaults)})
        FindWindow(id)->Enable(external);
    const bool mp3 = compression == OutputCompression::Mp3Bitrate;
    for (int id : {int(Vbr), int(Abr), int(Cbr), int(Slider), int(SliderValue)})
        FindWindow(id)->Enable(mp3);
    SetUpMode(mp3_.GetMode());

    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { SwitchMode(Mp3BitrateMode::Variable); }, Vbr);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { SwitchMode(Mp3BitrateMode::Average); }, Abr);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { SwitchMode(Mp3BitrateMode::Constant); }, Cbr);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // Takes the command line held in the encoder table, so it undoes edits made since the
            // dialog opened. Nothing is stored until OK.
            if (const Encoder *chosen = ChosenEncoder())
                command_->SetValue(chosen->CommandString);
        },
        RestoreDefaults);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    // Needs the finished controls, as it walks those that exist now.
    EnableToolTips();
    CentreOnParent();
}

// Returns null unless the stored id is a valid index: with three encoders, 0 to 2 are accepted,
// while -1 and 3 give null. Callers must handle null.
const Encoder *CCompressDlg::ChosenEncoder() const {
    const int id = output_.External.Id;
    return id >= 0 && id < encoders_.GetCount() ? &encoders_.GetAt(id) : nullptr;
}

// Adapts labels, slider and radio buttons to a mode. The position comes from mp3_, so the model
// must already be in that mode when this is called.
void CCompressDlg::SetUpMode(Mp3BitrateMode mode) {
    const CompressChoice::SliderSetup setup = CompressChoice::GetSetup(mode);
    Find<wxStaticText>(this, SliderLabel)->SetLabel(setup.label);
    Find<wxStaticText>(this, LeftLabel)->SetLabel(setup.left);
    Find<wxStaticText>(this, RightLabel)->SetLabel(setup.right);
    // The quality scale takes every value; the bit rates only those listed.
    if (setup.ticks.empty())
        slider_->SetRangeWithTicks(setup.minimum, setup.maximum, 0);
    else
        slider_->SetTickValues(setup.ticks);
    // Set after the range, because the slider would otherwise limit the value to the previous
    // mode's range. The clamp keeps a stored position outside the scale at its nearest end.
    slider_->SetValue(std::clamp(mp3_.GetPosition(), setup.minimum, setup.maximum));
    Find<wxRadioButton>(this, Vbr)->SetValue(mode == Mp3BitrateMode::Variable);
    Find<wxRadioButton>(this, Abr)->SetValue(mode == Mp3BitrateMode::Average);
    Find<wxRadioButton>(this, Cbr)->SetValue(mode == Mp3BitrateMode::Constant);
}

void CCompressDlg::SwitchMode(Mp3BitrateMode mode) {
    // The slider is read while it still has the old mode's range, so the model receives the
    // position being left before SetUpMode moves the slider to the new one.
    mp3_.Switch(mode, slider_->GetValue());
    SetUpMode(mode);
}

// An invalid command line returns before anything is stored, leaving the dialog open. The external
// part runs only when an encoder is chosen and the field is enabled, which the constructor does
// for the Wave type alone.
void CCompressDlg::OnOk() {
    const std::wstring text = command_->GetValue().ToStdWstring();
    const Encoder *chosen = ChosenEncoder();
    if (chosen && command_->IsEnabled()) {
        // The command line is split into arguments and started without a shell; it must name its input.
        if (!CompressChoice::IsValidCommandLine(text)) {
            ShowMessageBox(L"Invalid Parameters entered.", MB_OK | MB_ICONERROR);
            return;
        }
        if (text != chosen->CommandString) {
            // An edited line goes back into the encoder table, so it becomes the text that Restore
            // Defaults offers from then on.
            encoders_.GetAt(output_.External.Id).CommandString = text;
            const std::vector<std::wstring> &entries = history_.GetEntries();
            // The history takes the line only if no entry equals it apart from ASCII case, which
            // avoids near-duplicates in the drop-down list.
            if (std::none_of(entries.begin(), entries.end(),
                             [&](const std::wstring &entry) { return EqualsNoCase(entry, text); })) {
                history_.Add(text);
                history_.Save(false);
            }
        }
        // Copies the whole entry after the edit above, so the options carry the new command line
        // together with the encoder's other fields.
        output_.External.Encoder = encoders_.GetAt(output_.External.Id);
        output_.Save(false);
    }
    // These are read even from disabled lists, which still hold the index set at the start; an
    // out-of-range stored value therefore comes back clamped.
    output_.ApeLevel = Find<wxChoice>(this, ApeLevel)->GetSelection();
    output_.OggQuality = Find<wxChoice>(this, OggQuality)->GetSelection();
    output_.FlacLevel = Find<wxChoice>(this, FlacLevel)->GetSelection();
    // The buttons form one group, so constant is what remains when neither of the other two is
    // set.
    const Mp3BitrateMode mode = Find<wxRadioButton>(this, Vbr)->GetValue()   ? Mp3BitrateMode::Variable
                                : Find<wxRadioButton>(this, Abr)->GetValue() ? Mp3BitrateMode::Average
                                                                             : Mp3BitrateMode::Constant;
    // Slider moves have no handler in this dialog, so the final position must be handed to the
    // model here, before its options are read.
    mp3_.Switch(mode, slider_->GetValue());
    output_.Mp3Settings = mp3_.GetOptions();
    // Matters when no encoder is chosen for a Wave type: the block above was skipped, and the text
    // is kept here without the check. Otherwise the field already holds this text.
    if (command_->IsEnabled())
        output_.External.Encoder.CommandString = text;
    EndModal(wxID_OK);
}
