/*
 * Keeps the track list of one record side as byte positions in its audio data. Entry 0 describes
 * the whole side and the tracks follow from index 1, so GetCount is one more than the number of
 * tracks. Reset supplies the data range, the byte rate and the sector grid that the later steps
 * build on; FindTracks, the splits and the merges then reshape the list, and status_ records how
 * its present state came about. Gapless mode decides whether rounded boundaries are also moved by
 * the pre-roll and post-roll.
 */
#include "records/CTrackArray.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "records/AlbumDefaults.h"
#include "records/ExcludeBlockArray.h"
#include "records/SessionFlags.h"
#include "records/TrackFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

CTrackArray::CTrackArray() : tracks_(1) {}

// FindTracks hands these three inputs to the TrackFinder. They are borrowed, so they must outlive
// their use there.
CTrackArray::CTrackArray(const std::vector<int> *levels, const ExcludeBlockArray *cuts,
                         const std::vector<uint16_t> *bands)
    : levels_(levels), bands_(bands), cuts_(cuts), tracks_(1) {}

Track &CTrackArray::GetAt(int index) {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return tracks_[static_cast<size_t>(index)];
}

const Track &CTrackArray::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return tracks_[static_cast<size_t>(index)];
}

// The reference is good only until the list next grows or loses entries.
Track &CTrackArray::Add(const Track &track) {
    tracks_.push_back(track);
    return tracks_.back();
}

void CTrackArray::InsertAt(int index, const Track &track) {
    if (index < 0 || index > GetCount())
        throw InvalidArgException();
    tracks_.insert(tracks_.begin() + index, track);
}

void CTrackArray::RemoveAt(int index, int count) {
    if (index < 0 || count < 0 || index + count > GetCount())
        throw InvalidArgException();
    tracks_.erase(tracks_.begin() + index, tracks_.begin() + index + count);
}

void CTrackArray::Truncate(int count) {
    // At least one entry must remain, because other methods read entry 0 unchecked.
    if (count < 1 || count > GetCount())
        throw InvalidArgException();
    tracks_.resize(static_cast<size_t>(count));
}

void CTrackArray::Reset(int64_t dataStart, int64_t dataEnd, int64_t bytesPerSecond,
                        const AlbumDefaults &album, bool gapless) {
    tracks_.clear();
    dataStart_ = dataStart;
    dataEnd_ = dataEnd;
    bytesPerSecond_ = bytesPerSecond;
    remainder_ = dataStart % 4;
    // Needs the data range set above, from which it derives the boundary limits.
    SetGapless(gapless);
    Track &side = tracks_.emplace_back();
    side.InitFromAlbum(album);
    side.start = dataStart;
    side.end = dataEnd;
    // Both calls land on the limits themselves, since the clamps undo the pre-roll and post-roll.
    // This needs entry 0 in place to copy, and the side reference is stale once the list has
    // grown.
    AddUntitledTrack(SnapStart(earliestBoundary_), SnapEnd(latestBoundary_)).InitFromAlbum(album);
    status_ = TrackListReset;
}

Track &CTrackArray::ResetToOneTrack() {
    // Entry 0 survives, and the new track takes its remaining fields from there rather than from
    // the album record.
    tracks_.resize(1);
    Track &track = AddUntitledTrack(SnapStart(earliestBoundary_), SnapEnd(latestBoundary_));
    status_ = TrackListReset;
    return track;
}

Track &CTrackArray::AddUntitledTrack(int64_t start, int64_t end) {
    // A copy rather than a reference, so entry 0 keeps its own start, end, title and artist.
    Track track = GetAt(0);
    track.start = start;
    track.end = end;
    track.title = L"???";
    track.artist.clear();
    return Add(track);
}

// The limits are recomputed even when the mode stays the same, which Reset relies on after
// changing the data range. The result tells only whether the mode changed.
bool CTrackArray::SetGapless(bool on) {
    bool changed = gapless_ != on;
    gapless_ = on;
    // The grid is anchored at the data start itself, which already carries the frame remainder:
    // counting the start once more would push every boundary a data start further on.
    earliestBoundary_ = dataStart_ + 2 * SectorSize;
    // A partial sector at the end is left out: 10.5 sectors of data put the limit 10 sectors after
    // the data start.
    latestBoundary_ = dataStart_ + ((dataEnd_ - dataStart_) / SectorSize) * SectorSize;
    return changed;
}

namespace {

// Whole sectors from the data start to the position, rounded down (also before the start).
int64_t SectorsFrom(int64_t dataStart, int64_t position) {
    const int64_t offset = position - dataStart;
    // Integer division rounds towards zero, so negative offsets need their own branch: one byte
    // before the start gives -1, as does exactly one sector before, and one byte more gives -2.
    return offset >= 0 ? offset / CTrackArray::SectorSize
                       : -((-offset + CTrackArray::SectorSize - 1) / CTrackArray::SectorSize);
}

} // namespace

int64_t CTrackArray::SnapStart(int64_t position) const {
    // With gaps, the result lies PreRollSectors before the rounded position, but not before the
    // earliest boundary.
    const int64_t preRoll = gapless_ ? 0 : PreRollSectors;
    const int64_t snapped = dataStart_ + (SectorsFrom(dataStart_, position) - preRoll) * SectorSize;
    return std::max(snapped, earliestBoundary_);
}

int64_t CTrackArray::SnapEnd(int64_t position) const {
    const int64_t postRoll = gapless_ ? 0 : PostRollSectors;
    const int64_t snapped = dataStart_ + (SectorsFrom(dataStart_, position) + postRoll) * SectorSize;
    return std::min(snapped, latestBoundary_);
}

// Rounds down to the grid with neither pre-roll, post-roll nor limits applied.
int64_t CTrackArray::SnapToSector(int64_t position) const {
    return dataStart_ + SectorsFrom(dataStart_, position) * SectorSize;
}

void CTrackArray::ChangeGapless(bool on) {
    // An unchanged mode must stop here, or the shift would be applied to boundaries a second time.
    if (!SetGapless(on))
        return;
    // Switching on closes the gap of 80 + 40 sectors again.
    const int64_t shift = on ? PreRollSectors * SectorSize : 0;
    for (int i = 2; i < GetCount(); ++i) {
        // Each inner boundary is rebuilt from the end of the earlier track alone. Switching off
        // pulls that end back by the pre-roll and pushes the next start on by the post-roll;
        // switching on adds the pre-roll back, so both meet at one position again. The first start
        // and the last end stay as they are.
        const int64_t b = tracks_[size_t(i - 1)].end + shift;
        tracks_[size_t(i - 1)].end = SnapStart(b);
        tracks_[size_t(i)].start = SnapEnd(b);
    }
}

int CTrackArray::FindTracks(int wanted) {
    // The finder works with the gapped rounding; the list is made gapless again after it.
    const bool wasGapless = gapless_;
    // SetGapless is enough here, as the old boundaries are about to be dropped.
    SetGapless(false);
    const TrackFinder::Result found = TrackFinder(*this, levels_, cuts_, bands_).Find(wanted);
    tracks_.resize(1);
    for (const TrackFinder::Piece &piece : found.pieces)
        AddUntitledTrack(piece.start, piece.end);
    if (wasGapless)
        ChangeGapless(true);
    status_ = found.reliable ? TrackListFound : TrackListUnreliable;
    // Missing the wanted number outranks both other results, even when the find was reliable.
    if (!found.wantedReached)
        status_ = TrackListWantedNotReached;
    return status_;
}

// Only starts are compared, so a position in a gap belongs to the track before it. With starts at
// 100, 500 and 900, position 600 gives track 2 and 950 gives track 3; anything before 100 gives
// track 1.
int CTrackArray::FindTrack(int64_t position) const {
    const int count = GetCount();
    if (count < 2 || position < tracks_[1].start)
        return 1;
    for (int i = 1; i + 1 < count; ++i)
        if (position < tracks_[size_t(i + 1)].start)
            return i;
    return count - 1;
}

bool CTrackArray::CanSplitAt(int index, int64_t position) const {
    const Track &track = GetAt(index);
    // Both parts must be longer than one second, counted in bytes.
    return position > track.start + bytesPerSecond_ && position < track.end - bytesPerSecond_;
}

bool CTrackArray::SplitTrack(int index, int64_t position) {
    if (!CanSplitAt(index, position))
        return false;
    Track first = GetAt(index);
    first.end = position;
    // The copy goes in front, so the original entry moves to index + 1 and becomes the second
    // part. It keeps its artist and its fade-out, while the title, fade-in and lead-in silence
    // belong to the first part.
    tracks_.insert(tracks_.begin() + index, first);
    Track &second = tracks_[size_t(index + 1)];
    second.start = position;
    second.title.clear();
    second.fadeIn = 0;
    second.silenceIn = 0;
    status_ = TrackListEdited;
    return true;
}

// Entry 0 is left out, as the whole side would win. Of equal lengths the earliest track is taken,
// and 0 means there are no tracks.
int CTrackArray::FindLongestTrack() const {
    int longest = 0;
    for (int i = 1; i < GetCount(); ++i)
        if (longest == 0 || tracks_[size_t(i)].end - tracks_[size_t(i)].start >
                                tracks_[size_t(longest)].end - tracks_[size_t(longest)].start)
            longest = i;
    return longest;
}

bool CTrackArray::SplitLongestTrack() {
    const int longest = FindLongestTrack();
    if (longest == 0)
        return false;
    const Track &track = tracks_[size_t(longest)];
    const int64_t length = track.end - track.start;
    // Two seconds or less cannot yield two parts that are each longer than one second.
    if (length <= 2 * bytesPerSecond_)
        return false;
    return SplitTrack(longest, track.start + length / 2);
}

void CTrackArray::MergeTracks(int first, int last) {
    if (first < 1 || last <= first || last >= GetCount())
        throw InvalidArgException();
    Track &into = tracks_[size_t(first)];
    const Track &from = tracks_[size_t(last)];
    // Merging 2 to 4 leaves track 2 with its own start and title but the end, fade-out and closing
    // silence of track 4. These must be read before the erase removes that entry.
    into.end = from.end;
    into.fadeOut = from.fadeOut;
    into.silenceOut = from.silenceOut;
    tracks_.erase(tracks_.begin() + first + 1, tracks_.begin() + last + 1);
    status_ = TrackListEdited;
}

bool CTrackArray::MergeShortestTrack() {
    const int count = GetCount() - 1;
    if (count < 2)
        return false;
    int shortest = 0;
    int64_t length = tracks_[0].end - tracks_[0].start;
    for (int i = 1; i <= count; ++i) {
        const int64_t l = tracks_[size_t(i)].end - tracks_[size_t(i)].start;
        // The length taken from entry 0 is never compared: track 1 is accepted because shortest is
        // still 0.
        if (shortest == 0 || l < length) {
            shortest = i;
            length = l;
        }
    }
    // The last track has no successor and joins the one before it; any other absorbs its
    // successor.
    if (shortest == count)
        MergeTracks(shortest - 1, shortest);
    else
        MergeTracks(shortest, shortest + 1);
    return true;
}

int CTrackArray::MergeShortTracks(int64_t minLength) {
    if (GetCount() - 1 <= 1)
        return GetCount() - 1;
    auto length = [this](int i) { return tracks_[size_t(i)].end - tracks_[size_t(i)].start; };
    // Track 1 has no predecessor, so track 2 takes over its range and keeps its own title. The
    // check above guarantees that track 2 exists.
    if (length(1) < minLength) {
        tracks_[2].start = tracks_[1].start;
        tracks_.erase(tracks_.begin() + 1);
    }
    // After an erase the next track sits at j, so j must not advance. With a minimum of 5 seconds,
    // adjoining lengths 10, 2, 3 and 20 become 15 and 20.
    for (int j = 2; j < GetCount();) {
        if (length(j) < minLength) {
            tracks_[size_t(j - 1)].end = tracks_[size_t(j)].end;
            tracks_.erase(tracks_.begin() + j);
        } else
            ++j;
    }
    return GetCount() - 1;
}

void CTrackArray::MoveBoundary(int index, int64_t position) {
    GetAt(index).end = SnapEnd(position);
    if (index + 1 < GetCount())
        tracks_[size_t(index + 1)].start = SnapStart(position);
}

int64_t CTrackArray::GetLengthMs(int index) const {
    const Track &track = GetAt(index);
    if (bytesPerSecond_ <= 0)
        return 0;
    // Dividing first gives whole seconds: 500000 bytes at 176400 a second make 2000.
    return (track.end - track.start) / bytesPerSecond_ * 1000;
}

bool CTrackArray::IsDurationMismatch(int index) const {
    const int d = tracks_[size_t(index)].importedDuration;
    // An imported duration of 0 means none is known. A difference of exactly 5000 ms still counts
    // as a match.
    return d != 0 && std::llabs(int64_t(d) - GetLengthMs(index)) > 5000;
}

int CTrackArray::CountDurationMismatches() const {
    int count = 0;
    for (int i = 1; i < GetCount(); ++i)
        if (IsDurationMismatch(i))
            ++count;
    return count;
}

bool CTrackArray::ApplyImportedDurations() {
    bool moved = false;
    for (int t = 1; t < GetCount(); ++t) {
        if (IsDurationMismatch(t)) {
            const Track &track = tracks_[size_t(t)];
            // The widening matters: 180000 ms times 176400 bytes a second exceeds 32 bits before
            // the division brings it to 31752000 bytes.
            MoveBoundary(t, track.start + int64_t(track.importedDuration) * bytesPerSecond_ / 1000);
            moved = true;
        }
        // A moved boundary can overrun the following track. That track and all after it are
        // dropped, except that track 1 stays so the list is not left without tracks.
        if (tracks_[size_t(t)].start >= tracks_[size_t(t)].end) {
            if (t > 1)
                tracks_.erase(tracks_.begin() + t, tracks_.end());
            break;
        }
    }
    return moved;
}

int64_t CTrackArray::GetTotalDuration() const {
    if (bytesPerSecond_ <= 0)
        return 0;
    // Measures from the first track, or the earliest boundary at the soonest when there is none,
    // to the limited end of the side, so gaps between tracks count too.
    const int64_t from = GetCount() > 1 ? tracks_[1].start : SnapStart(tracks_[0].start);
    return (SnapEnd(tracks_[0].end) - from) / bytesPerSecond_ * 1000;
}

void CTrackArray::InitAllFromAlbum(const AlbumDefaults &album) {
    // Entry 0 is included, so tracks later copied from it carry the same album values.
    for (Track &track : tracks_)
        track.InitFromAlbum(album);
}

void CTrackArray::Serialize(ArchiveHelper &ar) {
    // The flag changes only how the count is stored: three tracks plus the whole side are written
    // as 3 in the new layout and as 4 in the old one. The entries follow in the same order either
    // way.
    const bool newLayout = (ar.GetFlags() & SessionFlagTrackLayout) != 0;
    if (ar.IsStoring()) {
        if (newLayout)
            ar.WriteInt(static_cast<int32_t>(tracks_.size() - 1));
        else
            ar.WriteCount(tracks_.size());
        for (Track &track : tracks_)
            track.Serialize(ar);
        return;
    }

    uint64_t count;
    if (newLayout) {
        int32_t trackCount = 0;
        ar.ReadInt(trackCount);
        if (trackCount < 0)
            throw ArchiveException(ArchiveException::badIndex, ar.GetFilePath());
        // Widened before adding the whole-side entry, so the largest 32-bit count does not
        // overflow.
        count = static_cast<uint64_t>(trackCount) + 1;
    } else {
        // Every entry holds at least its start and end.
        count = ar.ReadCount(8);
    }
    // Entries are read one by one, so a damaged count ends at the end of the data instead of in
    // one huge allocation, and the list stays as it was when the read fails.
    std::vector<Track> read;
    for (uint64_t i = 0; i < count; ++i)
        read.emplace_back().Serialize(ar);
    // The whole-side entry always exists, even after an old session that stored no entries.
    if (read.empty())
        read.emplace_back();
    tracks_ = std::move(read);
}
