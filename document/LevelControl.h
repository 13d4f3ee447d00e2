#pragma once
// The recording's level: Amplify, Normalise, Channel Balance, the batch's scaling and "Undo Volume
// Changes", the channel sums the scan measured for the balance estimate, and the cached peak that
// normalising and "Goto Max Sample" use.
//
// The working copy always holds the originals times the channel gains (plus corrections and
// filtering). A change of the gains therefore writes each sample that still equals its original times
// the old gains anew from the original times the new gains, so that a clipped sample comes back when
// the level is lowered again. Where repairs or filters are on the audio, a restored session works
// them out from the originals at the session's gains: the change then copies the originals at the new
// gains once and has them worked out again on top, so that the two give the same samples.
#include <cstdint>
#include <functional>

class CTrackArray;
class DocumentViews;
class ExcludeBlockArray;
class InputFileReader;
class Progress;

class LevelControl {
public:
    // What the level changes reach of the rest of the document.
    struct Context {
        InputFileReader &reader;
        const CTrackArray &tracks;
        const ExcludeBlockArray &cuts;
        // The first position of the data, and the one just past its last frame.
        std::function<int64_t()> dataStart;
        std::function<int64_t()> dataEnd;
        // Whether the whole-file scan ran: before it, a peak search cannot be cancelled.
        std::function<bool()> scanned;
        std::function<DocumentViews *()> views;
        // The peak was found or recalled at the position: the cursor goes there.
        std::function<void(int64_t)> showPeak;
        // The reader failed: its error is shown.
        std::function<void()> readerFailed;
        // Whether a change of the gains works the repairs and filters out again from the originals.
        std::function<bool()> redoesRepairs;
        // The gains changed (or went back after a cancel): the repairs and filters are worked out
        // again at the gains now in force; with copied the working copy already holds the originals
        // at these gains. The work moves the bar of the progress given (null: none) from its start to
        // its end; it cannot be stopped.
        std::function<void(bool copied, Progress *bar)> gainsChanged;
        std::function<void()> markModified;
    };

    explicit LevelControl(Context context) : c_(std::move(context)) {}

    // Forgets the peak and the channel sums (a new recording); a scan or a session sets the sums again.
    void Reset();

    // Results: 1 done, 0 refused (said why), 2 cancelled (the levels as they were before).
    [[nodiscard]] int Amplify(double factor, Progress *progress);
    [[nodiscard]] int NormaliseTo(double levelDb, Progress *progress);
    // Balance with the factor d, or with remove every level change undone.
    [[nodiscard]] int AdjustBalance(double d, bool remove, Progress *progress);
    // "Undo Volume Changes", after asking.
    [[nodiscard]] int OnUndoVolumeChanges();
    // The batch's normalise (or scale to the level when not normalising); no cancel.
    [[nodiscard]] int ScaleLevel(int levelDb, bool normalise, Progress *progress);
    // The Channel Balance estimate from the scan's sums: the factor b and 40 log10(b) dB; false (said
    // why) when a channel is silent.
    [[nodiscard]] bool GetBalanceEstimate(double &factor, double &estimateDb) const;

    // The task of a window that only searches for the peak.
    static constexpr const wchar_t *kFindPeakTask = L"Finding the largest sample";

    // The peak (cached) and its position; the cursor is moved there. -1 when a cancel left it unknown.
    int FindMaxSample(Progress *progress);
    // The peak, searched for under a progress display of the views when it is not known.
    int GetPeakLevel();
    int64_t GetPeakPosition() const { return peakPosition_; }
    // Whether a sample at p counts for the peak: inside a track (when there are tracks) and not in a
    // cut or its splice.
    bool IsPeakCandidate(int64_t p) const;
    // Changes of samples elsewhere make the peak unknown.
    void ForgetPeak() { peak_ = -1; }

    // The scan's channel sums, kept as their sum and difference (right minus left).
    double GetLevelSum() const { return levelSum_; }
    double GetLevelDifference() const { return levelDifference_; }
    void SetChannelSums(double sum, double difference) { levelSum_ = sum, levelDifference_ = difference; }

private:
    // Brings the working copy from the current channel gains to new ones over [data start, to);
    // returns where a cancel stopped it, or to.
    int64_t ChangeGains(float left, float right, int64_t to, Progress *progress);
    // Writes the originals at new gains over the whole data, as a restore copies them, when the
    // repairs and filters are to be worked out again on top; returns where a cancel stopped it, or
    // the data end.
    int64_t CopyAtGains(float left, float right, Progress *progress);
    [[nodiscard]] int ApplyGains(float left, float right, bool cancellable, Progress *progress);
    // Both gains times the factor, the cached peak with them.
    [[nodiscard]] int ScaleGains(double factor, bool cancellable, Progress *progress);

    Context c_;
    // The largest sample magnitude in 16-bit terms inside the tracks, and its frame position; -1 unknown.
    int peak_ = -1;
    int64_t peakPosition_ = 0;
    double levelSum_ = 0;
    double levelDifference_ = 0;
};
