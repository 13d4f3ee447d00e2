// Track boundaries in the document: the boundary markers of the correction list and the Tracks menu
// kept in step with the track list, and the track commands.
#include "document/CPellar3Doc.h"

#include "document/DocumentViews.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "settings/ScanOptions.h"

#include <algorithm>

namespace {

constexpr int kTracksMenuFirstId = 35000;
// Merging in a block also takes in the neighbouring track when less than about two seconds of
// 44.1 kHz stereo are left outside the block.
constexpr int64_t kMergeNeighbourLimit = 352799;

std::wstring FormatLength(const wchar_t *format, int number, int64_t seconds) {
    return Format(format, number, int(seconds / 60), int(seconds % 60));
}

} // namespace

int CPellar3Doc::GetTrackAt(int64_t position) {
    return tracks_.FindTrack(FileToSplicedPosition(position));
}

void CPellar3Doc::RebuildTrackList() {
    // Positions run 4 per frame whatever the channel count.
    const int64_t bytesPerSecond = int64_t(4) * reader_.GetFormat().sampleRate;
    tracks_.Reset(FileToSplicedPosition(start_), FileToSplicedPosition(end_), bytesPerSecond,
                  reader_.GetMetadata(), gapless_);
    RebuildTracksMenu();
}

void CPellar3Doc::RemoveTrackMarkers() {
    std::vector<int64_t> keys;
    const Click *current = selection_.GetCurrentIndex() >= 1 ? selection_.Current().get() : nullptr;
    const bool currentRemoved = current && current->IsTrackMarker();
    int currentAfter = 0;
    int kept = 0;
    for (int i = 0; i < clicks_.GetCount(); ++i) {
        const Click &click = clicks_[i];
        const bool proper = i >= 1 && i + 1 < clicks_.GetCount();
        if (proper && click.IsTrackMarker()) {
            keys.push_back(GetListKey(click));
            continue;
        }
        if (i == selection_.GetCurrentIndex())
            currentAfter = kept;
        clicks_[kept++] = click;
    }
    if (keys.empty())
        return;
    clicks_.SetSize(kept);
    if (selection_.GetCurrentIndex() >= 1)
        SetCurrentRecord(currentRemoved ? 0 : currentAfter);
    if (views_)
        views_->RemoveCorrectionRows(keys);
}

void CPellar3Doc::InsertTrackMarkers() {
    if (clicks_.GetCount() < 2)
        return;
    for (int i = 1; i < tracks_.GetCount(); ++i) {
        Track &track = tracks_[i];
        InsertRecord(Click(SplicedToFilePosition(track.start), -2 * i, ClickTypeClick));
        track.end = std::min(track.end, tracks_[0].end);
        InsertRecord(Click(SplicedToFilePosition(track.end), -2 * i - 1, ClickTypeClick));
    }
}

void CPellar3Doc::RebuildTrackMarkers() {
    // A current boundary is current again once the markers are back (or the record where it lay,
    // when its track has gone); else the views would be left with nothing to show.
    const bool boundary =
        selection_.GetCurrentIndex() >= 1 && selection_.Current() && selection_.Current()->IsTrackMarker();
    const int32_t width = boundary ? selection_.Current()->width : 0;
    const int64_t position = boundary ? selection_.Current()->position : 0;
    RemoveTrackMarkers();
    InsertTrackMarkers();
    RebuildTracksMenu();
    if (boundary) {
        int index = 0;
        for (int i = 1; i + 1 < clicks_.GetCount() && index == 0; ++i)
            if (clicks_[i].width == width)
                index = i;
        SelectClick(index != 0 ? index : clicks_.FindPosition(position));
    }
    if (views_)
        views_->UpdateAllViews();
}

void CPellar3Doc::RebuildTracksMenu() {
    tracksMenu_.clear();
    const int64_t bytesPerSecond = int64_t(4) * reader_.GetFormat().sampleRate;
    const auto seconds = [&](const Track &track) {
        return bytesPerSecond > 0 ? (track.end - track.start) / bytesPerSecond : 0;
    };
    const int count = tracks_.GetCount() - 1;
    if (count >= 2) {
        const int64_t side = seconds(tracks_[0]);
        tracksMenu_.push_back(
            {kTracksMenuFirstId, Format(L"All Tracks     %2d:%02d", int(side / 60), int(side % 60))});
        for (int i = 1; i <= count; ++i) {
            const Track &track = tracks_[i];
            std::wstring text = FormatLength(L"Track %d       %2d:%02d", i, seconds(track));
            if (!track.IsUntitled())
                text += L" " + track.title;
            tracksMenu_.push_back({kTracksMenuFirstId + i, text});
        }
    } else if (count == 1) {
        const Track &track = tracks_[1];
        std::wstring text = FormatLength(L"Track %d       %2d:%02d", 1, seconds(track));
        if (!track.title.empty())
            text += L" " + track.title;
        tracksMenu_.push_back({kTracksMenuFirstId + 1, text});
        currentTrack_ = 0;
    }
    if (views_)
        views_->SetTracksMenu(tracksMenu_);
}

void CPellar3Doc::UpdateTrackTexts() {
    Metadata &album = reader_.GetMetadata();
    if (titlesUnknown_ && album.albumTitle.empty()) {
        album.albumTitle = GetPathTitle(sourcePath_);
    }
    tracks_.InitAllFromAlbum(album);
}

bool CPellar3Doc::InsertMarker(int64_t position) {
    if (position < clickableStart_ || position > clickableEnd_) {
        if (views_)
            views_->Beep();
        return false;
    }
    const int64_t at = alignmentOffset_ + (position / 4) * 4;
    const int index = clicks_.FindPosition(at);
    InsertRecordAt(index, Click(at, 1, ClickTypePreset));
    const int64_t block = at / clickCountBlockSize_;
    if (block >= 0 && size_t(block) < clickCounts_.size())
        ++clickCounts_[size_t(block)];
    GoToClick(index);
    return true;
}

bool CPellar3Doc::SplitTrackAt(int64_t position) {
    const int64_t a = tracks_.SnapToSector(FileToSplicedPosition(position));
    const int64_t b = SplicedToFilePosition(a);
    const int c = GetTrackAt(b);
    if (c >= tracks_.GetCount() || !tracks_.CanSplitAt(c, a)) {
        ShowMessageBox(L"The Split Point is too close to the start or end of an existing track.",
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    selection_.BeginUpdate();
    if (selection_.Current() && selection_.GetCurrentIndex() >= 1 &&
        selection_.Current()->type == ClickTypeCue) {
        RemoveCuePosition(selection_.Current()->position);
        RemoveRecordAt(selection_.GetCurrentIndex());
    }
    tracks_.SplitTrack(c, a);
    UpdateTrackTexts();
    RebuildTracksMenu();
    selection_.GetFreeCursor().position = b;
    SetCurrentRecord(-1);
    // The later tracks' numbers rise by one; track c's end marker is now track c + 1's.
    for (Click &click : clicks_)
        if (click.width < 0 && click.width <= -2 * c - 1)
            click.width -= 2;
    const int endMarker = InsertRecord(Click(b, -2 * c - 1, ClickTypeClick));
    InsertRecordAt(endMarker + 1, Click(b, -2 * c - 2, ClickTypeClick));
    SelectClick(endMarker);
    selection_.EndUpdate();
    if (views_)
        views_->UpdateAllViews();
    modified_ = true;
    return true;
}

void CPellar3Doc::MergeTracks(int first, int last) {
    RemoveTrackMarkers();
    tracks_.MergeTracks(first, last);
    if (currentTrack_ != 0)
        currentTrack_ = first;
    RebuildTrackMarkers();
    modified_ = true;
}

void CPellar3Doc::OnMergeTracks() {
    if (HasBlock()) {
        OnMergeTracksInBlock(false);
        return;
    }
    if (!selection_.Current() || selection_.GetCurrentIndex() < 1 || !selection_.Current()->IsTrackMarker())
        return;
    const int a = (1 - selection_.Current()->width) / 2;
    if (a < 2 || a >= tracks_.GetCount())
        return;
    if (ShowMessageBox(
            Format(L"Track %d will be permanently\nmerged with Track %d.\nReally Merge?", a, a - 1),
            MB_OKCANCEL | MB_ICONQUESTION, L"Merge Tracks") != IDOK)
        return;
    const int64_t formerEnd = tracks_[a - 1].end;
    MergeTracks(a - 1, a);
    MoveCursor(SplicedToFilePosition(formerEnd));
}

bool CPellar3Doc::OnMergeTracksInBlock(bool fromCut) {
    const int count = tracks_.GetCount() - 1;
    if (count < 1)
        return true;
    const int64_t s = FileToSplicedPosition(selection_.GetBlockStart());
    const int64_t t = FileToSplicedPosition(selection_.GetBlockEnd());
    int first = GetTrackAt(selection_.GetBlockStart());
    if (s > tracks_[first].end)
        ++first;
    first = std::min(first, count);
    int last = std::min(GetTrackAt(selection_.GetBlockEnd()), count);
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
        if (views_)
            views_->UpdateAllViews();
        return true;
    }
    if (!fromCut) {
        ShowMessageBox(L"No Tracks to Merge", MB_OK | MB_ICONINFORMATION, L"Merge Tracks in Block");
        return false;
    }
    return true;
}

void CPellar3Doc::OnCueMarkersToTracks() {
    std::vector<int64_t> cues;
    for (int i = 1; i + 1 < clicks_.GetCount(); ++i)
        if (clicks_[i].type == ClickTypeCue)
            cues.push_back(clicks_[i].position);
    for (int64_t cue : cues) {
        int index = clicks_.FindPosition(cue);
        while (index + 1 < clicks_.GetCount() && clicks_[index].position == cue &&
               clicks_[index].type != ClickTypeCue)
            ++index;
        if (index + 1 >= clicks_.GetCount() || clicks_[index].type != ClickTypeCue)
            continue;
        SetCurrentRecord(index);
        SplitTrackAt(cue);
    }
}

int CPellar3Doc::RescanTracks(int wanted, bool report) {
    const int status = tracks_.FindTracks(wanted);
    if (report && status == TrackListUnreliable)
        ShowMessageBox(L"The track search was unreliable", MB_OK | MB_ICONWARNING);
    if (report && wanted > 0 && tracks_.GetCount() - 1 != wanted)
        ShowMessageBox(L"The target number of tracks could not be found", MB_OK | MB_ICONWARNING);
    UpdateTrackTexts();
    RebuildTrackMarkers();
    return status;
}

void CPellar3Doc::RescanTracksWith(int mode, int wanted, bool gapless) {
    gapless_ = gapless;
    if (scanOptions_) {
        scanOptions_->Gapless = gapless;
        scanOptions_->Save(false);
    }
    currentTrack_ = 0;
    const int64_t position = selection_.Current() ? selection_.Current()->position : 0;
    const int type = selection_.Current() ? selection_.Current()->type : 0;
    selection_.GetFreeCursor().position = position;
    SetCurrentRecord(-1);
    if (mode == 1307) {
        RescanTracks(0, true);
    } else if (mode == 1308) {
        RescanTracks(wanted, true);
    } else if (mode == 1309 && tracks_.GetCount() > 2) {
        RemoveTrackMarkers();
        tracks_.ResetToOneTrack();
        UpdateTrackTexts();
        InsertTrackMarkers();
        RebuildTracksMenu();
    }
    if (type == ClickTypeTemp)
        MoveCursor(position);
    else
        SelectClick(clicks_.FindPosition(position));
    if (views_)
        views_->UpdateAllViews();
    modified_ = true;
}

void CPellar3Doc::ApplyGapless() {
    const int64_t position = selection_.Current() ? selection_.Current()->position : 0;
    RemoveTrackMarkers();
    tracks_.ChangeGapless(gapless_);
    InsertTrackMarkers();
    SelectClick(clicks_.FindPosition(position));
    if (views_)
        views_->UpdateAllViews();
}

void CPellar3Doc::OnGapless() {
    gapless_ = !gapless_;
    if (scanOptions_) {
        scanOptions_->Gapless = gapless_;
        scanOptions_->Save(false);
    }
    ApplyGapless();
}

void CPellar3Doc::OnTrackPropertiesOk() {
    if (selection_.GetCurrentIndex() == 0)
        return;
    if (tracks_.GetCount() > 2)
        for (int i = 1; i < tracks_.GetCount(); ++i)
            if (tracks_[i].title == L"???")
                titlesUnknown_ = true;
    SelectClick(selection_.GetCurrentIndex());
    modified_ = true;
}

void CPellar3Doc::OnSelectTrack(int id) {
    if (tracks_.GetCount() < 3)
        return;
    const int track = std::clamp(id - kTracksMenuFirstId, 0, tracks_.GetCount() - 1);
    currentTrack_ = track;
    const int wanted = std::max(track, 1);
    int index = 0;
    for (int i = 1; i + 1 < clicks_.GetCount() && index == 0; ++i)
        if (clicks_[i].width == -2 * wanted)
            index = i;
    if (index != 0) {
        SelectClick(index);
        if (views_)
            views_->ScrollClickViewTo(clicks_[index].position);
    }
    if (views_)
        views_->UpdateAllViews();
}
