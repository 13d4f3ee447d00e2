/*
 * Runs the recording window: control events become calls on a RecordModel, and the model's state
 * is drawn back onto the controls. A timer polls the model, and a change of phase leads to
 * RefreshControls, which decides what can be pressed. Handlers for rate, depth and conversion pass
 * the choice to the model, save the options and reopen the input, while the time fields are kept
 * consistent among duration, start and stop. Closing goes through Finish, which ends the recording
 * and fills the result that RunRecordDialog hands back.
 */
#include "app/record/CRecordDlg.h"

#include "app/base/CommandTables.h"
#include "app/base/ShellHelpers.h"
#include "app/playback/ApplicationAudio.h"
#include "app/progress/ModelessHost.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "settings/RecordOptions.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

namespace {

// Null when no child has the id or the child is of another class, so the callers rely on the
// dialog resource matching the types used here.
template <class T> T *Control(wxWindow *dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), T);
}

// "HH:mm" to minutes of the day; -1 when it is not a time.
int ParseTime(const wxString &text) {
    long h = 0, m = 0;
    const wxString hours = text.BeforeFirst(':'), minutes = text.AfterFirst(':');
    // Text without a colon leaves minutes empty, which is no number, so it is refused here.
    if (!hours.ToLong(&h) || !minutes.ToLong(&m) || h < 0 || h > 23 || m < 0 || m > 59)
        return -1;
    // "01:30" gives 1 * 60 + 30 = 90.
    return static_cast<int>(h * 60 + m);
}

// A time the user has finished typing ("H:mm" or "HH:mm"); -1 while it is incomplete.
int CompleteTime(const wxString &text) {
    const int colon = text.Find(':');
    // The colon must be second or third with exactly two characters after it: "9:30" and "09:30"
    // pass, "09:3" still waits for its last digit.
    if (colon < 1 || colon > 2 || text.length() != size_t(colon) + 3)
        return -1;
    return ParseTime(text);
}

std::wstring ShowTime(int minutes) {
    // The hour wraps at 24: at 23:30 a start one hour ahead is 1410 + 60 = 1470 minutes and shows
    // as "00:30".
    return Format(L"%02d:%02d", minutes / 60 % 24, minutes % 60);
}

// In the order of RecordModel::kRates, since one index picks the button, the rate and the
// supported formats.
const int kRateIds[4] = {CRecordDlg::Rate44, CRecordDlg::Rate48, CRecordDlg::Rate88, CRecordDlg::Rate96};

} // namespace

CRecordDlg::CRecordDlg(RecordOptions &options, File &file, AudioBackend &backend, int inputDevice,
                       int outputDevice, wxWindow *parent)
    : options_(options), timer_(this) {
    // Made before the dialog is loaded, so model_ is set even when loading fails and the rest of
    // the constructor is skipped.
    model_ = std::make_unique<RecordModel>(backend, options, file, inputDevice, outputDevice);
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "156"))
        return;

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnRecord(); }, Record);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            model_->Stop();
            // Read after the stop, so that the warning covers the whole recording.
            if (model_->GetLostFrames() > 0)
                ShowMessageBox(model_->GetLostAudioText(), MB_OK | MB_ICONWARNING);
            RefreshControls();
        },
        Stop);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            model_->Override();
            RefreshControls();
        },
        Override);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { Finish(true); }, ScanNow);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { Finish(false); }, wxID_CANCEL);
    // The event is not skipped, so wx does not go on to its default close handling; Finish ends
    // the modal loop or hides the window itself.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { Finish(false); });
    // Minimised, the dialog goes with the main window.
    Bind(wxEVT_ICONIZE, [](wxIconizeEvent &event) {
        if (ModelessHost *main = ModelessHost::Get(); main && event.IsIconized())
            main->MinimiseHost();
        event.Skip();
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            model_->ClearPeak();
            RefreshControls();
        },
        ClearPeak);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnSetVolume(); }, SetVolume);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnDevices(); }, Devices);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent &event) {
            if (!model_->SetMonitor(event.IsChecked())) {
                ShowMessageBox(model_->GetError(), MB_OK | MB_ICONERROR);
                // The click has already ticked the box, so a refused monitor has to untick it.
                // SetValue sends no event, so this handler is not entered again.
                Control<wxCheckBox>(this, Monitor)->SetValue(false);
            }
        },
        Monitor);
    for (int i = 0; i < 4; ++i)
        Bind(
            wxEVT_RADIOBUTTON, [this, i](wxCommandEvent &) { OnRate(RecordModel::kRates[i]); }, kRateIds[i]);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent &event) {
            // The disk limit is worked out again for the new depth before the input is reopened
            // with it.
            model_->SetBits(event.IsChecked() ? 24 : 16);
            options_.Save(false);
            ApplyDiskLimit();
            ReopenInput();
        },
        Bits24);
    for (const int id : {NoConversion, Conversion7845, CustomConversion}) {
        Bind(
            wxEVT_RADIOBUTTON, [this, id](wxCommandEvent &) { OnConversion(id); }, id);
        // A click on the custom choice that is already selected asks for the ratio again.
        if (id == CustomConversion)
            FindWindow(id)->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent &event) {
                // At the press the button still has its old state, so a set button means that
                // custom was chosen before this click. The call is put off until the mouse event
                // is over, because OnConversion may open a modal dialog.
                if (Control<wxRadioButton>(this, CustomConversion)->GetValue())
                    CallAfter([this] { OnConversion(CustomConversion); });
                event.Skip();
            });
    }
    for (const int id : {Manual, AutoSignal, Timed})
        Bind(
            wxEVT_RADIOBUTTON, [this](wxCommandEvent &) { OnMode(); }, id);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent &) {
            // The model gets the flag first, because ReadTimes asks it whether to fill the start
            // and stop fields or to blank them.
            model_->SetDelayedStart(Control<wxCheckBox>(this, DelayedStart)->GetValue());
            ReadTimes();
            RefreshControls();
        },
        DelayedStart);
    // The code writes these fields with ChangeValue, which sends no text event; SetValue would
    // make its own writes count as the user's edits.
    for (const int id : {Duration, StartTime, StopTime})
        Bind(
            wxEVT_TEXT, [this, id](wxCommandEvent &) { OnTimeEdited(id); }, id);
    Control<wxPanel>(this, Meter)->Bind(wxEVT_PAINT, &CRecordDlg::PaintMeter, this);
    Control<wxPanel>(this, Lamps)->Bind(wxEVT_PAINT, &CRecordDlg::PaintLamps, this);
    Control<wxPanel>(this, Scale)->Bind(wxEVT_PAINT, &CRecordDlg::PaintScale, this);
    // wxAutoBufferedPaintDC, used by the three paint handlers, requires this background style.
    for (const int id : {Meter, Lamps, Scale})
        FindWindow(id)->SetBackgroundStyle(wxBG_STYLE_PAINT);
    model_->SetMeterWidth(FindWindow(Meter)->GetClientSize().GetWidth());

    // The mode, the probe (which picks the rate and depth), the conversion and the time fields.
    const int mode = static_cast<int>(options.RecordMode);
    // A stored mode that is neither timed nor automatic falls back to manual.
    Control<wxRadioButton>(this, mode == Timed        ? Timed
                                 : mode == AutoSignal ? AutoSignal
                                                      : Manual)
        ->SetValue(true);
    // Must come before the disk limit and OpenInput, which work with the rate and depth picked
    // here.
    model_->ProbeFormats();
    const int conversion = static_cast<int>(options.RecordConvertMode);
    Control<wxRadioButton>(this, conversion == Conversion7845     ? Conversion7845
                                 : conversion == CustomConversion ? CustomConversion
                                                                  : NoConversion)
        ->SetValue(true);
    Control<wxRadioButton>(this, CustomConversion)
        ->SetLabel(Format(L" Custo&m Conv.: (%5.3f:1) ", static_cast<double>(options.RecordConvertRatio)));
    // At least one minute, since ReadTimes passes over a duration of 00:00.
    Control<wxTextCtrl>(this, Duration)->ChangeValue(ShowTime(std::max(options.RecordTime, 1)));
    ApplyDiskLimit();
    // A failure without an error text brings up no message.
    if (!model_->OpenInput() && !model_->GetError().empty())
        ShowMessageBox(
            L"Failed to open the input device. Please check that your selected device / microphone is "
            L"enabled and that your system privacy settings allow access from desktop applications.\n\n" +
                model_->GetError(),
            MB_OK | MB_ICONERROR);
    SetTitle(L"Record File: " + file.GetPath());
    const int now = model_->clock() / 60;
    // Offers a start one hour from now; without a delayed start ReadTimes replaces it with dashes
    // at once.
    Control<wxTextCtrl>(this, StartTime)->ChangeValue(ShowTime(now + 60));
    ReadTimes();
    // Setting a radio button from code sends no event, so the mode chosen above reaches the model
    // through this call.
    OnMode();
    EnableToolTips();
    Fit();
    if (ModelessHost *main = ModelessHost::Get())
        main->SetModelessDialog(this);
    // Started last, so that no tick comes before the controls and the model are set up.
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent &) { Tick(); });
    timer_.Start(20);
}

CRecordDlg::~CRecordDlg() {
    timer_.Stop();
    if (ModelessHost *main = ModelessHost::Get())
        main->ForgetModelessDialog(this);
}

// Splits at blanks and tabs outside double quotes. The quotes themselves are dropped and cannot be
// escaped: "C:\My App\vol.exe" /r, with its quotes, gives two parts.
std::vector<std::wstring> CRecordDlg::SplitCommand(const std::wstring &command) {
    std::vector<std::wstring> parts;
    std::wstring current;
    // any tells a word that has begun from none at all, so an empty pair of quotes gives an empty
    // argument while a run of blanks gives nothing.
    bool quoted = false, any = false;
    for (const wchar_t c : command) {
        if (c == L'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == L' ' || c == L'\t')) {
            if (any)
                parts.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last word has no blank after it. A quote left open runs to the end of the text.
    if (any)
        parts.push_back(current);
    return parts;
}

void CRecordDlg::Tick() {
    // A tick that still arrives after Finish must not poll the finished model.
    if (finished_)
        return;
    const RecordModel::Phase before = model_->GetPhase();
    model_->Poll();
    // The comparison with shownPhase_ also catches a phase that changed outside Poll and has not
    // been shown yet.
    if (model_->GetPhase() != before || model_->GetPhase() != shownPhase_)
        RefreshControls();
    // These texts move on without a change of phase, so RefreshControls alone would leave them
    // standing still.
    if (model_->GetPhase() == RecordModel::Phase::Recording ||
        model_->GetPhase() == RecordModel::Phase::Paused) {
        Control<wxStaticText>(this, TimeLine)->SetLabel(model_->GetTimeText());
        Control<wxStaticText>(this, PeakLine)->SetLabel(model_->GetPeakText());
    } else if (model_->GetPhase() == RecordModel::Phase::CountingDown) {
        Control<wxStaticText>(this, StatusLine)->SetLabel(model_->GetStatusText());
    }
    // Refreshed without erasing the background, since the paint handlers fill the whole panel;
    // erasing first would flicker.
    for (const int id : {Meter, Lamps})
        FindWindow(id)->Refresh(false);
}

void CRecordDlg::SetSettingsEnabled(bool on) {
    const bool timed = model_->IsTimed();
    // The delayed start counts in timed mode only, so its flag may stay set in the other modes
    // without enabling the start and stop fields.
    const bool delayed = timed && model_->IsDelayedStart();
    for (const int id : {Manual, AutoSignal, Timed, NoConversion, Conversion7845, CustomConversion, Devices})
        FindWindow(id)->Enable(on);
    FindWindow(DelayedStart)->Enable(on && timed);
    FindWindow(Duration)->Enable(on && timed);
    FindWindow(StartTime)->Enable(on && delayed);
    FindWindow(StopTime)->Enable(on && delayed);
    int rateIndex = 0;
    for (int i = 0; i < 4; ++i) {
        FindWindow(kRateIds[i])->Enable(on && model_->GetSupportedFormats(i) != 0);
        if (RecordModel::kRates[i] == model_->GetRate())
            rateIndex = i;
    }
    // The 24-bit box needs flag 2 among the formats of the current rate: a value of 1 leaves it
    // off, 3 allows it.
    FindWindow(Bits24)->Enable(on && (model_->GetSupportedFormats(rateIndex) & 2));
}

// Called after actions that may have changed the model, and by Tick when the phase moves on by
// itself. Noting the phase in shownPhase_ keeps Tick from refreshing again until it changes.
void CRecordDlg::RefreshControls() {
    const RecordModel::Phase phase = model_->GetPhase();
    shownPhase_ = phase;
    const bool running = phase == RecordModel::Phase::Recording || phase == RecordModel::Phase::Paused;
    const bool waiting = phase == RecordModel::Phase::CountingDown || phase == RecordModel::Phase::Waiting;
    const bool idle = phase == RecordModel::Phase::Idle || phase == RecordModel::Phase::NoDevice;
    auto button = [this](int id) { return Control<wxButton>(this, id); };
    button(Record)->SetLabel(phase == RecordModel::Phase::Recording ? L"&Pause"
                             : phase == RecordModel::Phase::Paused  ? L"&Continue"
                                                                    : L"&Record");
    // The same button pauses and continues, so it stays enabled during a recording. While a start
    // is pending, Override is the button that starts at once.
    button(Record)->Enable(model_->IsInputOpen() && !waiting);
    button(Stop)->Enable(waiting || (running && !model_->IsTimed() && !model_->IsAuto()) ||
                         (running && phase == RecordModel::Phase::Paused));
    // Has the last word for a timed or automatic recording: Stop stays off even while it is
    // paused, and Override is offered instead.
    if (running && (model_->IsTimed() || model_->IsAuto()))
        button(Stop)->Enable(false);
    button(Override)->Enable(waiting || (running && (model_->IsTimed() || model_->IsAuto())));
    // This holds back only the button. The window's close box still reaches Finish, which stops a
    // running recording.
    button(wxID_CANCEL)->Enable(idle);
    button(ScanNow)->Enable(idle && model_->HasRecording());
    SetSettingsEnabled(idle);

    // The probe can pick the rate and depth itself, so these controls follow the model and not the
    // last click.
    for (int i = 0; i < 4; ++i)
        if (RecordModel::kRates[i] == model_->GetRate())
            Control<wxRadioButton>(this, kRateIds[i])->SetValue(true);
    Control<wxCheckBox>(this, Bits24)->SetValue(model_->GetBits() == 24);

    wxStaticText *status = Control<wxStaticText>(this, StatusLine);
    status->SetLabel(model_->GetStatusText());
    // White on red while recording, yellow while waiting to start.
    status->SetForegroundColour(running ? *wxWHITE : wxNullColour);
    // wxNullColour gives the label its default colours back.
    status->SetBackgroundColour(running ? *wxRED : waiting ? *wxYELLOW : wxNullColour);
    status->Refresh();
    if (waiting) {
        // Clears the figures of an earlier recording while the next one waits to start.
        Control<wxStaticText>(this, TimeLine)->SetLabel(L"Time Recorded:");
        Control<wxStaticText>(this, PeakLine)->SetLabel(L"Peak level:");
    } else if (!running && model_->HasRecording()) {
        // Tick leaves the time alone once the recording has stopped, so its final value is set
        // here.
        Control<wxStaticText>(this, TimeLine)->SetLabel(model_->GetTimeText());
    }
    Control<wxStaticText>(this, DeviceLine)->SetLabel(model_->GetDeviceText());
    FindWindow(Lamps)->Refresh(false);
}

// For an id not handled here, text stays as the caller passed it.
void CRecordDlg::GetToolTipText(int id, std::wstring &text) {
    const RecordModel::Phase phase = model_->GetPhase();
    if (id == Record) {
        if (phase == RecordModel::Phase::Recording)
            text = L"pause recording";
        else if (phase == RecordModel::Phase::Paused)
            text = L"resume recording";
        else if (model_->IsTimed() && model_->IsDelayedStart())
            text = L"start recording after programmed delay";
        else if (model_->IsAuto())
            text = L"start recording when signal detected";
        else
            text = L"start recording now";
    } else if (id == Override) {
        text = phase == RecordModel::Phase::Recording || phase == RecordModel::Phase::Paused
                   ? L"cancel automatic stop"
                   : L"start recording immediately";
    } else if (id == wxID_CANCEL) {
        text = L"close recording window";
    }
}

void CRecordDlg::OnRecord() {
    // Takes the fields as they stand. A text such as "9:5", which OnTimeEdited passes over as
    // incomplete, is read here as 09:05.
    ReadTimes();
    model_->OnRecord();
    RefreshControls();
    // Comes after RefreshControls, which sets the same label from the model and would overwrite
    // this text.
    if (model_->GetPhase() == RecordModel::Phase::Waiting)
        Control<wxStaticText>(this, StatusLine)->SetLabel(L" Status: Waiting for signal: ");
}

// Reads the buttons instead of an event, so the constructor can call it too.
void CRecordDlg::OnMode() {
    const int mode = Control<wxRadioButton>(this, Timed)->GetValue()        ? Timed
                     : Control<wxRadioButton>(this, AutoSignal)->GetValue() ? AutoSignal
                                                                            : Manual;
    model_->SetDelayedStart(Control<wxCheckBox>(this, DelayedStart)->GetValue());
    model_->SetMode(mode);
    options_.Save(false);
    RefreshControls();
}

void CRecordDlg::OnRate(int rate) {
    model_->SetRate(rate);
    options_.Save(false);
    ApplyDiskLimit();
    ReopenInput();
}

void CRecordDlg::OnConversion(int id) {
    float ratio = options_.RecordConvertRatio;
    // The ratio is asked for only when the options already hold the custom conversion: the first
    // click selects it with the stored ratio, a click on the selected button opens the dialog.
    // conversionOpen_ keeps a call that arrives during the modal loop from opening a second one.
    if (id == CustomConversion && options_.RecordConvertMode == RecordConversion::Custom &&
        !conversionOpen_) {
        conversionOpen_ = true;
        CConversionDlg dialog(ratio, this);
        if (dialog.ShowModal() == wxID_OK)
            ratio = dialog.GetRatio();
        conversionOpen_ = false;
    }
    // Reached after a cancelled dialog too, with the ratio unchanged.
    model_->SetConversion(id, ratio);
    options_.Save(false);
    Control<wxRadioButton>(this, CustomConversion)
        ->SetLabel(Format(L" Custo&m Conv.: (%5.3f:1) ", static_cast<double>(ratio)));
    ReopenInput();
}

// The controls are refreshed after a failure as well, because the Record button depends on whether
// the input is open.
void CRecordDlg::ReopenInput() {
    if (!model_->OpenInput())
        ShowMessageBox(model_->GetError(), MB_OK | MB_ICONERROR);
    RefreshControls();
}

void CRecordDlg::ApplyDiskLimit() {
    std::wstring message;
    model_->ComputeDiskLimit(message);
    if (!message.empty())
        ShowMessageBox(message, MB_OK | MB_ICONWARNING);
}

// Hands the model a start and a duration. The stop time is only shown, as it follows from those
// two.
void CRecordDlg::ReadTimes() {
    auto *duration = Control<wxTextCtrl>(this, Duration);
    auto *start = Control<wxTextCtrl>(this, StartTime);
    auto *stop = Control<wxTextCtrl>(this, StopTime);
    if (!duration || !start || !stop)
        return;
    const int minutes = ParseTime(duration->GetValue());
    // Zero or unreadable text leaves the model's duration as it is. A longer one is cut to the
    // limit: 90 minutes with room for 60 gives 60, and the limit itself counts as at least 1.
    if (minutes > 0)
        model_->SetDurationMinutes(std::min(minutes, std::max(model_->GetMaxMinutes(), 1)));
    const int now = model_->clock() / 60;
    if (!model_->IsDelayedStart()) {
        // ParseTime refuses the dashes, so both fields are filled afresh when the delayed start is
        // switched on again.
        start->ChangeValue(L"-----");
        stop->ChangeValue(L"-----");
        FindWindow(StartTomorrow)->Show(false);
        FindWindow(StopTomorrow)->Show(false);
        return;
    }
    int startMinute = ParseTime(start->GetValue());
    if (startMinute < 0)
        startMinute = (now + 60) % 1440;
    int stopMinute = ParseTime(stop->GetValue());
    // Fields not yet set (or the stop never typed) follow from the start and the duration.
    if (stopMinute < 0 || lastEdited_ == 0) {
        // A start at 23:00 (1380) lasting 120 minutes gives 1500 % 1440 = 60, shown as 01:00.
        stopMinute = (startMinute + model_->GetDurationMinutes()) % 1440;
        stop->ChangeValue(ShowTime(stopMinute));
    }
    start->ChangeValue(ShowTime(startMinute));
    model_->SetStartMinute(startMinute);
    ShowTomorrow(startMinute, stopMinute);
}

void CRecordDlg::ShowTomorrow(int startMinute, int stopMinute) {
    const int now = model_->clock() / 60;
    for (const int id : {StartTomorrow, StopTomorrow}) {
        FindWindow(id)->SetForegroundColour(*wxRED);
        FindWindow(id)->SetBackgroundColour(*wxWHITE);
    }
    // The fields hold only a time of day, so a start that is not later than now is taken as
    // tomorrow's.
    FindWindow(StartTomorrow)->Show(startMinute <= now);
    // The stop goes unmarked only when both times lie ahead. At 22:00, a start at 23:00 and a stop
    // at 01:00 mark the stop alone.
    FindWindow(StopTomorrow)->Show(!(startMinute > now && stopMinute > now));
}

void CRecordDlg::OnTimeEdited(int id) {
    auto *field = Control<wxTextCtrl>(this, id);
    // Half-typed text is passed over, so the other fields do not jump while the user types.
    if (!field || CompleteTime(field->GetValue()) < 0)
        return;
    // More typing in the same field is no new edit, so the two members keep naming the last two
    // different fields.
    if (id != lastEdited_) {
        previousEdited_ = lastEdited_;
        lastEdited_ = id;
    }
    if (!model_->IsDelayedStart()) {
        ReadTimes();
        return;
    }
    ReconcileTimes();
}

// Keeps stop equal to start plus duration, modulo a day, by working out one of the three from the
// other two.
void CRecordDlg::ReconcileTimes() {
    auto *duration = Control<wxTextCtrl>(this, Duration);
    auto *start = Control<wxTextCtrl>(this, StartTime);
    auto *stop = Control<wxTextCtrl>(this, StopTime);
    int d = ParseTime(duration->GetValue()), s = ParseTime(start->GetValue()),
        t = ParseTime(stop->GetValue());
    const int longest = std::max(model_->GetMaxMinutes(), 1);
    // An unreadable or zero duration is replaced by the one the model holds, so the sums below
    // have a usable value.
    if (d < 1)
        d = std::max(model_->GetDurationMinutes(), 1);
    d = std::min(d, longest);
    if (s < 0)
        s = (model_->clock() / 60 + 60) % 1440;
    if (t < 0)
        t = (s + d) % 1440;
    // The field neither edited last nor before is the one that follows; with one field edited so far,
    // the stop follows (the start when the stop was the one edited).
    int derived = 0;
    // Editing the duration and then the start makes the stop follow; editing the start and then
    // the stop makes the duration follow.
    if (previousEdited_ == 0)
        derived = lastEdited_ == StopTime ? StartTime : StopTime;
    else
        for (const int id : {Duration, StartTime, StopTime})
            if (id != lastEdited_ && id != previousEdited_)
                derived = id;
    if (derived == StartTime) {
        // Adding a day keeps the result from going negative: a stop at 00:30 after 60 minutes
        // gives (30 - 60 + 1440) % 1440 = 1410, which is 23:30.
        s = (t - d + 1440) % 1440;
        start->ChangeValue(ShowTime(s));
    } else if (derived == StopTime) {
        t = (s + d) % 1440;
        stop->ChangeValue(ShowTime(t));
    } else {
        // From 22:00 to 01:30 this is (90 - 1320 + 1440) % 1440 = 210 minutes. Equal times give 0,
        // which is refused below.
        const int span = (t - s + 1440) % 1440;
        if (span >= 1 && span <= longest) {
            d = span;
            duration->ChangeValue(ShowTime(d));
        } else {
            // No duration the recording allows: the field just edited goes back.
            wxBell();
            ++beeps_;
            // d still holds the earlier duration, so moving the edited field by it makes the three
            // agree again.
            if (lastEdited_ == StartTime) {
                s = (t - d + 1440) % 1440;
                start->ChangeValue(ShowTime(s));
            } else {
                t = (s + d) % 1440;
                stop->ChangeValue(ShowTime(t));
            }
        }
    }
    model_->SetDurationMinutes(d);
    model_->SetStartMinute(s);
    ShowTomorrow(s, t);
}

void CRecordDlg::OnSetVolume() {
    std::wstring command;
    if (std::shared_ptr<platform::Registry> registry = platform::Registry::GetDefault())
        command = registry->GetString(L"Settings", L"VolControl", L"");
    // The command runs as written, split into its arguments, never through a shell. The settings keep
    // an empty command once they are saved: it stands for the default one.
    std::vector<std::wstring> words = SplitCommand(command);
    // A missing registry, an empty value and blanks alone all end up here.
    if (words.empty()) {
        command = kDefaultVolumeControl;
        words = SplitCommand(command);
    }
    if (!StartProgram(words))
        ShowMessageBox(L"Failed to start the volume control: " + command, MB_OK | MB_ICONERROR);
}

void CRecordDlg::OnDevices() {
    if (ModelessHost *main = ModelessHost::Get())
        main->RunHostCommand(WxIdOf(cmd::Devices));
    // The command may have changed the devices, so the input is closed and the formats are probed
    // again before it is reopened.
    model_->CloseInput();
    model_->ProbeFormats();
    ReopenInput();
}

void CRecordDlg::Finish(bool scanNow) {
    // Only the first way out counts, so the model is finished once and the result is not
    // overwritten.
    if (finished_)
        return;
    finished_ = true;
    timer_.Stop();
    if (model_->IsTimed()) {
        // Kept for the next time: the constructor fills the duration field from it.
        options_.RecordTime = model_->GetDurationMinutes();
        options_.Save(false);
    }
    // Every way out stops a running recording, so the file always gets its sizes.
    result_.recorded = model_->Finish();
    result_.scanNow = scanNow;
    // EndModal makes ShowModal return. A window shown without it is only hidden, so its result can
    // still be read.
    if (IsModal())
        EndModal(scanNow ? static_cast<int>(ScanNow) : static_cast<int>(wxID_CANCEL));
    else
        Hide();
}

void CRecordDlg::PaintMeter(wxPaintEvent &) {
    wxWindow *meter = FindWindow(Meter);
    wxAutoBufferedPaintDC dc(meter);
    const wxSize size = meter->GetClientSize();
    const int w = size.GetWidth(), h = size.GetHeight();
    // The bars and peak marks come from the model in pixels, so it needs the current width before
    // they are read.
    model_->SetMeterWidth(w);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // With a height of 60, b is 10 and a bar is (60 - 10) / 2 - 10 = 15 high; the two bars begin
    // at 10 and 40.
    const int b = h / 6;
    const int barHeight = (h - b) / 2 - b;
    for (int c = 0; c < 2; ++c) {
        const int y = b + c * (h / 2);
        const int bar = model_->GetBar(c);
        // The limits are given for a width of 640 and scaled to the real one: at 320, red starts
        // above 312, amber above 265 and yellow above 215.
        const wxColour colour = bar > w * 625 / 640   ? *wxRED
                                : bar > w * 530 / 640 ? wxColour(255, 200, 0)
                                : bar > w * 430 / 640 ? *wxYELLOW
                                                      : *wxGREEN;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(0, y, bar, barHeight);
        dc.SetBrush(*wxBLUE_BRUSH);
        // The mark is two pixels wide and ends at the peak, so a peak of 0 falls outside the panel
        // and does not show.
        dc.DrawRectangle(model_->GetPeakMark(c) - 2, y, 2, barHeight);
    }
}

void CRecordDlg::PaintLamps(wxPaintEvent &) {
    wxWindow *lamps = FindWindow(Lamps);
    wxAutoBufferedPaintDC dc(lamps);
    dc.SetBackground(wxBrush(lamps->GetBackgroundColour()));
    dc.Clear();
    // Divides the height as PaintMeter does, so with panels of equal height each lamp is level
    // with its channel's bar.
    const int h = lamps->GetClientSize().GetHeight();
    const int b = h / 6;
    const int side = (h - b) / 2 - b;
    for (int c = 0; c < 2; ++c) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(model_->GetOverload(c) ? *wxRED_BRUSH : *wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(2, b + c * (h / 2), side, side);
    }
}

void CRecordDlg::PaintScale(wxPaintEvent &) {
    wxWindow *scale = FindWindow(Scale);
    wxAutoBufferedPaintDC dc(scale);
    dc.SetBackground(wxBrush(scale->GetBackgroundColour()));
    dc.Clear();
    // The meter's width, not the scale's own, so that the marks line up with the bars.
    const int w = FindWindow(Meter)->GetClientSize().GetWidth();
    dc.SetFont(wxFontInfo(7));
    for (const int db : {-40, -30, -20, -10, -6, -3, 0}) {
        // The level goes in as tenths of a decibel: -40 becomes -400.
        const int x = RecordModel::LevelToPixel(db * 10, w);
        dc.DrawLine(x, 10, x, 16);
        const wxString label = wxString::Format("%d", db);
        // Centred on its mark, but moved inwards at the ends so that the outer labels are not cut
        // off.
        dc.DrawText(label, std::clamp(x - dc.GetTextExtent(label).GetWidth() / 2, 0, w - 12), 0);
    }
}

CConversionDlg::CConversionDlg(float ratio, wxWindow *parent) : ratio_(ratio) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "214"))
        return;
    Control<wxTextCtrl>(this, Ratio)->ChangeValue(Format(L"%.3f", static_cast<double>(ratio)));
    EnableToolTips();
}

// wx calls this when OK is pressed, and false keeps the dialog open. ratio_ changes only for an
// accepted number; both limits are themselves allowed.
bool CConversionDlg::Validate() {
    double value = 0;
    if (!Control<wxTextCtrl>(this, Ratio)->GetValue().ToDouble(&value) || value < 0.33 || value > 0.99) {
        ShowMessageBox(L"Please enter a number between 0.33 and 0.99.", MB_OK | MB_ICONWARNING);
        return false;
    }
    ratio_ = static_cast<float>(value);
    return true;
}

RecordResult RunRecordDialog(RecordOptions &options, File &file, int inputDevice, int outputDevice,
                             wxWindow *parent) {
    CRecordDlg dialog(options, file, GetApplicationAudioBackend(), inputDevice, outputDevice, parent);
    // Returns once Finish has ended the modal loop, so the result is already filled when it is
    // read below.
    dialog.ShowModal();
    return dialog.GetResult();
}
