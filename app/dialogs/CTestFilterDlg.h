#pragma once
// The filter dialog's test panel: plays a few seconds of the recording unfiltered, filtered with the
// dialog's settings, or the difference, filtering only when the settings changed; "End Tests" puts
// the exact samples back. The waveform view plays the test, so its play cursor and play button show it.
#include <memory>

#include <wx/panel.h>

class FilterTestPlayer;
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

    CTestFilterDlg(CFilterDlg &parent, CPellar3Doc &doc, FilterPreview &preview, FilterTestPlayer *player);
    ~CTestFilterDlg() override;

    // Prepares and has the waveform view play the test range; false when nothing plays (no range, no
    // view, or the device refused and said why).
    bool Play(Button button);
    // Plays again as last asked (the settings changed while playing).
    void Replay();
    void StopPlaying();
    // The waveform view plays (what it plays while the panel is open is the test).
    bool IsPlaying() const;
    // Stops, restores the samples and goes away.
    void EndTests();

private:
    CFilterDlg &parent_;
    CPellar3Doc &doc_;
    // Null: nothing plays.
    FilterTestPlayer *player_;
    FilterPreview &preview_;
    wxGauge *gauge_ = nullptr;
    std::unique_ptr<Progress> progress_;
    Button last_ = Filtered;
    bool loop_ = false;
};
