#pragma once
// The tracks of the recording: the track list itself, the boundary markers it keeps in the correction
// list, the Tracks menu, the cue positions, the gapless switch and the track commands (split, merge,
// cue markers to tracks, the track search, the gapless conversion and the track properties).
//
// Records are inserted and removed, and selected, through the records part (RecordList), which keeps
// the correction list and the current record in step.
#include "document/DocumentViews.h"
#include "records/CTrackArray.h"
#include "records/ClickArray.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CutList;
class InputFileReader;
class Selection;

class TrackList {
public:
    // What the tracks reach of the rest of the document.
    struct Context {
        ClickArray &clicks;
        Selection &selection;
        const CutList &cuts;
        // The sample rate and the album metadata of the recording.
        InputFileReader &reader;
        // The levels of what is heard per block, which the track search reads.
        const std::vector<int> &heardLevels;
        // What sounds in each block band by band (Recording::soundBands).
        const std::vector<uint16_t> &soundBands;
        // The first position of the data and its end.
        std::function<int64_t()> dataStart;
        std::function<int64_t()> dataEnd;
        std::function<DocumentViews *()> views;
        // The recording's path: its name stands in for an album title left unknown.
        std::function<std::wstring()> sourcePath;
        // The gapless switch was changed by a command: its saved scan setting follows.
        std::function<void(bool)> saveGapless;
        // A record inserted in position order (its index), at an index, or removed, with the list and
        // the current record kept in step.
        std::function<int(const Click &)> insertRecord;
        std::function<void(int, const Click &)> insertRecordAt;
        std::function<void(int)> removeRecordAt;
        // Makes a record current; the cursor moved to a file position.
        std::function<int64_t(int)> selectClick;
        std::function<void(int64_t)> moveCursor;
        std::function<void()> markModified;
        // The tracks decide which samples count for the cached peak level.
        std::function<void()> forgetPeak;
    };

    // The first id of the Tracks menu's items (All Tracks); track n is this plus n.
    static constexpr int MenuFirstId = 35000;

    explicit TrackList(Context context);
    TrackList(const TrackList &) = delete;
    TrackList &operator=(const TrackList &) = delete;

    // No tracks, no cue positions, no menu, titles known (a new recording); the gapless switch stays.
    void Reset();

    CTrackArray &Tracks() { return tracks_; }
    const CTrackArray &Tracks() const { return tracks_; }
    // The positions of the cue markers, as sessions keep them.
    std::vector<uint32_t> &CuePositions() { return cuePositions_; }
    // Removes the first cue position equal to the given one; false when there is none.
    bool RemoveCuePosition(int64_t position);
    // The track the Tracks menu chose (0: all tracks, or none chosen).
    int GetCurrentTrack() const { return currentTrack_; }
    void SetCurrentTrack(int track) { currentTrack_ = track; }
    bool IsGapless() const { return gapless_; }
    void SetGapless(bool gapless) { gapless_ = gapless; }
    const std::vector<TracksMenuEntry> &GetTracksMenu() const { return tracksMenu_; }
    // Set when a track keeps the title "???" after the properties dialog.
    bool AreTitlesUnknown() const { return titlesUnknown_; }

    // The track holding a file position.
    int GetTrackAt(int64_t position) const;
    // One track over the data (with the metadata's titles), then the menu.
    void RebuildTrackList();
    // The boundary markers out of the correction list, and back in from the track list (the Tracks
    // menu with them).
    void RemoveTrackMarkers();
    void InsertTrackMarkers();
    // Both; a current boundary stays current.
    void RebuildTrackMarkers();
    void RebuildTracksMenu();
    // After the cuts changed: the cue positions and the boundaries taken again from the records, the
    // boundaries on the new spliced timeline, then the markers rebuilt.
    void FollowCuts();
    // The tracks' texts from the album metadata.
    void UpdateTrackTexts();

    // "Split Track" at file position p; false when too close to a boundary (said).
    [[nodiscard]] bool SplitTrackAt(int64_t position);
    void MergeTracks(int first, int last);
    // "Merge Tracks": the block's tracks, or the current boundary's two tracks, after asking.
    void OnMergeTracks();
    // False when the user declined or the block is too long; fromCut: the first step of a cut.
    [[nodiscard]] bool OnMergeTracksInBlock(bool fromCut = false);
    void OnCueMarkersToTracks();
    // The finder (wanted 0: as many as found), then the markers and the Tracks menu.
    int RescanTracks(int wanted, bool report);
    // "Re-Scan Tracks..." once its dialog ended: 1307 auto-detect, 1308 the wanted count, 1309
    // remove all.
    void RescanTracksWith(int mode, int wanted, bool gapless);
    // The boundaries converted to the gapless switch as it stands.
    void ApplyGapless();
    // "Gapless (use Disc-at-Once)": toggles the switch and its saved setting, converts the boundaries.
    void OnGapless();
    // After the track properties dialog ended with OK: a "???" title among several tracks marks the
    // titles unknown; the current record is selected again.
    void OnTrackPropertiesOk();
    // The Tracks menu's items MenuFirstId .. MenuFirstId + 500.
    void OnSelectTrack(int id);

private:
    DocumentViews *Views() const { return c_.views(); }
    void UpdateViews() const;

    Context c_;
    CTrackArray tracks_;
    std::vector<uint32_t> cuePositions_;
    int currentTrack_ = 0;
    std::vector<TracksMenuEntry> tracksMenu_;
    bool titlesUnknown_ = false;
    bool gapless_ = false;
};
