#pragma once
// "Batch Process": the list of recordings to process, the batch settings, the log of progress lines,
// the progress bar and the abort flag that the running batch checks. Start runs the headless batch
// loop (document/BatchRunner) over the listed files.
#include "app/dialogs/CBaseDialog.h"
#include "app/progress/ScaledGauge.h"
#include "settings/ExternalEncoders.h"
#include "settings/ProcessingOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPellar3Doc;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class CBatchDlg : public CBaseDialog {
public:
    static constexpr int kProgressBarId = 1213;
    static constexpr int kLogId = 1222;
    enum : int {
        FileList = 1204,
        Add = 1192,
        Remove = 1193,
        DeClick = 1209,
        DeClickSummary = 1214,
        DeClickConfigure = 1205,
        Filter = 1210,
        FilterSummary = 1215,
        FilterConfigure = 1206,
        Balance = 1197,
        Normalise = 1166,
        Scale = 1186,
        Gain = 1199,
        Trim = 1198,
        Resample = 1200,
        ResampleLabel = 1368,
        ResampleConfigure = 1369,
        OutputType = 1244,
        EncoderConfigure = 1230,
        Naming = 1258,
        AddIndex = 1327,
        Note = 1278,
        Path = 1138,
        SaveSettings = 1373,
    };

    // The dialogs of other parts of the program that the Configure buttons open; a button whose
    // dialog is not given stays disabled. Each edits its settings in place and returns true on OK.
    struct Configurers {
        std::function<bool(wxWindow *, ZoDidokOptions &)> declick;
        std::function<bool(wxWindow *, FilterOptions &)> filter;
        std::function<bool(wxWindow *, OutputOptions &)> encoder;
    };

    // Only the log, the bar and Start/Quit work without a document (the progress tests use that).
    explicit CBatchDlg(wxWindow *parent, CPellar3Doc *doc = nullptr,
                       const ExternalEncoders *encoders = nullptr, const ProcessingOptions *batch = nullptr,
                       int sampleRate = 44100);
    ~CBatchDlg() override;

    // Appends text at the end of the log, red when error is 1, in the log's own colour when 0, and
    // keeps the end in view. No line end is added; "\r\n" in the text ends a line.
    void AppendLog(const std::wstring &text, int error);
    std::wstring GetLogText() const;
    wxTextCtrl *GetLog() const { return log_; }

    ScaledGauge &ProgressBar() { return bar_; }

    // 1 after the user confirmed Abort while the batch runs (or the batch stopped itself).
    int GetAbortFlag() const { return abort_; }
    void SetAbortFlag(int abort) { abort_ = abort; }
    bool IsRunning() const { return running_ != 0; }

    // Runs the batch loop with the dialog in its running state: abort flag cleared, Quit reading
    // "Abort", the other windows of the program disabled; afterwards the bar is emptied and the
    // button reads "Quit" again.
    void RunBatch(const std::function<void()> &loop);
    // Handles waiting events between the batch's steps.
    void PumpMessages();

    // The file list (kept in alphabetical order).
    void AddFiles(const std::vector<std::wstring> &paths);
    // A dropped folder or file; false while the batch runs.
    bool DropPaths(const std::vector<std::wstring> &paths);
    const std::vector<std::wstring> &GetFiles() const { return files_; }
    // The settings as the controls show them.
    const ProcessingOptions &GetSettings() const { return settings_; }
    void SetConfigurers(Configurers configurers);

    // Refreshes the summaries and what is enabled.
    void UpdateControls();
    // Start: the batch over the listed files.
    void StartBatch();

    // Folder search of a drop: subfolders first (depth first), then the folder's WAV, APE and FLAC files.
    static void SearchFolder(const std::wstring &folder, std::vector<std::wstring> &found);
    // One line per active part of the filter settings, or "None".
    static std::wstring DescribeFilters(const FilterOptions &filters);

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void OnQuit(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    void OnIconize(wxIconizeEvent &event);
    void AskAbort();
    void BindControls();
    // Controls to settings.
    void ReadControls();
    void ApplyOutputType();
    void OnAdd();
    void OnRemove();
    void OnPath();
    void OnResampleConfigure();
    void RefreshResampleLabel();
    void RefreshNamingNote();
    bool HasWorkToDo() const;

    int running_ = 0;
    int abort_ = 0;
    ScaledGauge bar_;
    wxTextCtrl *log_ = nullptr;
    wxButton *start_ = nullptr;
    wxButton *quit_ = nullptr;
    wxStaticText *startHint_ = nullptr;
    wxListBox *list_ = nullptr;
    wxChoice *type_ = nullptr;
    wxChoice *naming_ = nullptr;
    wxComboBox *gain_ = nullptr;

    CPellar3Doc *doc_ = nullptr;
    ExternalEncoders encoders_;
    ProcessingOptions settings_{nullptr};
    bool filterSwitch_ = false;
    std::vector<std::wstring> files_;
    Configurers configurers_;
};
