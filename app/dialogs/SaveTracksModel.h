#pragma once
// What the save-tracks dialog shows and hands back, without a window: which tracks are ticked, the
// number each one gets, the list rows, the output names with their full paths, which of them exist,
// and whether OK may be pressed. The dialog keeps its controls in step with this object.
#include <cstdint>
#include <string>
#include <vector>

class AlbumInfo;
class CTrackArray;
class OutputOptions;

class SaveTracksModel {
public:
    struct Output {
        int row = 0;
        int number = 0;
        // The name as listed: a leading "*" when the file exists.
        std::wstring shown;
        std::wstring path;
    };

    // Rows are entries 1..n of the track list (entry 0, the whole side, is never listed). The single
    // track number is the album's start track when there is exactly one track, else -1.
    SaveTracksModel(const CTrackArray &tracks, const AlbumInfo &album, int sampleRate,
                    std::wstring inputName);

    int GetRowCount() const { return static_cast<int>(ticked_.size()); }
    bool IsTicked(int row) const { return ticked_.at(row); }
    void SetTicked(int row, bool ticked) { ticked_.at(row) = ticked; }
    void Toggle(int row) { ticked_.at(row) = !ticked_.at(row); }
    void TickAll(bool ticked);
    bool AllTicked() const;
    int GetTickedCount() const;

    int GetSingleTrackNumber() const { return singleTrackNumber_; }
    int startNumber = 1;
    bool consecutive = false;

    // The number the row gets: with consecutive numbering its place among the ticked rows (-1 when not
    // ticked), else the start number plus the row, or the single track's own number.
    int GetRowNumber(int row) const;
    // "Track%2d   %2d:%02d   %s", or " ---" for a row numbered 0 or less.
    std::wstring GetRowText(int row) const;

    // Rebuilds the outputs for the ticked rows from the naming rule, the folder (with its trailing
    // separator or empty) and the output settings' type and extension.
    void Rebuild(const std::wstring &namingRule, const std::wstring &folder, const OutputOptions &output);
    const std::vector<Output> &GetOutputs() const { return outputs_; }
    bool AnyExists() const { return anyExists_; }
    bool HasUnknownTags() const { return unknownTags_; }
    // At least one output and no two with the same path.
    bool CanSave() const { return canSave_; }

    // The start-number text as a number: "0" is replaced by "1" (replacedZero set, the caller beeps);
    // anything below 2 gives 1.
    static int ParseStartNumber(std::wstring &text, bool &replacedZero);
    // The part of a path template up to and including its last separator; empty without one.
    static std::wstring FolderOfTemplate(const std::wstring &pathTemplate);
    // The folder (the source's when empty) joined with the input name, with one separator.
    static std::wstring MakePathTemplate(const std::wstring &outputPath, const std::wstring &sourceFolder,
                                         const std::wstring &inputName);
    // The dB text read as a number and held to -30..0 with Normalise, -30..+10 with Scale.
    static double ClampLevel(const std::wstring &text, bool normalise, bool scale);
    // "%g" of the clamped level.
    static std::wstring FormatLevel(double level);
    // The whole-dB gain stored on OK: clamped like the refresh does, so a value typed just before OK
    // cannot leave the range.
    static int GainFromText(const std::wstring &text, bool normalise, bool scale);

private:
    const CTrackArray &tracks_;
    const AlbumInfo &album_;
    int sampleRate_;
    std::wstring inputName_;
    int singleTrackNumber_ = -1;
    std::vector<bool> ticked_;
    std::vector<Output> outputs_;
    bool anyExists_ = false;
    bool unknownTags_ = false;
    bool canSave_ = false;
};
