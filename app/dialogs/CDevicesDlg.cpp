/*
 * Lets the user choose audio devices and a volume control program, with the public fields carrying
 * values in and out. The constructor loads the layout from the XRC resource and lists the devices
 * once; both transfer methods use those lists. Each choice box has the system default in row 0, so
 * a device index is its row minus one. OK stores the choices only after every changed device has
 * been opened successfully.
 */
#include "app/dialogs/CDevicesDlg.h"

#include "app/base/GuiPrompter.h"
#include "foundation/Format.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

CDevicesDlg::CDevicesDlg(wxWindow *parent, AudioBackend &backend, const std::wstring &defaultVolumeControl)
    : backend_(backend), defaultVolumeControl_(defaultVolumeControl) {
    wxXmlResource::Get()->LoadDialog(this, parent, "217");
    playback_ = XRCCTRL(*this, "1275", wxChoice);
    record_ = XRCCTRL(*this, "1466", wxChoice);
    inputs_ = backend_.ListDevices(AudioDirection::Input);
    outputs_ = backend_.ListDevices(AudioDirection::Output);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) {
            wxFileDialog dialog(this, L"Select an alternative Record Volume Control Applet", L"/usr/bin", L"",
                                L"Programs (*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dialog.ShowModal() == wxID_OK)
                XRCCTRL(*this, "1435", wxTextCtrl)->ChangeValue(dialog.GetPath());
        },
        BrowseButton);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent &) { XRCCTRL(*this, "1435", wxTextCtrl)->ChangeValue(defaultVolumeControl_); },
        DefaultButton);
    EnableToolTips();
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

bool CDevicesDlg::TransferDataToWindow() {
    auto fill = [](wxChoice *choice, const std::vector<AudioDeviceInfo> &devices, int index,
                   const std::wstring &name) {
        choice->Clear();
        choice->Append(kDefaultAudioDeviceName);
        for (const AudioDeviceInfo &device : devices)
            choice->Append(device.name);
        // A resolved index of -1 selects row 0, the default; device 2 selects row 3.
        choice->SetSelection(ResolveAudioDevice(devices, index, name) + 1);
    };
    fill(playback_, outputs_, playbackDevice, playbackDeviceName);
    fill(record_, inputs_, recordDevice, recordDeviceName);
    DDX_TextWString(this, VolumeEdit, volumeControl, true);
    return true;
}

// Tests a device by really opening it at 44100 Hz, stereo, 16 bits. The stream is released on
// return, so nothing stays open.
bool CDevicesDlg::CheckDevice(AudioDirection direction, int device) {
    ErrorObject error;
    const AudioFormat cd{44100, 2, 16};
    std::unique_ptr<AudioStream> stream = backend_.Open(direction, device, cd, error);
    if (stream)
        return true;
    const wchar_t *which = direction == AudioDirection::Output ? L"playback" : L"recording";
    ShowMessageBox(Format(L"The %s device cannot be used:\n%s\nThe previous device stays chosen.",
                          std::wstring(which), error.GetErrorText()),
                   MB_OK | MB_ICONWARNING);
    return false;
}

bool CDevicesDlg::TransferDataFromWindow() {
    const int newPlayback = playback_->GetSelection() - 1;
    const int newRecord = record_->GetSelection() - 1;
    // The stored choice is resolved against the current list, so a device that merely moved to
    // another index does not count as changed and is not tested.
    const int oldPlayback = ResolveAudioDevice(outputs_, playbackDevice, playbackDeviceName);
    const int oldRecord = ResolveAudioDevice(inputs_, recordDevice, recordDeviceName);
    bool ok = true;
    // If device 1 was in use and row 4 is picked, device 3 is tested; should it fail, row 2 is
    // selected again. The recording device is still checked afterwards, so both failures are
    // reported in one go.
    if (newPlayback != oldPlayback && !CheckDevice(AudioDirection::Output, newPlayback)) {
        playback_->SetSelection(oldPlayback + 1);
        ok = false;
    }
    if (newRecord != oldRecord && !CheckDevice(AudioDirection::Input, newRecord)) {
        record_->SetSelection(oldRecord + 1);
        ok = false;
    }
    // Nothing has been stored yet, so a refused OK leaves every field, volumeControl included, as
    // it was.
    if (!ok)
        return false;
    playbackDevice = newPlayback;
    recordDevice = newRecord;
    // The name goes with the index because an index can change between listings; the default
    // device has an empty name.
    playbackDeviceName = newPlayback >= 0 ? outputs_[newPlayback].name : std::wstring();
    recordDeviceName = newRecord >= 0 ? inputs_[newRecord].name : std::wstring();
    DDX_TextWString(this, VolumeEdit, volumeControl, false);
    return true;
}
