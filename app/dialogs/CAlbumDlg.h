#pragma once
// "Album": edits a working copy of the recording's album record (artist, title, start track, disc,
// year, genre, comment, compilation and mono flags, cover picture). The picture is loaded from a file
// (chosen or dropped), written to one, or removed; "&Import..." runs the album import into the copy.
// The caller takes the copy over after OK.
#include "audio/metadata/AlbumInfo.h"

#include <functional>
#include <string>

#include <wx/dialog.h>

class AlbumLookup;
class CTrackArray;
class wxDropFilesEvent;

class CAlbumDlg : public wxDialog {
public:
    enum {
        AlbumArtist = 1456,
        AlbumTitle = 1247,
        StartTrack = 1376,
        DiscNumber = 1378,
        Mono = 1450,
        DiscName = 1379,
        Year = 1380,
        Genre = 1488,
        Compilation = 1444,
        Comment = 1475,
        Picture = 1386,
        Add = 1384,
        SaveToFile = 1473,
        Remove = 1385,
        Import = 10,
    };

    // lookup may be null: "&Import..." is then disabled.
    CAlbumDlg(wxWindow *parent, const AlbumInfo &album, CTrackArray &tracks, AlbumLookup *lookup,
              int sourceChannels, const std::wstring &recordingPath);

    AlbumInfo &GetAlbum() { return album_; }
    // The controls from the working copy.
    void ShowValues();

    void OnAdd();
    void OnSaveToFile();
    void OnRemove();
    void OnImport();
    void OnOk();
    void OnDropFiles(wxDropFilesEvent &event);
    // Loads a picture file into the copy and shows it; a read error is said.
    void LoadPicture(const std::wstring &path);

    // The file dialogs (tests answer them): the picture to open; where to save, given the proposed
    // name and its extension.
    std::function<bool(std::wstring &path)> askOpenPath;
    std::function<bool(const std::wstring &name, const std::wstring &extension, std::wstring &path)>
        askSavePath;

private:
    void ShowPicture();
    bool TakeValues();

    AlbumInfo album_;
    CTrackArray &tracks_;
    AlbumLookup *lookup_;
    std::wstring recordingPath_;
};
