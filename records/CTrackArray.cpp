#include "records/CTrackArray.h"

#include "records/AlbumDefaults.h"
#include "records/SessionFlags.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"

#include <algorithm>

CTrackArray::CTrackArray() : tracks_(1) {}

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
    Track &track = AddTrack(earliestBoundary_, latestBoundary_);
    status_ = TrackListReset;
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
    earliestBoundary_ = (dataStart_ / SectorSize) * SectorSize + dataStart_ + 2 * SectorSize + remainder_;
    latestBoundary_ = dataStart_ + ((dataEnd_ - dataStart_) / SectorSize) * SectorSize + remainder_;
    return changed;
}

int64_t CTrackArray::SnapStart(int64_t position) const {
    int64_t preRoll = gapless_ ? 0 : PreRollSectors;
    int64_t snapped = dataStart_ + (position / SectorSize - preRoll) * SectorSize + remainder_;
    return std::max(snapped, earliestBoundary_);
}

int64_t CTrackArray::SnapEnd(int64_t position) const {
    int64_t postRoll = gapless_ ? 0 : PostRollSectors * SectorSize;
    int64_t snapped = dataStart_ + (position / SectorSize) * SectorSize + postRoll + remainder_;
    return std::min(snapped, latestBoundary_);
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
