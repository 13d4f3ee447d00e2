#pragma once
// "Track Properties": every track with its length, title, artist, fades, silences and mono flag; the
// album title and genre for all tracks; the default artist and timings; one track at a time through
// "Track Boundaries"; the album dialog and the online import. The list is the working copy of the
// tracks while the dialog is open: OK writes it back.
#include "app/dialogs/CBaseDialog.h"

#include <functional>
#include <string>

class AlbumInfo;
class AlbumLookup;
class CFadeAdjustDlg;
class CTrackArray;
class TrackOptions;
class wxListCtrl;

class CTrackPropertiesDlg : public CBaseDialog {
public:
    enum {
        AlbumTitle = 1247,
        Genre = 1248,
        AlbumButton = 1438,
        ImportButton = 1439,
        EditButton = 1155,
        UseArtist = 1161,
        UseTimings = 1441,
        Change = 1440,
        List = 1022,
        DefaultArtist = 1259,
        DefaultPre = 1260,
        DefaultPost = 1261,
        DefaultFadeIn = 1262,
        DefaultFadeOut = 1263,
    };

    // What the dialog works on: the document's tracks and album record, the recording's rate, channel
    // count and path, the album lookup (may be null), and how the document's markers are rebuilt.
    struct Source {
        CTrackArray *tracks = nullptr;
        AlbumInfo *album = nullptr;
        int sampleRate = 44100;
        int channels = 2;
        std::wstring path;
        AlbumLookup *lookup = nullptr;
        std::function<void()> rebuildMarkers;
    };

    CTrackPropertiesDlg(TrackOptions &options, Source source, int firstRow, const std::wstring &defaultArtist,
                        wxWindow *parent = nullptr);

    const std::wstring &GetDefaultArtist() const { return defaultArtist_; }
    wxListCtrl *GetList() const { return list_; }

    void OnEdit();
    void OnUseArtist();
    void OnUseTimings();
    void OnChange();
    void OnAlbum();
    void OnImport();
    void OnOk();

    // Runs the track editor (tests drive it); the default shows it modally.
    std::function<bool(CFadeAdjustDlg &)> runFadeAdjust;

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void FillList();
    void ApplyList();
    void ShowDefaults();
    void ShowTexts();
    void TakeTexts();
    void UpdateButtons();
    void AfterTracksChanged();

    TrackOptions &options_;
    Source source_;
    int firstRow_;
    std::wstring defaultArtist_;
    std::wstring albumTitle_;
    std::wstring genre_;
    wxListCtrl *list_ = nullptr;
};
