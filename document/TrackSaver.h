#pragma once
// Saving tracks: one output file per track along the spliced timeline, with silences, fades, level
// change and resampling, through the encoder of the output settings; and the save flow around it (the
// dialog's request checked, the session saved first, outputs over the input swapped in on closing).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioEncoder;
class CTrackArray;
class CutList;
class DocumentPrompts;
class DocumentSettings;
class DocumentViews;
class InputFileReader;
class OutputOptions;
class Progress;
class ResampleOptions;
class SampleBuffer;
class Track;

class TrackSaver {
public:
    // What saving reaches of the rest of the document.
    struct Context {
        InputFileReader &reader;
        CTrackArray &tracks;
        CutList &cuts;
        DocumentSettings &settings;
        std::function<DocumentViews *()> views;
        std::function<DocumentPrompts *()> prompts;
        std::function<bool()> gapless;
        std::function<bool()> fadeLinear;
        // A one-channel source is saved as one channel.
        std::function<int()> sourceChannels;
        std::function<std::wstring()> sourcePath;
        // The document's steps of the save flow: the track texts brought up to date before the dialog,
        // the session saved before the tracks, the room checked, the work marked saved (or not), and
        // the document closed after Save & Close.
        std::function<void()> updateTrackTexts;
        std::function<void()> saveSessionFirst;
        std::function<bool(const std::wstring &, int64_t)> checkFreeSpace;
        std::function<void(bool)> setModified;
        std::function<void()> closeDocument;
    };

    // How a track is written: its silences and fades (position units) and its level factor.
    struct TrackShape {
        int64_t lead = 0, tail = 0, fadeIn = 0, fadeOut = 0;
        double factor = 1;
    };

    explicit TrackSaver(Context context) : c_(std::move(context)) {}
    TrackSaver(const TrackSaver &) = delete;
    TrackSaver &operator=(const TrackSaver &) = delete;

    // The save flow over the save-tracks dialog: 1 every track written, 2 cancelled, 0 failed or
    // refused. The modified flag is cleared only when everything was written.
    [[nodiscard]] int SaveTracks(bool closeAfter);
    // Writes one track; 1 when the output folder exists or was made (IsSaveOk tells whether the track
    // was written), 0 when it could not be made. The progress's bar runs over the track's passes.
    [[nodiscard]] int WriteTrack(int track, int number, const std::wstring &path, bool joinedBefore,
                                 bool joinedAfter, const OutputOptions &output, Progress *progress);
    // Whether the external encoder of the output settings can run: its command line takes "%IN" and
    // its program is there.
    static bool IsExternalEncoderAvailable(const OutputOptions &output);
    // The largest sample magnitude of the track in 16-bit terms along the spliced timeline; -1 for an
    // empty track or a cancel.
    int FindTrackPeak(int track, Progress *progress);
    bool IsSaveOk() const { return saveOk_; }
    bool IsSaveCancelled() const { return saveCancelled_; }

private:
    // Drives the encoders of one track into an existing folder: the track's audio with its envelope
    // through the encoder of the output settings, or, when the output is resampled, first into a WAVE
    // file that is resampled and then encoded. Always 1; IsSaveOk tells whether the track was written.
    // Its passes go on the bar from `at` (see SavePasses).
    [[nodiscard]] int EncodeTrack(int track, int number, const std::wstring &path, const TrackShape &shape,
                                  const OutputOptions &output, Progress *progress, int64_t at);
    // WriteTrack with its passes on the bar from `at`.
    [[nodiscard]] int WriteTrackFrom(int track, int number, const std::wstring &path, bool joinedBefore,
                                     bool joinedAfter, const OutputOptions &output, Progress *progress,
                                     int64_t at);
    // A new encoder for the track (tags from the album record and the track, number for the tags);
    // null, with error saying why, when the type has no writer. setSize: the tracks of a gapless set.
    std::unique_ptr<AudioEncoder> CreateEncoder(int fileType, bool external, int track, int number,
                                                int setSize, const OutputOptions &output,
                                                std::wstring &error);
    // Resamples a WAVE file into the same name with ".rsmp" appended; the converter's error is shown
    // (unless the user stopped it) and 0 returned when it fails, 1 on success.
    [[nodiscard]] static int ResampleFile(const std::wstring &path, const ResampleOptions &settings,
                                          Progress *progress);
    // The passes over a track's audio that saving it takes, each of which the bar counts by the
    // track's length: normalising's peak search, the writing, an external program's run on a track
    // written as it is, and when resampling the resampling and the encoding (or, for a gapless side,
    // the cutting) of the resampled file.
    static int SavePasses(const OutputOptions &output, bool resample, bool side);
    bool IsResampled(const OutputOptions &output) const;
    int64_t TrackLength(int track) const;
    // Hands the audio of [from, to) on the spliced timeline to fn piece by piece: the working copy
    // between cuts, the corrected joins in place of the cuts. fn gets the samples (a copy it may change
    // when ownCopy is set), the index of the first and their count, and the spliced position of the
    // first. False when reading failed or fn said stop.
    [[nodiscard]] bool WalkSplicedAudio(int64_t from, int64_t to, bool ownCopy,
                                        const std::function<bool(SampleBuffer &, int, int, int64_t)> &fn);
    // The silences and fades of a track by its joins, and the level factor of the output's normalise
    // or scale (after a peak search, which the user may cancel: saveCancelled_; it is a pass on the
    // bar from `at`, which moves past it).
    TrackShape ShapeTrack(int track, bool joinedBefore, bool joinedAfter, const OutputOptions &output,
                          const std::wstring &name, Progress *progress, int64_t &at);
    // Leading silence, the track's audio with its fades and level, trailing silence, into the open
    // encoder. False when it failed (reported; saveOk_ cleared) or was cancelled (saveCancelled_);
    // progress positions count from base.
    [[nodiscard]] bool WriteTrackAudio(AudioEncoder &encoder, const Track &t, const TrackShape &shape,
                                       int64_t base, Progress *progress);
    // The tracks of a gapless side that are resampled on saving: written as one side, resampled
    // once, and cut into the outputs at the side's ratio, so that nothing moves at the joins. Their
    // tasks are the progress's tasks 0..n-1; the passes go on the bar from 0.
    void WriteResampledSide(const std::vector<int> &tracks, const std::vector<int> &numbers,
                            const std::vector<std::wstring> &paths, const OutputOptions &output,
                            Progress *progress);

    Context c_;
    bool saveOk_ = false;
    bool saveCancelled_ = false;
};
