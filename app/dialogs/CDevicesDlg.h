#pragma once
// "Devices...": the sound cards for playback and recording, by name, and the program that opens the
// record volume control. A device that cannot be opened at CD format is reported and the previous
// choice stays.
#include "app/dialogs/CBaseDialog.h"
#include "platform/audio/AudioDevice.h"

#include <string>
#include <vector>

class wxChoice;

class CDevicesDlg : public CBaseDialog {
public:
    enum : int {
        PlaybackCombo = 1275,
        RecordCombo = 1466,
        VolumeEdit = 1435,
        BrowseButton = 1436,
        DefaultButton = 1232
    };

    CDevicesDlg(wxWindow *parent, AudioBackend &backend, const std::wstring &defaultVolumeControl);

    // In and out: -1 is the system's default device.
    int recordDevice = -1;
    int playbackDevice = -1;
    std::wstring recordDeviceName;
    std::wstring playbackDeviceName;
    std::wstring volumeControl;

    // Fills the lists and selects the remembered devices (by name when their index moved).
    bool TransferDataToWindow() override;
    // OK: takes the choices after checking that each newly chosen device opens; false (after a
    // message) when one does not, with its previous choice selected again.
    bool TransferDataFromWindow() override;

    const std::vector<AudioDeviceInfo> &GetInputs() const { return inputs_; }
    const std::vector<AudioDeviceInfo> &GetOutputs() const { return outputs_; }
    wxChoice *GetPlaybackChoice() const { return playback_; }
    wxChoice *GetRecordChoice() const { return record_; }

private:
    bool CheckDevice(AudioDirection direction, int device);

    AudioBackend &backend_;
    std::wstring defaultVolumeControl_;
    std::vector<AudioDeviceInfo> inputs_;
    std::vector<AudioDeviceInfo> outputs_;
    wxChoice *playback_ = nullptr;
    wxChoice *record_ = nullptr;
};
