// The tracks of the recording: see TrackList.h.
#include "document/TrackList.h"

#include "audio/InputFileReader.h"
#include "document/CutList.h"
#include "document/Selection.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"

#include <algorithm>

namespace {

// Merging in a block also takes in the neighbouring track when less than about two seconds of
// 44.1 kHz stereo are left outside the block.
constexpr int64_t kMergeNeighbourLimit = 352799;

// Splits whole seconds into minutes and remaining seconds, so 125 becomes 2 and 5, which the
// formats here print as " 2:05".
std::wstring FormatLength(const wchar_t *format, int number, int64_t seconds) {
    return Format(format, number, int(seconds / 60), int(seconds % 60));
}

} // namespace

// tracks_ is built from addresses reached through c_, so c_ has to be initialized before it.
TrackList::TrackList(Context context)
    : c_(std::move(context)), tracks_(&c_.heardLevels, &c_.cuts.Blocks(), &c_.soundBands) {}

// Empties the tracks and everything derived from them, but leaves gapless_ alone: the switch
// outlives the list. Neither the markers in the correction list nor the views are touched here.
void TrackList::Reset() {
    tracks_ = CTrackArray(&c_.heardLevels, &c_.cuts.Blocks(), &c_.soundBands);
    currentTrack_ = 0;
    cuePositions_.clear();
    tracksMenu_.clear();
    titlesUnknown_ = false;
}

void TrackList::UpdateViews() const {
    if (DocumentViews *views = Views())
        views->Notify(change::ViewsUpdate{});
}

// Cue positions are kept as 32-bit values, so the sought position is narrowed the same way before
// comparing. One entry goes per call; false means none matched.
bool TrackList::RemoveCuePosition(int64_t position) {
    const auto it = std::find(cuePositions_.begin(), cuePositions_.end(), static_cast<uint32_t>(position));
    if (it == cuePositions_.end())
        return false;
    cuePositions_.erase(it);
    return true;
}

// Takes a file position, while the tracks are held in spliced positions, that is, with the cuts
// taken out. Passing an already spliced position would convert it twice.
int TrackList::GetTrackAt(int64_t position) const {
    return tracks_.FindTrack(c_.cuts.FileToSplicedPosition(position));
}

// Builds the list anew from the data range and the metadata, then the menu. The markers in the
// correction list are not renewed here. At 44100 Hz the rate passed on is 176400 per second.
void TrackList::RebuildTrackList() {
    // Positions run 4 per frame whatever the channel count.
    const int64_t bytesPerSecond = int64_t(4) * c_.reader.GetFormat().sampleRate;
    tracks_.Reset(c_.cuts.FileToSplicedPosition(c_.dataStart()), c_.cuts.FileToSplicedPosition(c_.dataEnd()),
                  bytesPerSecond, c_.reader.GetMetadata(), gapless_);
    RebuildTracksMenu();
}

// Takes the markers out in one pass, copying each surviving record down to the next kept slot. The
// first and last records always stay. The current record is followed to its new index: with
// markers at 1 and 3 and record 4 current, it ends at index 2. A current marker gives way to
// record 0.
void TrackList::RemoveTrackMarkers() {
    std::vector<int64_t> keys;
    const Click *current = c_.selection.GetCurrentIndex() >= 1 ? c_.selection.Current().get() : nullptr;
    // Settled before the loop, which overwrites records while it closes the gaps.
    const bool currentRemoved = current && current->IsTrackMarker();
    int currentAfter = 0;
    int kept = 0;
    for (int i = 0; i < c_.clicks.GetCount(); ++i) {
        const Click &click = c_.clicks[i];
        const bool proper = i >= 1 && i + 1 < c_.clicks.GetCount();
        if (proper && click.IsTrackMarker()) {
            // The key is taken while the record still exists; the views need it afterwards to know
            // which rows went.
            keys.push_back(Selection::GetListKey(click));
            continue;
        }
        if (i == c_.selection.GetCurrentIndex())
            currentAfter = kept;
        c_.clicks[kept++] = click;
    }
    if (keys.empty())
        return;
    c_.clicks.SetSize(kept);
    // An index of 0 or below needs no correction, because record 0 never moves and a negative one
    // names no record.
    if (c_.selection.GetCurrentIndex() >= 1)
        c_.selection.SetCurrentRecord(currentRemoved ? 0 : currentAfter);
    if (DocumentViews *views = Views())
        views->Notify(change::CorrectionRowsRemoved{std::move(keys)});
}

// Writes two records per track, numbered through their negative width: track i starts at -2i and
// ends at -2i - 1, so track 3 has -6 and -7. Existing markers are not looked for, so they must be
// removed first or they would be doubled. With fewer than two records there is no first and last
// to insert between, and only the menu is rebuilt.
void TrackList::InsertTrackMarkers() {
    if (c_.clicks.GetCount() >= 2) {
        for (int i = 1; i < tracks_.GetCount(); ++i) {
            Track &track = tracks_[i];
            c_.insertRecord(Click(c_.cuts.SplicedToFilePosition(track.start), -2 * i, ClickTypeClick));
            // Track 0 stands for the whole side, and no track may run past its end.
            track.end = std::min(track.end, tracks_[0].end);
            c_.insertRecord(Click(c_.cuts.SplicedToFilePosition(track.end), -2 * i - 1, ClickTypeClick));
        }
    }
    // The menu shows the same boundaries, with their lengths: whatever moved the markers moved them.
    RebuildTracksMenu();
}

void TrackList::RebuildTrackMarkers() {
    // A current boundary is current again once the markers are back (or the record where it lay,
    // when its track has gone); else the views would be left with nothing to show.
    const bool boundary = c_.selection.GetCurrentIndex() >= 1 && c_.selection.Current() &&
                          c_.selection.Current()->IsTrackMarker();
    // Width and position are copied now because the record itself is about to be removed. The
    // width finds the same boundary again even if it has moved.
    const int32_t width = boundary ? c_.selection.Current()->width : 0;
    const int64_t position = boundary ? c_.selection.Current()->position : 0;
    RemoveTrackMarkers();
    InsertTrackMarkers();
    if (boundary) {
        // 0 can mean "not found" because the search starts at record 1.
        int index = 0;
        for (int i = 1; i + 1 < c_.clicks.GetCount() && index == 0; ++i)
            if (c_.clicks[i].width == width)
                index = i;
        c_.selectClick(index != 0 ? index : c_.clicks.FindPosition(position));
    }
    UpdateViews();
}

void TrackList::RebuildTracksMenu() {
    tracksMenu_.clear();
    const int64_t bytesPerSecond = int64_t(4) * c_.reader.GetFormat().sampleRate;
    const auto seconds = [&](const Track &track) {
        // Fractions of a second are dropped; a sample rate of 0 gives length 0 instead of a
        // division by zero.
        return bytesPerSecond > 0 ? (track.end - track.start) / bytesPerSecond : 0;
    };
    // Track 0, the whole side, is not counted. From two tracks on it gets the "All Tracks" entry;
    // a single track stands alone. Without tracks the menu is empty, and the views are still told.
    const int count = tracks_.GetCount() - 1;
    if (count >= 2) {
        const int64_t side = seconds(tracks_[0]);
        tracksMenu_.push_back(
            {MenuFirstId, Format(L"All Tracks     %2d:%02d", int(side / 60), int(side % 60))});
        for (int i = 1; i <= count; ++i) {
            const Track &track = tracks_[i];
            std::wstring text = FormatLength(L"Track %d       %2d:%02d", i, seconds(track));
            if (!track.IsUntitled())
                text += L" " + track.title;
            // The entry's id is MenuFirstId plus the track number, which OnSelectTrack turns back
            // into the number.
            tracksMenu_.push_back({MenuFirstId + i, text});
        }
    } else if (count == 1) {
        const Track &track = tracks_[1];
        std::wstring text = FormatLength(L"Track %d       %2d:%02d", 1, seconds(track));
        if (!track.title.empty())
            text += L" " + track.title;
        tracksMenu_.push_back({MenuFirstId + 1, text});
        currentTrack_ = 0;
    }
    if (DocumentViews *views = Views())
        views->Notify(change::TracksChanged{tracksMenu_});
}

void TrackList::UpdateTrackTexts() {
    // This is a reference, so a title filled in from the source path stays in the metadata and is
    // not derived again on the next call.
    Metadata &album = c_.reader.GetMetadata();
    if (titlesUnknown_ && album.albumTitle.empty()) {
        album.albumTitle = GetPathTitle(c_.sourcePath());
    }
    tracks_.InitAllFromAlbum(album);
}

// Brings the tracks in line with changed cuts. The markers lie at file positions, which a cut does
// not shift, so they are read first and converted with the new cuts into track boundaries; then
// they are written out again. The cue positions are collected anew on the same pass.
void TrackList::FollowCuts() {
    cuePositions_.clear();
    struct Boundary {
        int32_t width;
        int64_t position;
    };
    std::vector<Boundary> boundaries;
    for (int i = 1; i + 1 < c_.clicks.GetCount(); ++i) {
        const Click &click = c_.clicks[i];
        if (click.IsTrackMarker())
            boundaries.push_back({click.width, click.position});
        else if (click.type == ClickTypeCue)
            cuePositions_.push_back(static_cast<uint32_t>(click.position));
    }
    RemoveTrackMarkers();
    const int64_t sideStart = c_.cuts.FileToSplicedPosition(c_.dataStart());
    const int64_t sideEnd = c_.cuts.FileToSplicedPosition(c_.dataEnd());
    // The side's limits come first, since the track ends are later clipped to tracks_[0].end.
    tracks_[0].start = sideStart;
    tracks_[0].end = sideEnd;
    // Boundaries go on the list's own sector grid (from the data start), so that those the cut did
    // not move stay where they were.
    for (const Boundary &boundary : boundaries) {
        int64_t b = c_.cuts.FileToSplicedPosition(boundary.position);
        // The end of the side need not lie on the sector grid, so a boundary there is kept
        // exactly.
        if (b != sideEnd)
            b = tracks_.SnapToSector(b);
        b = std::max(b, tracks_.GetEarliestBoundary());
        // Undoes the marker numbering: -6 and -7 both give track 3, the even one being its start
        // and the odd one its end.
        const int track = -boundary.width / 2;
        if (track < 1 || track >= tracks_.GetCount())
            continue;
        if (boundary.width % 2 == 0)
            tracks_[track].start = b;
        else
            tracks_[track].end = b;
    }
    RebuildTrackMarkers();
}

// Splits the track at a file position snapped to the sector grid. A refused split returns before
// anything is changed, so a cue at that place survives. When the current record is a cue it is
// used up by the split.
bool TrackList::SplitTrackAt(int64_t position) {
    const int64_t a = tracks_.SnapToSector(c_.cuts.FileToSplicedPosition(position));
    const int64_t b = c_.cuts.SplicedToFilePosition(a);
    const int c = GetTrackAt(b);
    if (c >= tracks_.GetCount() || !tracks_.CanSplitAt(c, a)) {
        ShowMessageBox(L"The Split Point is too close to the start or end of an existing track.",
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    c_.selection.BeginUpdate();
    if (c_.selection.Current() && c_.selection.GetCurrentIndex() >= 1 &&
        c_.selection.Current()->type == ClickTypeCue) {
        RemoveCuePosition(c_.selection.Current()->position);
        c_.removeRecordAt(c_.selection.GetCurrentIndex());
    }
    tracks_.SplitTrack(c, a);
    UpdateTrackTexts();
    RebuildTracksMenu();
    // Inserting records shifts indexes, so the selection leaves the list and the free cursor holds
    // the split point meanwhile.
    c_.selection.GetFreeCursor().position = b;
    c_.selection.SetCurrentRecord(-1);
    // The later tracks' numbers rise by one; track c's end marker is now track c + 1's.
    for (Click &click : c_.clicks)
        if (click.width < 0 && click.width <= -2 * c - 1)
            click.width -= 2;
    // Splitting track 2 has just turned its end marker -5 into -7 and track 3's start -6 into -8,
    // which frees -5 and -6 for the new pair. Both lie at the same position, so the second is
    // placed by index to keep the end ahead of the start.
    const int endMarker = c_.insertRecord(Click(b, -2 * c - 1, ClickTypeClick));
    c_.insertRecordAt(endMarker + 1, Click(b, -2 * c - 2, ClickTypeClick));
    c_.selectClick(endMarker);
    c_.selection.EndUpdate();
    UpdateViews();
    c_.markModified();
    return true;
}

// The old markers go before the tracks are renumbered. A current marker is lost with them, so a
// caller that wants the cursor somewhere has to place it. A chosen track becomes the merged one,
// while 0, all tracks, stays.
void TrackList::MergeTracks(int first, int last) {
    RemoveTrackMarkers();
    tracks_.MergeTracks(first, last);
    if (currentTrack_ != 0)
        currentTrack_ = first;
    RebuildTrackMarkers();
    c_.markModified();
}

void TrackList::OnMergeTracks() {
    if (c_.selection.HasBlock()) {
        // A decline or a refusal has been said already.
        (void)OnMergeTracksInBlock(false);
        return;
    }
    if (!c_.selection.Current() || c_.selection.GetCurrentIndex() < 1 ||
        !c_.selection.Current()->IsTrackMarker())
        return;
    // Both markers of a joint give the later track: the end of track 2 (-5) and the start of track
    // 3 (-6) both give 3. The start of the first track gives 1 and the end of the last gives the
    // count, and neither has a neighbour to merge with.
    const int a = (1 - c_.selection.Current()->width) / 2;
    if (a < 2 || a >= tracks_.GetCount())
        return;
    if (ShowMessageBox(
            Format(L"Track %d will be permanently\nmerged with Track %d.\nReally Merge?", a, a - 1),
            MB_OKCANCEL | MB_ICONQUESTION, L"Merge Tracks") != IDOK)
        return;
    // Read before the merge, which swallows this boundary; the cursor then goes to where the joint
    // was.
    const int64_t formerEnd = tracks_[a - 1].end;
    MergeTracks(a - 1, a);
    c_.moveCursor(c_.cuts.SplicedToFilePosition(formerEnd));
}

// True means the caller may go on: tracks were merged, there are none, or a cut needs no merge.
// False means the user declined, the block is too long, or the merge command found nothing to
// merge.
bool TrackList::OnMergeTracksInBlock(bool fromCut) {
    const int count = tracks_.GetCount() - 1;
    if (count < 1)
        return true;
    const int64_t s = c_.cuts.FileToSplicedPosition(c_.selection.GetBlockStart());
    const int64_t t = c_.cuts.FileToSplicedPosition(c_.selection.GetBlockEnd());
    int first = GetTrackAt(c_.selection.GetBlockStart());
    // A block starting in the gap behind a track belongs to the next one.
    if (s > tracks_[first].end)
        ++first;
    first = std::min(first, count);
    int last = std::min(GetTrackAt(c_.selection.GetBlockEnd()), count);
    // Adds what the block leaves over of its first and last tracks. With 100000 before and 200000
    // after, the sum of 300000 is within the limit, so the previous track joins in, or the next
    // one if the block starts in track 1. If that would pass the last track, the operation is
    // refused.
    if ((tracks_[last].end - t) + (s - tracks_[first].start) <= kMergeNeighbourLimit) {
        if (first > 1)
            --first;
        else
            ++last;
        if (last > count) {
            ShowMessageBox(L"The Block is too long to complete the operation", MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    if (first < last) {
        const std::wstring text =
            last == first + 1
                ? Format(L"Tracks %d and %d will be permanently merged.\nContinue?", first, last)
                : Format(L"Tracks %d to %d will be permanently merged.\nContinue?", first, last);
        const wchar_t *caption =
            fromCut ? L"Merge Tracks Before Executing Cut/Splice" : L"Merge Tracks in Block";
        if (ShowMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION, caption) != IDOK)
            return false;
        MergeTracks(first, last);
        UpdateViews();
        return true;
    }
    if (!fromCut) {
        ShowMessageBox(L"No Tracks to Merge", MB_OK | MB_ICONINFORMATION, L"Merge Tracks in Block");
        return false;
    }
    return true;
}

void TrackList::OnCueMarkersToTracks() {
    // The positions are gathered first because each split removes and inserts records, which would
    // upset a loop over the list.
    std::vector<int64_t> cues;
    for (int i = 1; i + 1 < c_.clicks.GetCount(); ++i)
        if (c_.clicks[i].type == ClickTypeCue)
            cues.push_back(c_.clicks[i].position);
    for (int64_t cue : cues) {
        // Other records can share the cue's position, so the search steps past them to the cue
        // itself.
        int index = c_.clicks.FindPosition(cue);
        while (index + 1 < c_.clicks.GetCount() && c_.clicks[index].position == cue &&
               c_.clicks[index].type != ClickTypeCue)
            ++index;
        if (index + 1 >= c_.clicks.GetCount() || c_.clicks[index].type != ClickTypeCue)
            continue;
        // SplitTrackAt removes a cue only when it is the current record.
        c_.selection.SetCurrentRecord(index);
        // A cue too close to a boundary is said and skipped; the others still become tracks.
        (void)SplitTrackAt(cue);
    }
}

// A wanted count of 0 sets no target, so the second message cannot appear. Whatever the finder
// leaves is taken over, even when its status is unreliable.
int TrackList::RescanTracks(int wanted, bool report) {
    const int status = tracks_.FindTracks(wanted);
    if (report && status == TrackListUnreliable)
        ShowMessageBox(L"The track search was unreliable", MB_OK | MB_ICONWARNING);
    if (report && wanted > 0 && tracks_.GetCount() - 1 != wanted)
        ShowMessageBox(L"The target number of tracks could not be found", MB_OK | MB_ICONWARNING);
    UpdateTrackTexts();
    RebuildTrackMarkers();
    return status;
}

void TrackList::RescanTracksWith(int mode, int wanted, bool gapless) {
    gapless_ = gapless;
    c_.saveGapless(gapless);
    // The list follows the switch before the finder runs, as with the Gapless command: the finder
    // leaves the boundaries gapless or gapped by the list's own flag.
    tracks_.ChangeGapless(gapless);
    currentTrack_ = 0;
    // Position and type are copied before the selection is cleared. Indexes change with the
    // markers, so the place is found again by position.
    const int64_t position = c_.selection.Current() ? c_.selection.Current()->position : 0;
    const int type = c_.selection.Current() ? c_.selection.Current()->type : 0;
    c_.selection.GetFreeCursor().position = position;
    c_.selection.SetCurrentRecord(-1);
    if (mode == 1307) {
        RescanTracks(0, true);
    } else if (mode == 1308) {
        RescanTracks(wanted, true);
    } else if (mode == 1309 && tracks_.GetCount() > 2) {
        RemoveTrackMarkers();
        tracks_.ResetToOneTrack();
        UpdateTrackTexts();
        InsertTrackMarkers();
    }
    if (type == ClickTypeTemp)
        c_.moveCursor(position);
    else
        c_.selectClick(c_.clicks.FindPosition(position));
    c_.forgetPeak();
    UpdateViews();
    c_.markModified();
}

// The markers come out before the boundaries change and go back in from the new ones; the current
// record is then looked up by position, as its index may have shifted.
void TrackList::ApplyGapless() {
    const int64_t position = c_.selection.Current() ? c_.selection.Current()->position : 0;
    RemoveTrackMarkers();
    tracks_.ChangeGapless(gapless_);
    InsertTrackMarkers();
    c_.selectClick(c_.clicks.FindPosition(position));
    UpdateViews();
}

void TrackList::OnGapless() {
    gapless_ = !gapless_;
    c_.saveGapless(gapless_);
    ApplyGapless();
}

void TrackList::OnTrackPropertiesOk() {
    if (c_.selection.GetCurrentIndex() == 0)
        return;
    if (tracks_.GetCount() > 2)
        for (int i = 1; i < tracks_.GetCount(); ++i)
            if (tracks_[i].title == L"???")
                titlesUnknown_ = true;
    c_.selectClick(c_.selection.GetCurrentIndex());
    c_.markModified();
}

void TrackList::OnSelectTrack(int id) {
    if (tracks_.GetCount() < 3)
        return;
    const int track = std::clamp(id - MenuFirstId, 0, tracks_.GetCount() - 1);
    currentTrack_ = track;
    // "All Tracks" has no marker of its own, so it goes to the start of track 1, width -2. If no
    // start marker is found, the track is still chosen but the selection stays.
    const int wanted = std::max(track, 1);
    int index = 0;
    for (int i = 1; i + 1 < c_.clicks.GetCount() && index == 0; ++i)
        if (c_.clicks[i].width == -2 * wanted)
            index = i;
    if (index != 0) {
        c_.selectClick(index);
        if (DocumentViews *views = Views())
            views->Notify(change::ClickViewScrolled{c_.clicks[index].position});
    }
    UpdateViews();
}
