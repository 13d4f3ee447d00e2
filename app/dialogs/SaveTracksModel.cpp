/*
 * Turns ticked rows, a numbering mode and a naming rule into track numbers, list captions and
 * output paths, and works out whether saving may go ahead. Row numbers and captions are computed
 * afresh on each call, so they follow a changed tick or numbering field at once. The outputs and
 * the flags beside them are a snapshot taken by Rebuild; after a change of ticks, numbering, rule
 * or folder they stay stale until it runs again. The static helpers keep no state and interpret
 * the text of edit fields.
 */
#include "app/dialogs/SaveTracksModel.h"
#include "foundation/PathHelpers.h"

#include "audio/metadata/AlbumInfo.h"
#include "audio/metadata/OutputNaming.h"
#include "foundation/Format.h"
#include "foundation/SamplePositions.h"
#include "records/CTrackArray.h"
#include "settings/OutputOptions.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <filesystem>
#include <set>

SaveTracksModel::SaveTracksModel(const CTrackArray &tracks, const AlbumInfo &album, int sampleRate,
                                 std::wstring inputName)
    : tracks_(tracks), album_(album), sampleRate_(sampleRate), inputName_(std::move(inputName)) {
    // An empty track list gives 0 rows here; without the max it would give -1, which assign would
    // take as an enormous size.
    int count = std::max(0, tracks.GetCount() - 1);
    ticked_.assign(count, false);
    singleTrackNumber_ = count == 1 ? album.startTrack : -1;
    // Held to at least 1, while singleTrackNumber_ keeps the album's raw value: a lone track with
    // start 0 gets startNumber 1 and consecutive numbering.
    startNumber = std::max(1, album.startTrack);
    // Several tracks start with consecutive numbering; a single one keeps its own number unless the
    // album gives it none.
    consecutive = singleTrackNumber_ <= 0;
}

void SaveTracksModel::TickAll(bool ticked) {
    std::fill(ticked_.begin(), ticked_.end(), ticked);
}

bool SaveTracksModel::AllTicked() const {
    // Also true when there are no rows.
    return std::all_of(ticked_.begin(), ticked_.end(), [](bool t) { return t; });
}

int SaveTracksModel::GetTickedCount() const {
    return static_cast<int>(std::count(ticked_.begin(), ticked_.end(), true));
}

int SaveTracksModel::GetRowNumber(int row) const {
    if (consecutive) {
        if (!ticked_.at(row))
            return -1;
        // Counts the ticks above this row. With startNumber 5 and rows 0, 2 and 3 ticked, row 3
        // has two before it and gets 7.
        int ordinal = static_cast<int>(std::count(ticked_.begin(), ticked_.begin() + row, true));
        return startNumber + ordinal;
    }
    if (GetRowCount() > 1)
        return startNumber + row;
    return singleTrackNumber_;
}

std::wstring SaveTracksModel::GetRowText(int row) const {
    const Track &track = tracks_.GetAt(row + 1);
    TimeParts time;
    PositionToTime(track.end - track.start, sampleRate_, time);
    int number = GetRowNumber(row);
    if (number <= 0)
        return Format(L" ---           %2d:%02d   %s", time.minutes, time.seconds, track.title);
    return Format(L"Track%2d   %2d:%02d   %s", number, time.minutes, time.seconds, track.title);
}

void SaveTracksModel::Rebuild(const std::wstring &namingRule, const std::wstring &folder,
                              const OutputOptions &output) {
    outputs_.clear();
    anyExists_ = false;
    unknownTags_ = false;
    std::wstring extension = output.GetDotExtension();
    std::wstring pattern = MakeNamingPattern(namingRule, true);
    std::set<std::wstring> seen;
    bool duplicate = false;
    int ordinal = 0;
    for (int row = 0; row < GetRowCount(); ++row) {
        if (!ticked_[row])
            continue;
        Output out;
        out.row = row;
        // The same numbering as GetRowNumber, with a running ordinal in place of a recount. Change
        // both together, or the list will show other numbers than the files get.
        if (consecutive)
            out.number = startNumber + ordinal;
        else
            out.number = GetRowCount() > 1 ? startNumber + row : singleTrackNumber_;
        ++ordinal;
        std::wstring name = ExpandNamingPattern(pattern, album_, out.number, tracks_.GetAt(row + 1),
                                                output.FileType, inputName_);
        out.path = BuildOutputPath(folder, name, extension);
        // substr throws when its start lies past the end, hence the cap at the path's own length.
        std::wstring shown = out.path.substr(std::min(out.path.size(), folder.size()));
        std::error_code error;
        // With the error_code overload a failed check does not throw; the file then counts as not
        // existing.
        if (std::filesystem::exists(ToFileSystemPath(out.path), error)) {
            shown.insert(0, L"*");
            anyExists_ = true;
        }
        out.shown = shown;
        for (const wchar_t *unknown :
             {L"Unknown Title", L"Unknown Artist", L"Unknown Genre", L"Unknown Album"})
            if (out.path.find(unknown) != std::wstring::npos)
                unknownTags_ = true;
        if (!seen.insert(out.path).second)
            duplicate = true;
        outputs_.push_back(std::move(out));
    }
    // Existing files and unknown tags do not block saving; they merely set their flags for the
    // caller to act on.
    canSave_ = !outputs_.empty() && !duplicate;
}

int SaveTracksModel::ParseStartNumber(std::wstring &text, bool &replacedZero) {
    replacedZero = text == L"0";
    if (replacedZero)
        text = L"1";
    // wcstol gives 0 for text without a leading number, so "" and "abc" end up as 1, while "12a"
    // gives 12. The text itself is rewritten for exactly "0"; "00" stays as typed.
    int value = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
    return value < 2 ? 1 : value;
}

std::wstring SaveTracksModel::FolderOfTemplate(const std::wstring &pathTemplate) {
    size_t last = pathTemplate.find_last_of(L"/\\");
    return last == std::wstring::npos ? std::wstring() : pathTemplate.substr(0, last + 1);
}

std::wstring SaveTracksModel::MakePathTemplate(const std::wstring &outputPath,
                                               const std::wstring &sourceFolder,
                                               const std::wstring &inputName) {
    std::wstring folder = outputPath.empty() ? sourceFolder : outputPath;
    // Strips repeated separators too: "/music//" with "Side A" gives "/music/Side A". A bare "/"
    // becomes empty and still yields "/Side A".
    while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\'))
        folder.pop_back();
    return folder + L"/" + inputName;
}

double SaveTracksModel::ClampLevel(const std::wstring &text, bool normalise, bool scale) {
    double level = std::wcstod(text.c_str(), nullptr);
    // wcstod accepts "inf" and "nan", and clamp would let a NaN through. Normalise wins when both
    // flags are set; with neither, the level is not limited.
    if (!std::isfinite(level))
        level = 0;
    if (normalise)
        level = std::clamp(level, -30.0, 0.0);
    else if (scale)
        level = std::clamp(level, -30.0, 10.0);
    return level;
}

std::wstring SaveTracksModel::FormatLevel(double level) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%g", level);
    return buffer;
}

int SaveTracksModel::GainFromText(const std::wstring &text, bool normalise, bool scale) {
    // The cast drops the fraction towards zero: "-3.7" with Normalise is stored as -3.
    return static_cast<int>(ClampLevel(text, normalise, scale));
}
