/*
 * Collects audio files, lets the user choose processing steps and an output type, and runs them
 * over the list as one batch. The controls are read into a private copy of the settings, and one
 * refresh method derives the enabled controls, summaries and hints from that copy, the file list
 * and the running flag. A start hands the files to a BatchRunner, which reports back through a
 * small host object. The run happens on the calling thread, so the dialog reacts meanwhile through
 * pumped events, and an abort is a flag that the run has to find.
 */
#include "app/batch/CBatchDlg.h"

#include "app/dialogs/ChooseFiles.h"
#include "audio/InputFileReader.h"

#include "app/batch/BatchDialogProgress.h"
#include "app/batch/CPathDlg.h"
#include "app/dialogs/CResampleDlg.h"
#include "app/progress/ModelessHost.h"
#include "app/progress/ProgressBusy.h"
#include "app/progress/ProgressInputWindow.h"
#include "app/progress/ProgressPump.h"
#include "document/BatchRunner.h"
#include "document/CPellar3Doc.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "foundation/StringHelpers.h"
#include "settings/OutputFileTypes.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

// The output-type list's internal entries, in list order; the external encoders follow them.
std::vector<const OutputFileTypeRow *> BatchFileTypes() {
    // An entry's place in this list is its selection index in the output-type box. The constructor
    // and ApplyOutputType both count on that, so the order must be the same on each call.
    std::vector<const OutputFileTypeRow *> rows;
    for (const OutputFileTypeRow &row : GetOutputFileTypes())
        if (row.inBatchList)
            rows.push_back(&row);
    return rows;
}

// The text control ends lines with "\n" only.
std::wstring ToDisplayLines(const std::wstring &text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a "\r" directly before "\n" goes: "a\r\nb" becomes "a\nb", while a lone "\r" is
        // kept.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        shown += text[i];
    }
    return shown;
}

// Folds ASCII letters only. Four characters do not reach the dot of a five-character extension, so
// "Song.FLAC" gives "flac" where "Song.WAV" gives ".wav". A shorter path comes back whole.
std::wstring LastFourLower(const std::wstring &path) {
    std::wstring tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (wchar_t &c : tail)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return tail;
}

bool IsAudioName(const std::wstring &path) {
    const std::wstring tail = LastFourLower(path);
    return tail == L".wav" || tail == L".ape" || tail == L"flac";
}

class DropTarget : public wxFileDropTarget {
public:
    explicit DropTarget(CBatchDlg *dialog) : dialog_(dialog) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString &names) override {
        std::vector<std::wstring> paths;
        for (const wxString &name : names)
            paths.push_back(name.ToStdWstring());
        // The answer tells the toolkit whether the drop was taken; it is false while a batch runs.
        return dialog_->DropPaths(paths);
    }

private:
    CBatchDlg *dialog_;
};

// The batch's view of the dialog.
class DialogHost : public BatchHost {
public:
    explicit DialogHost(CBatchDlg &dialog) : dialog_(dialog) {}
    void AppendLog(const std::wstring &text, int error) override { dialog_.AppendLog(text, error); }
    void PumpMessages() override { dialog_.PumpMessages(); }
    // The caller owns the new object. Its position updates look at the dialog's abort flag and
    // turn it into a cancel of the current operation.
    std::unique_ptr<Progress> CreateProgress() override {
        return std::make_unique<BatchDialogProgress>(&dialog_);
    }
    bool IsAborted() const override { return dialog_.GetAbortFlag() != 0; }
    // Raises the same flag as an Abort confirmed by the user, so both kinds of stop look alike to
    // the rest of the dialog.
    void SetAborted() override { dialog_.SetAbortFlag(1); }

private:
    CBatchDlg &dialog_;
};

// Gives null when no child has the id or when it is of another class; wxDynamicCast accepts a null
// window.
template <class T> T *Control(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), T);
}

} // namespace

CBatchDlg::CBatchDlg(wxWindow *parent, CPellar3Doc *doc, const ExternalEncoders *encoders,
                     const ProcessingOptions *batch, int sampleRate)
    : doc_(doc) {
    // Encoders and settings are copied, so the caller's own stay as they were until it fetches the
    // result. Either pointer may be null, which leaves the members' defaults.
    if (encoders)
        encoders_ = *encoders;
    if (batch)
        settings_ = *batch;
    // The treble and rumble responses are drawn for the recordings of the day. The batch serves
    // recordings of any rate and applies its graphic curve at each one's own (BatchRunner): here the
    // curve is shown and edited as it was drawn, at its points' own rate.
    settings_.Filter.SetRateInUse(sampleRate);
    settings_.Filter.Profile.SetRateInUse(0);
    // Without the dialog resource the constructor ends here, before a control is looked up or an
    // event bound.
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "193"))
        return;
    log_ = XRCCTRL(*this, "1222", wxTextCtrl);
    bar_.Attach(XRCCTRL(*this, "1213", wxGauge));
    start_ = XRCCTRL(*this, "wxID_OK", wxButton);
    quit_ = XRCCTRL(*this, "wxID_CANCEL", wxButton);
    startHint_ = XRCCTRL(*this, "StartHint", wxStaticText);
    list_ = Control<wxListBox>(this, FileList);
    type_ = Control<wxChoice>(this, OutputType);
    naming_ = Control<wxChoice>(this, Naming);
    gain_ = Control<wxComboBox>(this, Gain);
    // Quit and close have handlers of their own because during a run they must ask about an abort
    // instead of ending the dialog underneath the running loop.
    Bind(wxEVT_BUTTON, &CBatchDlg::OnQuit, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CBatchDlg::OnClose, this);
    Bind(wxEVT_ICONIZE, &CBatchDlg::OnIconize, this);
    if (ModelessHost *main = ModelessHost::Get()) {
        main->SetModelessDialog(this);
        // Dropped files belong to the batch while its dialog is open.
        main->AcceptDroppedFiles(false);
    }
    // The window takes ownership of its drop target and deletes it, so there is no delete to match
    // this new.
    SetDropTarget(new DropTarget(this));

    // The filter switch starts on when the batch filter settings hold something to run.
    filterSwitch_ = settings_.Filter.GetActiveFilters() != 0 ||
                    (settings_.Filter.TrebleEnabled && settings_.Filter.Treble != 0);
    // The last argument is the direction: true fills the box from the setting, false (in
    // ReadControls) reads it back. A box added here needs its line there too, or the user's change
    // is lost.
    DDX_CheckBool(this, DeClick, settings_.Scan.ZoDidok.Enabled, true);
    DDX_CheckBool(this, Filter, filterSwitch_, true);
    DDX_CheckBool(this, Balance, settings_.Output.Balance, true);
    DDX_CheckBool(this, Normalise, settings_.Output.Normalise, true);
    DDX_CheckBool(this, Scale, settings_.Output.Scale, true);
    DDX_CheckBool(this, Trim, settings_.Output.Trim, true);
    DDX_CheckBool(this, AddIndex, settings_.Output.AddIndex, true);
    DDX_CheckBool(this, Resample, settings_.Output.Resample.Enabled, true);
    bool saveSettings = settings_.SaveSettings != 0;
    DDX_CheckBool(this, SaveSettings, saveSettings, true);
    if (naming_)
        naming_->SetSelection(settings_.Output.Overwrite ? 1 : 0);
    if (type_) {
        const std::vector<const OutputFileTypeRow *> internal = BatchFileTypes();
        // Remains the first entry when the stored type is not in the batch list.
        int selection = 0;
        for (size_t i = 0; i < internal.size(); ++i) {
            type_->Append(internal[i]->WideName());
            if (internal[i]->Code() == settings_.Output.FileType)
                selection = static_cast<int>(i);
        }
        for (int i = 0; i < encoders_.GetCount(); ++i)
            type_->Append(L"External " + encoders_.GetAt(i).Extension);
        const int id = settings_.Output.External.Id;
        if (settings_.Output.External.Enabled && id >= 0 && id < encoders_.GetCount()) {
            // The encoders follow the internal types in the list: with 5 internal types, encoder 2
            // is entry 7.
            selection = id + static_cast<int>(internal.size());
            settings_.Output.External.SelectEncoder(encoders_, id);
        }
        type_->SetSelection(selection);
        // Setting the selection from code sends no event, so the settings are brought into line by
        // hand. A stored encoder whose number is no longer in the list is thereby switched off in
        // favour of the internal type selected.
        ApplyOutputType();
    }
    if (gain_)
        gain_->SetValue(Format(L"%d", settings_.Output.Gain));
    BindControls();
    RefreshResampleLabel();
    RefreshNamingNote();
    UpdateControls();
    EnableToolTips();
    // Comes last because the labels and hints filled in above affect the size the dialog needs.
    Fit();
}

// Takes back what the constructor told the main window, so that it forgets this dialog and accepts
// dropped files again.
CBatchDlg::~CBatchDlg() {
    if (ModelessHost *main = ModelessHost::Get()) {
        main->ForgetModelessDialog(this);
        main->AcceptDroppedFiles(true);
    }
}

// Command events travel up from a control to the dialog, so those are bound here by id. Focus and
// key events do not travel, so the level box and the file list get theirs bound on the control
// itself.
void CBatchDlg::BindControls() {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnAdd(); }, Add);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnRemove(); }, Remove);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnPath(); }, Path);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnResampleConfigure(); }, ResampleConfigure);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { StartBatch(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // The configurer works on a copy that replaces the settings only when it returns true,
            // so a cancelled dialog changes nothing. The filter button below works the same way.
            ZoDidokOptions copy = settings_.Scan.ZoDidok;
            if (configurers_.declick && configurers_.declick(this, copy))
                settings_.Scan.ZoDidok = copy;
            UpdateControls();
        },
        DeClickConfigure);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            FilterOptions copy = settings_.Filter;
            if (configurers_.filter && configurers_.filter(this, copy))
                settings_.Filter = copy;
            UpdateControls();
        },
        FilterConfigure);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            // Unlike the two above, this one gets the live output settings, so whatever it changes
            // stays changed.
            if (configurers_.encoder)
                configurers_.encoder(this, settings_.Output);
            UpdateControls();
        },
        EncoderConfigure);
    for (const int id : {DeClick, Filter, Balance, Trim, SaveSettings, AddIndex, Resample})
        Bind(
            wxEVT_CHECKBOX,
            [this](wxCommandEvent &) {
                // The boxes are read first because the three refreshes after it draw on the
                // settings.
                ReadControls();
                RefreshResampleLabel();
                RefreshNamingNote();
                UpdateControls();
            },
            id);
    // Normalise and Scale exclude each other.
    for (const int id : {Normalise, Scale})
        Bind(
            wxEVT_CHECKBOX,
            [this, id](wxCommandEvent &event) {
                // Only ticking clears the other box, so both may be off. SetValue sends no event,
                // so this handler is not entered again for the other box.
                if (event.IsChecked())
                    Control<wxCheckBox>(this, id == Normalise ? Scale : Normalise)->SetValue(false);
                ReadControls();
                UpdateControls();
            },
            id);
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent &) {
            ApplyOutputType();
            UpdateControls();
        },
        OutputType);
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent &) {
            ReadControls();
            RefreshNamingNote();
            UpdateControls();
        },
        Naming);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent &) { UpdateControls(); }, FileList);
    if (gain_) {
        // The level is checked when the box loses the focus and not at each key, so typing a
        // number is not itself a reason to rewrite it. Skip lets the control do its own focus
        // handling.
        gain_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &event) {
            UpdateControls();
            event.Skip();
        });
        Bind(
            wxEVT_COMBOBOX, [this](wxCommandEvent &) { UpdateControls(); }, Gain);
    }
    if (list_)
        list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent &event) {
            // The Remove button is grey during a run, but the key would still arrive, so it needs
            // a test of its own. Other keys are passed on to keep the list's navigation working.
            if (event.GetKeyCode() == WXK_DELETE && !running_)
                OnRemove();
            else
                event.Skip();
        });
}

// A configure button stays grey while its configurer is empty, so a new set has to refresh the
// controls.
void CBatchDlg::SetConfigurers(Configurers configurers) {
    configurers_ = std::move(configurers);
    UpdateControls();
}

// Covers the check boxes and the naming choice. The output type reaches the settings through
// ApplyOutputType, and the level through UpdateControls.
void CBatchDlg::ReadControls() {
    DDX_CheckBool(this, DeClick, settings_.Scan.ZoDidok.Enabled, false);
    DDX_CheckBool(this, Filter, filterSwitch_, false);
    DDX_CheckBool(this, Balance, settings_.Output.Balance, false);
    DDX_CheckBool(this, Normalise, settings_.Output.Normalise, false);
    DDX_CheckBool(this, Scale, settings_.Output.Scale, false);
    DDX_CheckBool(this, Trim, settings_.Output.Trim, false);
    DDX_CheckBool(this, AddIndex, settings_.Output.AddIndex, false);
    DDX_CheckBool(this, Resample, settings_.Output.Resample.Enabled, false);
    bool saveSettings = false;
    DDX_CheckBool(this, SaveSettings, saveSettings, false);
    settings_.SaveSettings = saveSettings ? 1 : 0;
    // No selection (-1) counts as not overwriting, just like entry 0.
    if (naming_)
        settings_.Output.Overwrite = naming_->GetSelection() > 0;
}

void CBatchDlg::ApplyOutputType() {
    if (!type_)
        return;
    const int n = type_->GetSelection();
    const std::vector<const OutputFileTypeRow *> internal = BatchFileTypes();
    const int count = static_cast<int>(internal.size());
    // An empty selection (-1) meets neither branch and leaves the settings alone. With 5 internal
    // types, entry 7 fails the first test and selects encoder 7 - 5 = 2.
    if (n >= 0 && n < count) {
        settings_.Output.FileType = internal[n]->Code();
        settings_.Output.External.Enabled = 0;
    } else if (n >= count && n - count < encoders_.GetCount()) {
        // The External.Enabled flag marks this choice, not the file type, which is set to Wave;
        // the internal type chosen before is not kept.
        settings_.Output.FileType = static_cast<int>(OutputFileType::Wave);
        settings_.Output.External.Enabled = 1;
        settings_.Output.External.SelectEncoder(encoders_, n - count);
    }
}

// Puts each active part on a line of its own with no break at the end. Hiss and treble at 0 count
// as off even when enabled; the other parts go by their switch alone.
std::wstring CBatchDlg::DescribeFilters(const FilterOptions &f) {
    std::wstring text;
    auto line = [&text](const std::wstring &part) {
        if (!text.empty())
            text += L"\n";
        text += part;
    };
    // The settings hold steps and the text shows scaled values: a hiss step of 3 reads 3 * 6 + 2 =
    // 20, and a treble step of -2 reads -4.
    if (f.HissEnabled && f.HissSubtractValue != 0)
        line(Format(L"Hiss: %d", f.HissSubtractValue * 6 + 2));
    if (f.TrebleEnabled && f.Treble != 0)
        line(Format(L"Treble: %+d", f.Treble * 2));
    if (f.HumEnabled)
        line(L"Hum");
    if (f.RumbleEnabled)
        line(L"Rumble");
    if (f.GraphicEnabled)
        line(L"Graphic - " + f.GraphicFilter);
    return text.empty() ? L"None" : text;
}

// Decides whether a run would change anything. The naming choice and AddIndex do not count as
// work, since they are no processing step.
bool CBatchDlg::HasWorkToDo() const {
    const OutputOptions &o = settings_.Output;
    if (settings_.Scan.ZoDidok.Enabled || filterSwitch_ || o.Balance || o.Normalise || o.Scale || o.Trim ||
        o.Resample.Enabled || (type_ && type_->GetSelection() > 0))
        return true;
    // With no step ticked and the first output type selected, a list of .wav files alone is no
    // work, but a single .ape among them is.
    return std::any_of(files_.begin(), files_.end(),
                       [](const std::wstring &f) { return LastFourLower(f) != L".wav"; });
}

// Works out the state of the controls afresh, so it can be called after any change and as often as
// needed. It is not purely visual: it also stores the level from its box in the settings.
void CBatchDlg::UpdateControls() {
    if (!list_)
        return;
    const bool idle = running_ == 0;
    auto enable = [this](int id, bool on) {
        if (wxWindow *w = FindWindow(id))
            w->Enable(on);
    };
    // Looks at the box itself, not at the settings; a missing box counts as not ticked.
    auto checked = [this](int id) {
        wxCheckBox *box = Control<wxCheckBox>(this, id);
        return box && box->GetValue();
    };

    // The summaries: one line per filter part (shown joined in the one-line box), the detector's.
    if (wxTextCtrl *summary = Control<wxTextCtrl>(this, FilterSummary)) {
        std::wstring text = DescribeFilters(settings_.Filter);
        std::replace(text.begin(), text.end(), L'\n', L' ');
        // ChangeValue sends no text event, where SetValue would.
        summary->ChangeValue(text);
        summary->Enable(checked(Filter));
    }
    enable(FilterConfigure, checked(Filter) && idle && configurers_.filter != nullptr);
    if (wxTextCtrl *summary = Control<wxTextCtrl>(this, DeClickSummary)) {
        // The description's lines side by side in the one-line box.
        std::wstring text = settings_.Scan.ZoDidok.Describe();
        std::wstring joined;
        // Both kinds of line end give the same result: "a\r\nb" and "a\nb" become "a, b".
        for (const wchar_t c : text)
            if (c == L'\n')
                joined += L", ";
            else if (c != L'\r')
                joined += c;
        summary->ChangeValue(joined);
        summary->Enable(checked(DeClick));
    }
    enable(DeClickConfigure, checked(DeClick) && idle && configurers_.declick != nullptr);

    // The level box, clamped to what the chosen operation takes.
    const bool level = settings_.Output.Normalise || settings_.Output.Scale;
    if (gain_) {
        gain_->Enable(level && idle);
        double value = 0;
        // Text that does not start with a number makes stod throw, and the level stored last is
        // used instead.
        try {
            value = std::stod(gain_->GetValue().ToStdWstring());
        } catch (...) {
            value = settings_.Output.Gain;
        }
        // Normalise takes -30 to 0 and Scale -30 to 10, so switching from Scale to Normalise turns
        // a level of 5 into 0.
        value = std::clamp(value, -30.0, settings_.Output.Scale ? 10.0 : 0.0);
        settings_.Output.Gain = static_cast<int>(std::lround(value));
        const wxString shown = Format(L"%g", value);
        // Written only when the text differs, so that repeated refreshes do not disturb the cursor
        // in the box.
        if (gain_->GetValue() != shown)
            gain_->SetValue(shown);
    }

    // The list box sizes its horizontal scroll bar to the widest entry itself (wxLB_HSCROLL).

    // A grey Start says why beside it.
    std::wstring why;
    // The first condition not met supplies the hint, and an empty hint while idle is what enables
    // Start. A new precondition therefore needs a branch here; StartBatch itself tests only for a
    // document, a run in progress and an empty list.
    if (!idle)
        why.clear();
    else if (files_.empty())
        why = L"Add the files to process.";
    else if (!HasWorkToDo())
        why = L"Tick a step to run, or choose an output type.";
    else if (settings_.Output.External.Enabled && !CPellar3Doc::IsExternalEncoderAvailable(settings_.Output))
        why = L"The external encoder cannot be run: configure it.";
    const bool canStart = idle && why.empty();
    if (start_)
        start_->Enable(canStart);
    if (startHint_ && startHint_->GetLabel() != why)
        startHint_->SetLabel(why);
    if (quit_)
        quit_->SetLabel(idle ? L"Quit" : L"Abort");
    wxArrayInt selected;
    // Remove needs a selection as well as an idle dialog, which is why a click in the list calls
    // this method.
    enable(Remove, idle && list_->GetSelections(selected) > 0);
    enable(ResampleConfigure, idle && checked(Resample));
    // These change the list or the settings, so they are locked during a run: its event pumping
    // would otherwise deliver clicks on them in the middle of the work.
    for (const int id : {Add, DeClick, Filter, Balance, Normalise, Scale, Trim, Resample, OutputType, Naming,
                         AddIndex, Path, SaveSettings})
        enable(id, idle);
    // Entry 0 is taken to be plain Wave, with nothing to configure. HasWorkToDo also treats the
    // first entry as no conversion, so the order of the output types matters to both.
    const bool plainWave = type_ && type_->GetSelection() == 0;
    enable(EncoderConfigure, idle && !plainWave && configurers_.encoder != nullptr);
}

void CBatchDlg::RefreshResampleLabel() {
    if (wxStaticText *label = Control<wxStaticText>(this, ResampleLabel)) {
        const ResampleOptions &r = settings_.Output.Resample;
        label->SetLabel(r.Enabled ? r.GetRateAndBitsText() : std::wstring());
        // A format other than the CD's stands out in red on white, and wxNullColour gives the
        // default colours back. The Refresh below makes sure the new colours are drawn even when
        // the text is the same.
        const bool unusual = !r.IsCdFormat();
        label->SetForegroundColour(unusual ? *wxRED : wxNullColour);
        label->SetBackgroundColour(unusual ? *wxWHITE : wxNullColour);
        label->Refresh();
    }
}

// Overwriting alone does not raise the note: with AddIndex ticked as well it stays empty and the
// colours return to the defaults.
void CBatchDlg::RefreshNamingNote() {
    const bool warn = settings_.Output.Overwrite && !settings_.Output.AddIndex;
    if (wxStaticText *note = Control<wxStaticText>(this, Note)) {
        note->SetLabel(warn ? L"*may overwrite" : L"");
        note->SetForegroundColour(warn ? *wxRED : wxNullColour);
    }
    if (naming_)
        naming_->SetForegroundColour(warn ? *wxRED : wxNullColour);
}

// Tips are made at each call, so they follow the run state and the chosen type. For an id without
// a tip here, text is left as it came.
void CBatchDlg::GetToolTipText(int id, std::wstring &text) {
    if (id == wxID_OK)
        text = L"start processing files";
    else if (id == wxID_CANCEL)
        text = running_ ? L"Abort running operations" : L"Quit batch processing";
    else if (id == OutputType) {
        const OutputOptions &o = settings_.Output;
        if (o.External.Enabled)
            text = L"External: " + GetPathFileName(o.External.Encoder.FilePath) + L" / " +
                   o.External.Encoder.Extension;
        else {
            // A code without a writer of its own is written as Wave.
            const OutputFileTypeRow *row = FindOutputFileType(o.FileType);
            if (!row || !row->internal)
                row = FindOutputFileType(OutputFileType::Wave);
            text = L"Internal " + row->WideName();
        }
    }
}

// Keeps files_ sorted and rebuilds the box from it, so entry i of the box is files_[i], which
// OnRemove relies on. Duplicates are kept. An empty argument just shows files_ again, as after a
// removal or a run.
void CBatchDlg::AddFiles(const std::vector<std::wstring> &paths) {
    for (const std::wstring &p : paths)
        files_.push_back(p);
    std::sort(files_.begin(), files_.end());
    if (list_) {
        list_->Clear();
        for (const std::wstring &f : files_)
            list_->Append(f);
    }
    UpdateControls();
}

// Appends to found, subfolders first and then this folder's files grouped by extension: sub/x.wav,
// a.flac and b.wav come out as sub/x.wav, b.wav, a.flac. DropPaths loses that order again, because
// AddFiles sorts the whole list.
void CBatchDlg::SearchFolder(const std::wstring &folder, std::vector<std::wstring> &found) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> entries;
    // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
    // an exception.
    for (const fs::directory_entry &e : fs::directory_iterator(ToFileSystemPath(folder), ec))
        entries.push_back(e.path());
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    for (const fs::path &p : entries)
        if (fs::is_directory(p, ec))
            SearchFolder(FromFileSystemPath(p), found);
    for (const wchar_t *ext : {L".wav", L".ape", L".flac"})
        for (const fs::path &p : entries) {
            std::wstring extension = FromFileSystemPath(p.extension());
            for (wchar_t &c : extension)
                c = static_cast<wchar_t>(std::towlower(c));
            // A folder may carry such a name too, say "live.wav"; it has been searched above and
            // is not a file to process.
            if (extension == ext && !fs::is_directory(p, ec))
                found.push_back(FromFileSystemPath(p));
        }
}

// Takes folders and files mixed. Folders are searched to their full depth, and files with other
// names are left out silently, so true means the drop was handled, not that something was added.
bool CBatchDlg::DropPaths(const std::vector<std::wstring> &paths) {
    if (running_)
        return false;
    std::vector<std::wstring> found;
    std::error_code ec;
    for (const std::wstring &p : paths) {
        if (std::filesystem::is_directory(ToFileSystemPath(p), ec))
            SearchFolder(p, found);
        else if (IsAudioName(p))
            found.push_back(p);
    }
    AddFiles(found);
    return true;
}

void CBatchDlg::OnAdd() {
    const std::vector<std::wstring> paths = ChooseFiles(this, L"Batch Open", GetInputFileFilter());
    if (!paths.empty())
        AddFiles(paths);
}

void CBatchDlg::OnRemove() {
    if (!list_)
        return;
    wxArrayInt selected;
    list_->GetSelections(selected);
    // Erasing from the highest index down keeps the remaining indices valid: with 1 and 3
    // selected, 3 goes first and 1 still means the same file.
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    for (const int i : selected)
        if (i >= 0 && i < static_cast<int>(files_.size()))
            files_.erase(files_.begin() + i);
    AddFiles({});
}

void CBatchDlg::OnPath() {
    CPathDlg dialog(settings_.Output.OutputPath, this);
    if (dialog.ShowModal() == wxID_OK)
        settings_.Output.OutputPath = dialog.GetPath();
}

void CBatchDlg::OnResampleConfigure() {
    CResampleDlg dialog(settings_.Output.Resample, 0, 0, this);
    if (dialog.ShowModal() == wxID_OK)
        RefreshResampleLabel();
}

// Adds the text as it comes, without a line end of its own, so callers can build one line from
// several pieces and must send the break themselves.
void CBatchDlg::AppendLog(const std::wstring &text, int error) {
    if (!log_)
        return;
    log_->SetInsertionPointEnd();
    // Only error 1 is red. The style is reset after the text, so the colour does not carry over to
    // what is written next.
    log_->SetDefaultStyle(error == 1 ? wxTextAttr(wxColour(255, 0, 0)) : wxTextAttr());
    log_->AppendText(ToDisplayLines(text));
    log_->SetDefaultStyle(wxTextAttr());
    log_->SetFocus();
    log_->ShowPosition(log_->GetLastPosition());
}

std::wstring CBatchDlg::GetLogText() const {
    return log_ ? log_->GetValue().ToStdWstring() : std::wstring();
}

void CBatchDlg::StartBatch() {
    // The running test matters although Start is grey during a run: a second batch must not begin
    // from an event pumped by the first.
    if (!doc_ || running_ || files_.empty())
        return;
    // Both calls are needed before the settings go to the runner: ReadControls takes the boxes,
    // and UpdateControls takes a level typed just before the click.
    ReadControls();
    UpdateControls();
    // The run goes through a copy, so nothing that happens to files_ while events are pumped can
    // disturb its loop.
    const std::vector<std::wstring> files = files_;
    RunBatch([&] {
        DialogHost host(*this);
        BatchRunner runner(*doc_, settings_, host);
        runner.filterSwitch = filterSwitch_;
        // An abort ends the run as its end does: the log holds what was done.
        (void)runner.Run(files);
    });
    // The list is emptied after an aborted run as well, so quitting afterwards does not ask about
    // waiting files. An exception from the run passes this by and keeps the list.
    files_.clear();
    AddFiles({});
}

// Puts the dialog into its running state, calls loop on this thread and returns when it has ended.
void CBatchDlg::RunBatch(const std::function<void()> &loop) {
    running_ = 1;
    // Cleared at the start and not at the end, so an earlier abort cannot stop this run.
    abort_ = 0;
    if (quit_) {
        quit_->SetLabel(L"Abort");
        quit_->Enable();
    }
    UpdateControls();
    // A destructor does the resetting so that it happens after an exception too. Being declared
    // before busy and input, it runs after both of them are gone.
    struct Finish {
        CBatchDlg &dialog;
        ~Finish() {
            dialog.running_ = 0;
            dialog.bar_.SetPos(dialog.bar_.GetMinimum());
            if (dialog.quit_) {
                dialog.quit_->SetLabel(L"Quit");
                // AskAbort may have disabled the button during the run, so it has to be enabled
                // again here.
                dialog.quit_->Enable();
            }
            dialog.UpdateControls();
        }
    } finish{*this};
    ProgressBusy busy;
    ProgressInputWindow input(this);
    loop();
}

// While loop holds the thread, this is what lets a click on Abort reach the dialog.
void CBatchDlg::PumpMessages() {
    ProgressPump::Pump();
}

void CBatchDlg::AskAbort() {
    if (ShowMessageBox(L"Batch Processing will be aborted. Really abort?", MB_YESNO) != IDYES)
        return;
    // The flag stops nothing by itself. The runner can read it through DialogHost::IsAborted, and
    // the progress object turns it into a cancel at its next position update, so work may go on
    // for a moment.
    abort_ = 1;
    AppendLog(L"All further processing will be aborted. Please Wait\r\n", 1);
    // Disabled so that the question is not asked again while the run winds down.
    if (quit_)
        quit_->Disable();
}

void CBatchDlg::OnQuit(wxCommandEvent &) {
    // During a run the same button means Abort, and the dialog has to stay open until the loop has
    // returned.
    if (running_) {
        AskAbort();
        return;
    }
    if (!files_.empty() &&
        ShowMessageBox(L"Files are awaiting batch processing. Really Quit?", MB_OKCANCEL) != IDOK)
        return;
    // EndModal is valid only for a dialog shown with ShowModal; a modeless one is merely hidden
    // and goes on existing.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CBatchDlg::OnClose(wxCloseEvent &event) {
    // The running loop still uses this dialog, so the close is refused and becomes the abort
    // question, or nothing more once an abort is confirmed. A close that cannot be vetoed goes
    // through.
    if (running_ && event.CanVeto()) {
        event.Veto();
        if (!abort_)
            AskAbort();
        return;
    }
    // The toolkit's default handling acts as a press of Cancel, so an idle close also passes
    // through OnQuit and its question about waiting files.
    event.Skip();
}

void CBatchDlg::OnIconize(wxIconizeEvent &event) {
    // Minimised, the dialog goes with the main window.
    if (event.IsIconized())
        if (ModelessHost *main = ModelessHost::Get())
            main->MinimiseHost();
    // Passed on for minimising and restoring alike, so other handlers of the event still run.
    event.Skip();
}
