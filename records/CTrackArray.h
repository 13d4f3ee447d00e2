#pragma once
// The track list of a record side. Entry 0 stands for the whole side ("All Tracks") and carries the
// album-level texts; entries 1 onwards are the tracks proper, in order of position.
//
// Boundaries lie on a grid of CD sectors (2352 position units, 588 frames) anchored at the data
// start. Without gapless boundaries a track starts 80 sectors before and ends 40 sectors after the
// point it was asked for, so that each track keeps a little of the gap around it.
#include "records/Track.h"

#include <cstdint>
#include <vector>

class AlbumDefaults;
class ArchiveHelper;
class ExcludeBlockArray;

// How the current list came about.
enum TrackListStatus : int {
    TrackListReset = 0,
    TrackListFound = 1,
    TrackListFittingWanted = 2,
    TrackListWantedNotReached = 3,
    TrackListEdited = 4,
    TrackListOnePerInputFile = 5,
    TrackListOldAlbumRecord = 6,
    TrackListUnreliable = 7,
};

class CTrackArray {
public:
    static constexpr int64_t SectorSize = 2352;
    // Pre-roll and post-roll of gapped boundaries, in sectors.
    static constexpr int64_t PreRollSectors = 80;
    static constexpr int64_t PostRollSectors = 40;

    // Gapless, one default entry 0, every position 0, status 0. The finder reads the levels of what is
    // heard (one sum per 4096 positions of |left| + |right|, offsets and slow swings taken off) and maps
    // through the cuts; either may be null.
    CTrackArray();
    // bands, when given, holds what sounds in each block band by band (sound_spectrum's layout).
    CTrackArray(const std::vector<int> *levels, const ExcludeBlockArray *cuts,
                const std::vector<uint16_t> *bands = nullptr);
    virtual ~CTrackArray() = default;
    CTrackArray(const CTrackArray &) = default;
    CTrackArray &operator=(const CTrackArray &) = default;

    // Entries, including entry 0. An index outside the list raises InvalidArgException.
    int GetCount() const { return static_cast<int>(tracks_.size()); }
    Track &GetAt(int index);
    const Track &GetAt(int index) const;
    Track &operator[](int index) { return GetAt(index); }
    const Track &operator[](int index) const { return GetAt(index); }
    Track &Add(const Track &track);
    void InsertAt(int index, const Track &track);
    void RemoveAt(int index, int count = 1);
    // Keeps the first count entries (count >= 1: entry 0 always stays).
    void Truncate(int count);

    // Empties the list and rebuilds it for a side from dataStart to dataEnd: entry 0 from the album
    // record over the whole side, one untitled track over the usable range with the album's texts,
    // status 0.
    void Reset(int64_t dataStart, int64_t dataEnd, int64_t bytesPerSecond, const AlbumDefaults &album,
               bool gapless);
    // Keeps entry 0 only and adds one untitled track over the usable range; status 0. Returns the
    // new track.
    Track &ResetToOneTrack();
    // The one way a track is made (by a reset, the finder, Remove All, a merged file): appended from
    // start to end as given (rounded by the caller, SnapStart and SnapEnd), with entry 0's album texts
    // and values, untitled ("???") and with no artist of its own, so that the album's artist fills it.
    // Entry 0's own title and artist are never spread: the properties dialog gives the whole side
    // those of track 1.
    Track &AddUntitledTrack(int64_t start, int64_t end);

    // Sets the flag and recomputes the boundary limits; true when the flag changed.
    bool SetGapless(bool on);
    bool IsGapless() const { return gapless_; }

    // Boundary rounding to the sector grid, within the earliest and latest boundary.
    int64_t SnapStart(int64_t position) const;
    int64_t SnapEnd(int64_t position) const;
    // Rounded down to the sector grid, without pre- or post-roll and limits.
    int64_t SnapToSector(int64_t position) const;

    int64_t GetDataStart() const { return dataStart_; }
    int64_t GetDataEnd() const { return dataEnd_; }
    int64_t GetBytesPerSecond() const { return bytesPerSecond_; }
    int64_t GetRemainder() const { return remainder_; }
    int64_t GetEarliestBoundary() const { return earliestBoundary_; }
    int64_t GetLatestBoundary() const { return latestBoundary_; }

    int GetStatus() const { return status_; }
    void SetStatus(int status) { status_ = status; }
    // Set when album data have been written into the entries.
    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

    // Sets the gapless flag and, when it changed, moves every inner boundary to the new rounding:
    // gapped boundaries open 80 sectors before and 40 after the shared point.
    void ChangeGapless(bool on);

    // The track finder (TrackFinder): as many tracks as the levels show (wanted 0), or the wanted
    // count, each a new untitled track. Returns the status.
    int FindTracks(int wanted);
    // The track that holds position p (1 before the first track or with no tracks).
    int FindTrack(int64_t position) const;
    // p lies more than a second inside track index.
    bool CanSplitAt(int index, int64_t position) const;
    bool SplitTrack(int index, int64_t position);
    bool SplitLongestTrack();
    void MergeTracks(int first, int last);
    bool MergeShortestTrack();
    // Merges every track shorter than minLength into a neighbour; the number of tracks left.
    int MergeShortTracks(int64_t minLength);
    void MoveBoundary(int index, int64_t position);
    int CountDurationMismatches() const;
    bool ApplyImportedDurations();
    // From the start of track 1 to the end of the side, in whole seconds as ms.
    int64_t GetTotalDuration() const;
    // Track length in ms, whole seconds; 0 without a rate.
    int64_t GetLengthMs(int index) const;
    void InitAllFromAlbum(const AlbumDefaults &album);

    // Session form: the track count (or, in old sessions, the element count), then every entry.
    virtual void Serialize(ArchiveHelper &ar);

protected:
    // The longest (or shortest) track, the first of equal lengths.
    int FindLongestTrack() const;
    bool IsDurationMismatch(int index) const;

    const std::vector<int> *levels_ = nullptr;
    const std::vector<uint16_t> *bands_ = nullptr;
    const ExcludeBlockArray *cuts_ = nullptr;
    std::vector<Track> tracks_;
    bool gapless_ = true;
    int64_t dataStart_ = 0;
    int64_t dataEnd_ = 0;
    int64_t bytesPerSecond_ = 0;
    int64_t remainder_ = 0;
    int64_t earliestBoundary_ = 0;
    int64_t latestBoundary_ = 0;
    int status_ = TrackListReset;
    bool changed_ = false;
};
