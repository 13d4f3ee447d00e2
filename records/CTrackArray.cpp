#include "records/CTrackArray.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "records/AlbumDefaults.h"
#include "records/ExcludeBlockArray.h"
#include "records/SessionFlags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

CTrackArray::CTrackArray() : tracks_(1) {}

CTrackArray::CTrackArray(const std::vector<int> *levels, const ExcludeBlockArray *cuts)
    : levels_(levels), cuts_(cuts), tracks_(1) {}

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
    SetGapless(gapless);
    Track &side = tracks_.emplace_back();
    side.InitFromAlbum(album);
    side.start = dataStart;
    side.end = dataEnd;
    AddTrack(earliestBoundary_, latestBoundary_);
    status_ = TrackListReset;
}

Track &CTrackArray::ResetToOneTrack() {
    tracks_.resize(1);
    Track &track = Add(NewTrack(SnapStart(earliestBoundary_), SnapEnd(latestBoundary_)));
    status_ = TrackListReset;
    return track;
}

Track CTrackArray::NewTrack(int64_t start, int64_t end) const {
    Track track = GetAt(0);
    track.start = start;
    track.end = end;
    track.title = L"???";
    track.artist.clear();
    return track;
}

Track &CTrackArray::AddTrack(int64_t start, int64_t end) {
    Track track = GetAt(0);
    track.start = SnapStart(start);
    track.end = SnapEnd(end);
    return Add(track);
}

bool CTrackArray::SetGapless(bool on) {
    bool changed = gapless_ != on;
    gapless_ = on;
    // The grid is anchored at the data start itself, which already carries the frame remainder:
    // counting the start once more would push every boundary a data start further on.
    earliestBoundary_ = dataStart_ + 2 * SectorSize;
    latestBoundary_ = dataStart_ + ((dataEnd_ - dataStart_) / SectorSize) * SectorSize;
    return changed;
}

namespace {

// Whole sectors from the data start to the position, rounded down (also before the start).
int64_t SectorsFrom(int64_t dataStart, int64_t position) {
    const int64_t offset = position - dataStart;
    return offset >= 0 ? offset / CTrackArray::SectorSize
                       : -((-offset + CTrackArray::SectorSize - 1) / CTrackArray::SectorSize);
}

} // namespace

int64_t CTrackArray::SnapStart(int64_t position) const {
    const int64_t preRoll = gapless_ ? 0 : PreRollSectors;
    const int64_t snapped = dataStart_ + (SectorsFrom(dataStart_, position) - preRoll) * SectorSize;
    return std::max(snapped, earliestBoundary_);
}

int64_t CTrackArray::SnapEnd(int64_t position) const {
    const int64_t postRoll = gapless_ ? 0 : PostRollSectors;
    const int64_t snapped = dataStart_ + (SectorsFrom(dataStart_, position) + postRoll) * SectorSize;
    return std::min(snapped, latestBoundary_);
}

int64_t CTrackArray::SnapToSector(int64_t position) const {
    return dataStart_ + SectorsFrom(dataStart_, position) * SectorSize;
}

void CTrackArray::ChangeGapless(bool on) {
    if (!SetGapless(on))
        return;
    // Switching on closes the gap of 80 + 40 sectors again.
    const int64_t shift = on ? PreRollSectors * SectorSize : 0;
    for (int i = 2; i < GetCount(); ++i) {
        const int64_t b = tracks_[size_t(i - 1)].end + shift;
        tracks_[size_t(i - 1)].end = SnapStart(b);
        tracks_[size_t(i)].start = SnapEnd(b);
    }
}

int CTrackArray::FindTracks(int wanted) {
    const int64_t minGap = static_cast<int64_t>(double(bytesPerSecond_) * 1.133786848072563);
    const int64_t minLast = static_cast<int64_t>(double(bytesPerSecond_) * 4.535147392290249);
    // The shortest stretch of surface noise alone that a listener takes for a gap between two pieces.
    // The envelope with the rolls around a boundary asks for about 2.6 s, more than many records leave
    // between pieces; a rest of 1.5 s still splits nothing.
    const int64_t heardGap = bytesPerSecond_ * 8 / 5;
    // The most blocks that a click lifts the level.
    constexpr int ClickBlocks = 2;
    const bool wasGapless = gapless_;
    SetGapless(false);
    const int step = wanted > 0 ? 2 : 10;
    int c = step;
    int previous = 0;
    bool lastPass = false;
    const int64_t levelCount = levels_ ? static_cast<int64_t>(levels_->size()) : 0;
    int n = 0;
    for (;;) {
        const int threshold = static_cast<int>(20.0 * std::pow(2.0, c / 20.0));
        ResetToOneTrack();
        int current = 1;
        // Blocks of each track (by index) heard over the threshold while it was open.
        std::vector<int64_t> heard(2, 0);
        bool first = true;
        bool inGap = true;
        int envelope = 0;
        // Where the level itself last crossed the threshold, down and up (-1: it is not on that
        // side now), and where it went down before the current gap. After a loud stop the envelope
        // lags the level by its slow fall, which can take a second and more: a gap is long enough
        // when the envelope says so, or when the level stayed under the threshold for heardGap; the
        // boundaries still follow the envelope. A click lifts the level for a block or two
        // (loudBlocks counts them) and the quiet goes on under it.
        int64_t quietFrom = -1, loudFrom = -1, droppedAt = 0;
        int loudBlocks = 0;
        // A sound that rises out of a gap and falls back as soon as a burst at a track's start would
        // (a swell of the surface noise, the last breath of a fade) does not end the gap: the gap's
        // length is still counted from where the earlier track stopped, held in gapEnd. burstStart
        // is where such a sound rose, or -1 when none is being heard.
        int64_t gapEnd = 0, burstStart = -1;
        // Positions are walked from the data start, so that the boundaries land where the levels
        // say and not a data start further on.
        for (int64_t pos = dataStart_ + 4096; pos < dataEnd_; pos += 4096) {
            const int64_t filePosition = cuts_ ? cuts_->SplicedToFilePosition(pos) : pos;
            const int64_t k = filePosition / 4096;
            if (k < 0 || k >= levelCount - 1)
                continue;
            const int level = (*levels_)[size_t(k)] / 1024;
            if (level < threshold) {
                loudFrom = -1;
                loudBlocks = 0;
                if (quietFrom < 0)
                    quietFrom = pos;
            } else {
                if (++loudBlocks > ClickBlocks)
                    quietFrom = -1;
                if (level > threshold && loudFrom < 0)
                    loudFrom = pos;
            }
            Track *track = &tracks_[size_t(current)];
            if (inGap) {
                envelope = std::min(level, envelope + 10);
                if (envelope > threshold) {
                    inGap = false;
                    const int64_t s = SnapStart(pos);
                    if (first) {
                        track->start = s;
                        track->end = 0;
                        first = false;
                    } else if (s > track->end + bytesPerSecond_ || loudFrom - droppedAt >= heardGap ||
                               s > gapEnd + bytesPerSecond_) {
                        // The boundary lies no sooner than the middle of the quiet between the two
                        // pieces (a ring-out or a fade sinks under the threshold well before it sinks
                        // into the noise). After a long fall of the envelope the rolls around it may
                        // overlap: the earlier track then ends where the next one starts.
                        const int64_t middle = droppedAt + std::max<int64_t>(loudFrom - droppedAt, 0) / 2;
                        track->end = std::min(std::max(track->end, SnapStart(middle)), s);
                        Track added = tracks_[0];
                        added.start = s;
                        added.end = 0;
                        tracks_.push_back(added);
                        heard.push_back(0);
                        current = GetCount() - 1;
                    } else {
                        // A short gap: the track goes on.
                        track->end = 0;
                        burstStart = s;
                    }
                }
            } else {
                envelope = std::max(level, envelope * 9 / 10);
                if (level > threshold)
                    ++heard[size_t(current)];
                if (envelope < threshold) {
                    if (pos > track->start + minGap) {
                        inGap = true;
                        track->end = SnapEnd(pos);
                        droppedAt = quietFrom;
                        if (burstStart < 0 || pos > burstStart + minGap)
                            gapEnd = track->end;
                        burstStart = -1;
                    } else {
                        // A short burst only moves the start.
                        track->start = SnapStart(pos);
                    }
                }
            }
        }
        Track &open = tracks_[size_t(current)];
        if (open.end == 0) {
            open.end = latestBoundary_;
            // The only track stays even when short: a side always holds one.
            if (open.end - open.start < minLast && GetCount() > 2)
                tracks_.pop_back();
        }
        // A track heard over the threshold for less than a second in all is not a piece: a swell of
        // the surface noise rising just over the threshold, or the first notes of a piece that rises
        // slowly out of the noise, or the last of one that dies into it. The nearer neighbour takes
        // its time.
        for (int i = 1; i < GetCount() && GetCount() > 2;) {
            if (heard[size_t(i)] * 4096 >= bytesPerSecond_) {
                ++i;
                continue;
            }
            const Track &swell = tracks_[size_t(i)];
            if (i == 1 || (i + 1 < GetCount() && tracks_[size_t(i + 1)].start - swell.end <
                                                     swell.start - tracks_[size_t(i - 1)].end))
                tracks_[size_t(i + 1)].start = swell.start;
            else
                tracks_[size_t(i - 1)].end = swell.end;
            tracks_.erase(tracks_.begin() + i);
            heard.erase(heard.begin() + i);
        }
        MergeShortTracks(minGap);
        if (lastPass)
            break;
        n = GetCount() - 1;
        if (wanted > 0) {
            if (n >= wanted)
                break;
            previous = n;
            c += step;
            if (c > 180)
                break;
        } else if (n > 1 && n == previous) {
            c -= 10;
            lastPass = true;
        } else {
            previous = n;
            if (c == 90) {
                lastPass = true;
                c = 0;
            } else
                c += 10;
        }
    }
    n = GetCount() - 1;
    // Every track found is a new one, whatever texts the passes copied into it.
    for (Track &found : std::span(tracks_).subspan(1))
        found = NewTrack(found.start, found.end);
    if (wasGapless)
        ChangeGapless(true);
    status_ = lastPass && c == 0 ? TrackListUnreliable : TrackListFound;
    if (wanted > 0 && wanted != n)
        status_ = TrackListWantedNotReached;
    return status_;
}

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
    return position > track.start + bytesPerSecond_ && position < track.end - bytesPerSecond_;
}

bool CTrackArray::SplitTrack(int index, int64_t position) {
    if (!CanSplitAt(index, position))
        return false;
    Track first = GetAt(index);
    first.end = position;
    tracks_.insert(tracks_.begin() + index, first);
    Track &second = tracks_[size_t(index + 1)];
    second.start = position;
    second.title.clear();
    second.fadeIn = 0;
    second.silenceIn = 0;
    status_ = TrackListEdited;
    return true;
}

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
    if (length <= 2 * bytesPerSecond_)
        return false;
    return SplitTrack(longest, track.start + length / 2);
}

void CTrackArray::MergeTracks(int first, int last) {
    if (first < 1 || last <= first || last >= GetCount())
        throw InvalidArgException();
    Track &into = tracks_[size_t(first)];
    const Track &from = tracks_[size_t(last)];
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
        if (shortest == 0 || l < length) {
            shortest = i;
            length = l;
        }
    }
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
    if (length(1) < minLength) {
        tracks_[2].start = tracks_[1].start;
        tracks_.erase(tracks_.begin() + 1);
    }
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
    return (track.end - track.start) / bytesPerSecond_ * 1000;
}

bool CTrackArray::IsDurationMismatch(int index) const {
    const int d = tracks_[size_t(index)].importedDuration;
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
            MoveBoundary(t, track.start + int64_t(track.importedDuration) * bytesPerSecond_ / 1000);
            moved = true;
        }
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
    const int64_t from = GetCount() > 1 ? tracks_[1].start : SnapStart(tracks_[0].start);
    return (SnapEnd(tracks_[0].end) - from) / bytesPerSecond_ * 1000;
}

void CTrackArray::InitAllFromAlbum(const AlbumDefaults &album) {
    for (Track &track : tracks_)
        track.InitFromAlbum(album);
}

void CTrackArray::Serialize(ArchiveHelper &ar) {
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
