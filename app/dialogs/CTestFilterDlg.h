#pragma once
// The filter dialog's test panel: plays a few seconds of the recording unfiltered, filtered with the
// dialog's settings, or the difference, filtering only when the settings changed; "End Tests" puts
// the exact samples back.
#include "app/playback/PlaybackEngine.h"

#include <memory>

#include <wx/panel.h>
#include <wx/timer.h>

class AudioBackend;
class CFilterDlg;
class CPellar3Doc;
class FilterPreview;
class Progress;
class wxGauge;

class CTestFilterDlg : public wxPanel {
public:
    enum {
        PlayOriginal = 1116,
        PlayFiltered = 1115,
        PlayNoise = 1434,
        Loop = 1482,
        ProgressBar = 1132,
        ShortPeriod = 1133,
        LongPeriod = 1134,
        EndTestsButton = 2,
    };
    // Which button asked to play.
    enum Button { Original = 0, Filtered = 1, Noise = 2 };

    CTestFilterDlg(CFilterDlg &parent, CPellar3Doc &doc, FilterPreview &preview);
    ~CTestFilterDlg() override;

    // Prepares and plays; false when nothing plays (the reason was said).
    bool Play(Button button);
    // Plays again as last asked (the settings changed while playing).
    void Replay();
    void StopPlaying();
    bool IsPlaying() const;
    // Stops, restores the samples and goes away.
    void EndTests();

    // The sound card to play through (null: the application's).
    static void SetAudioBackend(AudioBackend *backend);
    const PlaybackRange &GetPlayedRange() const { return played_; }

private:
    void OnTimer();

    CFilterDlg &parent_;
    CPellar3Doc &doc_;
    FilterPreview &preview_;
    wxGauge *gauge_ = nullptr;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<PlaybackEngine> engine_;
    PlaybackRange played_;
    wxTimer timer_;
    Button last_ = Filtered;
    bool loop_ = false;
};
