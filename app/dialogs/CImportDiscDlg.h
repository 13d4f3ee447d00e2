#pragma once
// "Import Disc": shows the release the client holds and lets the user choose which disc and side the
// recording is, with that choice's track list; "Change..." picks another release, "Durations..." fills
// missing durations from MusicBrainz.
#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

class CSortableListCtrl;
class Discogs;
class MusicBrainz;
class WebImportOptions;

class CImportDiscDlg : public wxDialog {
public:
    enum {
        AlbumText = 1398,
        ArtistText = 1399,
        Media = 1400,
        Summary = 1411,
        SideA = 1402,
        SideB = 1403,
        BothSides = 1404,
        Tracks = 1410,
        Change = 1484,
        Durations = 1486,
    };

    CImportDiscDlg(Discogs &client, WebImportOptions &settings, const std::wstring &recordingPath,
                   wxWindow *parent = nullptr);

    // Opens at this disc (from 1) and side (1 A, 2 B, 3 both).
    void SetChoice(int disc, int side);
    void OnChange();
    void OnDurations();

    int disc = 1;
    int side = 1;
    bool refreshImages = false;
    // The MusicBrainz client that "Durations..." uses (the real service's when unset).
    std::function<std::unique_ptr<MusicBrainz>()> makeMusicBrainz;

    CSortableListCtrl *GetList() const { return list_; }

private:
    void ResetFromRelease();
    void FillMedia();
    void ShowTexts();
    void Fill();

    Discogs &client_;
    WebImportOptions &settings_;
    std::wstring fileName_;
    std::wstring albumTitle_;
    std::wstring artist_;
    CSortableListCtrl *list_ = nullptr;
};
