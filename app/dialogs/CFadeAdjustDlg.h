#pragma once
// "Track Boundaries": one track's title, artist, silences, fades and mono flag, stepping through the
// rows of the track properties list; in defaults mode the default artist and timings instead.
#include <string>

#include <wx/dialog.h>

class wxListCtrl;

class CFadeAdjustDlg : public wxDialog {
public:
    enum {
        Title = 1245,
        Artist = 1246,
        PreSilence = 1156,
        FadeIn = 1158,
        FadeOut = 1157,
        PostSilence = 1159,
        Mono = 1471,
        PrevTrack = 1229,
        NextTrack = 1228,
    };
    // The list columns the dialog reads and writes.
    enum { ColumnTitle = 2, ColumnArtist = 3, ColumnPreSilence = 4, ColumnMono = 8 };

    explicit CFadeAdjustDlg(wxWindow *parent = nullptr);

    // Set by the owner before ShowModal; read back after OK.
    std::wstring caption = L"Track Boundaries";
    std::wstring preSilence, fadeIn, fadeOut, postSilence;
    std::wstring title, artist;
    bool mono = false;
    bool monoLocked = false;
    bool defaultsMode = false;
    wxListCtrl *list = nullptr;
    long row = 0;
    std::wstring lastArtist;

    // Every time edit limited to 0 .. 9.9 and shown with one decimal (as when one loses the focus).
    void LimitTimes();
    void OnStep(int step);
    void OnOk();

private:
    void OnInit();
    void TakeFields();
    void ShowFields();
    void WriteRow();
    void LoadRow();
    void UpdateStepButtons();
    void FitArtistBox();
};
