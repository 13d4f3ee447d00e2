#pragma once
// "Record New Wave File": the window over RecordModel. A 20 ms timer drains the sound card's filled
// buffers into the file and refreshes the texts; the meter and the overload lamps are drawn from the
// model in their paint handlers.
#include "app/dialogs/CBaseDialog.h"
#include "app/record/RecordModel.h"
#include "document/DocumentPrompts.h"

#include <memory>
#include <vector>

#include <wx/timer.h>

class AudioBackend;
class File;
class RecordOptions;

class CRecordDlg : public CBaseDialog {
public:
    enum : int {
        Record = 3,
        Stop = 1064,
        Override = 1175,
        ScanNow = 1077,
        Monitor = 1340,
        SetVolume = 1174,
        ClearPeak = 1451,
        Devices = 1472,
        Rate44 = 1249,
        Rate48 = 1254,
        Rate88 = 1256,
        Rate96 = 1257,
        Bits24 = 1342,
        NoConversion = 1269,
        Conversion7845 = 1270,
        CustomConversion = 1271,
        Manual = 1102,
        AutoSignal = 1103,
        Timed = 1101,
        Duration = 1272,
        DelayedStart = 1194,
        StartTime = 1274,
        StopTime = 1277,
        StartTomorrow = 1285,
        StopTomorrow = 1286,
        StatusLine = 1078,
        TimeLine = 1074,
        PeakLine = 1075,
        DeviceLine = 1076,
        Meter = 1071,
        Lamps = 1427,
        Scale = 1092,
    };

    CRecordDlg(RecordOptions &options, File &file, AudioBackend &backend, int inputDevice, int outputDevice,
               wxWindow *parent);
    ~CRecordDlg() override;

    RecordModel &GetModel() { return *model_; }
    // How the dialog ended; valid once it closed.
    RecordResult GetResult() const { return result_; }
    // The volume control's command line split into its program and arguments, without a shell:
    // blanks separate, double quotes group.
    static std::vector<std::wstring> SplitCommand(const std::wstring &command);
    // What the timer does: drain the card and refresh. Tests call it after moving the fake card on.
    void Tick();
    // Brings every control in line with the model.
    void RefreshControls();
    // Beeps given for a stop time that makes no duration the dialog allows.
    int GetBeeps() const { return beeps_; }

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void Finish(bool scanNow);
    void OnRecord();
    void OnMode();
    void OnRate(int rate);
    void OnConversion(int id);
    void OnSetVolume();
    void OnDevices();
    void ReopenInput();
    void ApplyDiskLimit();
    void ReadTimes();
    // A time field changed: once it holds a whole time, the third field follows from the last two
    // edited (a stop out of range is put back).
    void OnTimeEdited(int id);
    void ReconcileTimes();
    void ShowTomorrow(int startMinute, int stopMinute);
    void PaintMeter(wxPaintEvent &event);
    void PaintLamps(wxPaintEvent &event);
    void PaintScale(wxPaintEvent &event);
    void SetSettingsEnabled(bool on);

    RecordOptions &options_;
    std::unique_ptr<RecordModel> model_;
    wxTimer timer_;
    RecordResult result_;
    bool finished_ = false;
    bool conversionOpen_ = false;
    // The time fields edited last and before that (0: none yet).
    int lastEdited_ = 0;
    int previousEdited_ = 0;
    int beeps_ = 0;
    RecordModel::Phase shownPhase_ = RecordModel::Phase::NoDevice;
};

// "Custom Conversion": the ratio of playback to record speed, 0.33 to 0.99.
class CConversionDlg : public CBaseDialog {
public:
    enum : int { Ratio = 1454 };
    CConversionDlg(float ratio, wxWindow *parent);
    float GetRatio() const { return ratio_; }
    // Reads the box; false (said why) when the ratio is out of range.
    bool Validate() override;

private:
    float ratio_;
};

// The document's record dialog: runs CRecordDlg modally over the program's sound cards.
RecordResult RunRecordDialog(RecordOptions &options, File &file, int inputDevice, int outputDevice,
                             wxWindow *parent);
