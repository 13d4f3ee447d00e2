#pragma once
// "Import track durations": fills the durations of the Discogs release from a MusicBrainz release the
// user names (its address or id). Ends with OK only when the durations were taken.
#include <memory>

#include <wx/dialog.h>

class DiscogsRelease;
class MusicBrainz;

class TrackDurationDlg : public wxDialog {
public:
    enum { Address = 1459, ViewPage = 8 };

    // client: the MusicBrainz client to use (one of the real service when null).
    TrackDurationDlg(DiscogsRelease &release, wxWindow *parent = nullptr,
                     std::unique_ptr<MusicBrainz> client = nullptr);
    ~TrackDurationDlg() override;

    void OnOk();
    void OnView();

private:
    DiscogsRelease &release_;
    std::unique_ptr<MusicBrainz> client_;
};
