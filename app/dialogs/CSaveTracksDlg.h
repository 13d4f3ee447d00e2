#pragma once
// "Save Corrected Waveform": the user ticks the tracks to write, numbers them, chooses the level
// change, resampling, output folder, naming rule and output type, and sees the names that will be
// written. The logic lives in SaveTracksModel; this window keeps its controls in step with it.
#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/SaveTracksModel.h"
#include "settings/ExternalEncoders.h"
#include "settings/ProcessingOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AlbumInfo;
class CTrackArray;
class wxCheckListBox;
class wxComboBox;
class CListBoxCol;
class wxStaticText;
class wxTextCtrl;

class CSaveTracksDlg : public CBaseDialog {
public:
    enum {
        TrackList = 1022,
        SelectAll = 1030,
        ClearAll = 9,
        Properties = 1233,
        StartLabel = 1279,
        StartEdit = 1273,
        Consecutive = 1191,
        Normalise = 1166,
        Scale = 1186,
        LevelBox = 1199,
        Resample = 1200,
        RateLabel = 1368,
        ResampleConfig = 1369,
        SaveSettings = 1187,
        NamingBox = 1251,
        FolderEdit = 1253,
        ChangeFolder = 1035,
        NamesList = 1276,
        Note = 1278,
        Wave = 1239,
        Flac = 1243,
        Ape = 1240,
        Ogg = 1241,
        Mp3 = 1453,
        External = 1242,
        EncoderList = 1487,
        Configure = 1230,
    };

    // What the document gives: its tracks, album record, format, and source path; the hooks answer
    // "Properties", whether the stored external encoder is usable, and the two set-up dialogs.
    struct Source {
        const CTrackArray *tracks = nullptr;
        const AlbumInfo *album = nullptr;
        int sampleRate = 44100;
        int bits = 16;
        std::wstring sourcePath;
        // The track (0: none highlighted) and the dialog to stay above.
        std::function<void(int track, wxWindow *parent)> showProperties;
        std::function<bool()> isExternalEncoderAvailable;
        // Set when an encoder was removed or the one in use edited; cleared once applied.
        bool *encoderListChanged = nullptr;
        // Open the resample and compression dialogs on the working settings; true on OK.
        std::function<bool(wxWindow *, ResampleOptions &, int rate, int bits)> configureResample;
        std::function<bool(wxWindow *, ExternalEncoders &, OutputOptions &)> configureOutput;
    };

    CSaveTracksDlg(const ExternalEncoders &encoders, const ProcessingOptions &settings, Source source,
                   wxWindow *parent = nullptr);

    // Results after OK: rows are track indexes - 1.
    std::vector<int> GetTracks() const;
    std::vector<int> GetNumbers() const;
    std::vector<std::wstring> GetPaths() const;
    std::wstring GetFolder() const { return SaveTracksModel::FolderOfTemplate(pathTemplate_); }
    const std::wstring &GetPathTemplate() const { return pathTemplate_; }
    const ProcessingOptions &GetSettings() const { return settings_; }
    SaveTracksModel &GetModel() { return *model_; }

    // The folder "Change" would choose; the names are rebuilt.
    void SetOutputFolder(const std::wstring &folder);
    // Everything that follows a change of the controls (ticks, numbering, naming, type).
    void RefreshAll();
    // The level controls from Normalise, Scale and Re-Sample.
    void RefreshLevel();

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void BuildControls();
    void FillTrackList();
    void RebuildNames();
    void ReadNumbering();
    void ChooseType(int id);
    void UseExternal(bool applyChoiceIfUnusable);
    void ApplyEncoderChoice();
    void OnOk();
    void OnChangeFolder();

    ExternalEncoders encoders_;
    ProcessingOptions settings_;
    Source source_;
    std::unique_ptr<SaveTracksModel> model_;
    std::wstring inputName_;
    std::wstring pathTemplate_;

    wxCheckListBox *tracks_ = nullptr;
    wxTextCtrl *start_ = nullptr;
    wxComboBox *level_ = nullptr;
    wxComboBox *naming_ = nullptr;
    wxTextCtrl *folder_ = nullptr;
    CListBoxCol *names_ = nullptr;
    wxStaticText *note_ = nullptr;
    wxStaticText *rate_ = nullptr;
};
