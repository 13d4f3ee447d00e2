// Session files: the whole edit state of a recording written to and read back from the archive form,
// the session commands and auto-save with its backup.
#include "document/CPellar3Doc.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentViews.h"
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "platform/AtomicFile.h"
#include "records/SessionFlags.h"
#include "settings/FilterOptions.h"
#include "settings/ScanOptions.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr size_t kGraphicTableBytes = 1024;

// Writes the bytes beside the path (a fresh name, never one planted there) and renames them into place
// once they are all on disk; with a backup path the previous file becomes the backup first, so a
// complete session stays at the path throughout.
bool WriteSessionBytesToFile(const std::wstring &path, const std::vector<uint8_t> &bytes,
                             std::wstring *error = nullptr, const std::wstring &backup = {},
                             bool *backupFailed = nullptr) {
    return platform::WriteFileAtomically(
        ToFileSystemPath(path), std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
        0666, error, backup.empty() ? fs::path() : ToFileSystemPath(backup), backupFailed);
}

} // namespace

void CPellar3Doc::SerializeSessionSections(ArchiveHelper &ar, bool quiet) {
    const int flags = ar.GetFlags();
    const bool storing = ar.IsStoring();
    // 1. Corrections; widths from older or damaged files are brought into range.
    clicks_.Serialize(ar);
    if (!storing)
        for (Click &click : clicks_)
            if (click.width >= 0)
                click.width = ClickInterpolator::ClampWidth(click.width);
    // 2. Block sums.
    if (storing) {
        ar.WriteCount(blockLevels_.size());
        for (int v : blockLevels_)
            ar.WriteInt(int32_t(v));
    } else {
        const uint64_t n = ar.ReadCount(4);
        std::vector<int> levels(static_cast<size_t>(n));
        for (int &v : levels) {
            int32_t x = 0;
            ar.ReadInt(x);
            v = x;
        }
        blockLevels_ = std::move(levels);
    }
    // 3. Album record, 4. tracks.
    if (flags & SessionFlagAlbumRecord)
        reader_.GetMetadata().Serialize(ar);
    tracks_.Serialize(ar);
    if (!storing)
        reader_.GetMetadata().TakeTextsFromWholeSide();
    // 5. Display word.
    if (flags & SessionFlagTrackLayout) {
        if (storing) {
            const int horizontal = views_ ? views_->GetHorizontalScale() : displayWord_ >> 6;
            const int shown = views_ ? views_->GetVerticalScale() : 0;
            const int vertical = shown > 0 ? shown & 31 : (displayWord_ >> 1) & 31;
            ar.WriteInt(int32_t((gapless_ ? 1 : 0) + 2 * (vertical + 32 * horizontal)));
        } else {
            int32_t word = 0;
            ar.ReadInt(word);
            displayWord_ = word;
            gapless_ = (word & 1) != 0;
            tracks_.SetGapless(gapless_);
        }
    }
    // 6. Quick array.
    if (storing) {
        ar.WriteCount(quick_.size());
        for (const Quick &q : quick_)
            ar.Write(&q, 4);
    } else {
        const uint64_t n = ar.ReadCount(4);
        std::vector<Quick> quick(static_cast<size_t>(n));
        for (Quick &q : quick)
            if (ar.Read(&q, 4) != 4)
                throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
        quick_ = std::move(quick);
    }
    // 7. Applied filters.
    if (flags & SessionFlagAppliedFilters)
        SerializeAppliedFilters(ar);
    // 8. Channel sums and cut blocks.
    if (flags & SessionFlagCutBlocks) {
        if (storing) {
            ar.WriteDouble((levels_.GetLevelSum() - levels_.GetLevelDifference()) / 2.0);
            ar.WriteDouble((levels_.GetLevelSum() + levels_.GetLevelDifference()) / 2.0);
        } else {
            double left = 0, right = 0;
            ar.ReadDouble(left).ReadDouble(right);
            levels_.SetChannelSums(left + right, right - left);
        }
        cuts_.DropSpliceCache();
        SerializeWithSamples(cuts_.BlocksForChange(), ar, reader_.GetFormat());
    }
    // 9. Graphic profile and current record.
    if (flags & SessionFlagGraphicProfile) {
        graphicTable_.resize(kGraphicTableBytes);
        int32_t index = selection_.GetCurrentIndex();
        if (storing) {
            ar.WriteString(filterState_.Applied().graphicProfileName);
            ar.Write(graphicTable_.data(), kGraphicTableBytes);
            ar.WriteInt(index);
        } else {
            ar.ReadString(filterState_.Applied().graphicProfileName);
            if (ar.Read(graphicTable_.data(), kGraphicTableBytes) != kGraphicTableBytes)
                throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
            ar.ReadInt(index);
            storedIndex_ = index;
        }
    }
    // 10. Fade type.
    if (flags & SessionFlagFadeType) {
        bool linear = fadeLinear_;
        if (storing)
            ar.WriteBool(linear);
        else {
            ar.ReadBool(linear);
            if (linear != fadeLinear_ && !quiet)
                ShowMessageBox(L"Warning. Track Boundary Fade Type will be modified to match session file",
                               MB_OK | MB_ICONINFORMATION);
            fadeLinear_ = linear;
        }
    }
    // 11. Second profile and filter settings.
    if (flags & SessionFlagAlbumRecord)
        SerializeProfiles(ar);
}

std::vector<uint8_t> CPellar3Doc::WriteSessionBytes(int flags) {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(sourcePath_, flags, stateUnderAutoSave_ >= 0 ? stateUnderAutoSave_ : processingState_);
    SerializeSessionSections(ar, true);
    archive.Flush();
    return archive.GetBuffer();
}

bool CPellar3Doc::WriteSessionFile(const std::wstring &path) {
    std::vector<uint8_t> bytes;
    try {
        bytes = WriteSessionBytes();
    } catch (const Exception &e) {
        ShowMessageBox(e.GetErrorMessage(), MB_OK | MB_ICONERROR);
        return false;
    }
    std::wstring error;
    if (!WriteSessionBytesToFile(path, bytes, &error)) {
        ShowMessageBox(L"The session file " + path + L" could not be written.\n" + error,
                       MB_OK | MB_ICONERROR);
        return false;
    }
    sessionPath_ = path;
    SetSessionTitle(path);
    return true;
}

void CPellar3Doc::SetSessionTitle(const std::wstring &path) {
    // A previous "  (name.ses)" suffix gives way to the new one.
    std::wstring title = title_;
    if (!title.empty() && title.back() == L')') {
        const size_t open = title.find(L'(');
        title = title.substr(0, open == std::wstring::npos || open < 2 ? 0 : open - 2);
    }
    title_ = title + L"  (" + GetPathFileName(path) + L")";
}

int CPellar3Doc::AutoSave() {
    if (runningBatch_ || (views_ && (views_->IsPlaying() || views_->IsProgressRunning())))
        return 0;
    if (!modified_)
        return 1;
    if (sessionPath_.empty())
        return 0;
    // The status shows "Auto-Saving" while the session is written; the session keeps the state the
    // work is in.
    struct StateDuring {
        CPellar3Doc &doc;
        ~StateDuring() {
            doc.processingState_ = doc.stateUnderAutoSave_;
            doc.stateUnderAutoSave_ = -1;
        }
    } during{*this};
    stateUnderAutoSave_ = processingState_;
    processingState_ = StateAutoSaving;
    const std::wstring backup =
        sessionPath_.substr(0, sessionPath_.size() >= 4 ? sessionPath_.size() - 4 : 0) + L".bak";
    if (views_)
        views_->SetStatusPaneText(1, L"Auto-Saving");
    std::vector<uint8_t> bytes;
    try {
        bytes = WriteSessionBytes();
    } catch (const Exception &e) {
        ShowMessageBox(e.GetErrorMessage(), MB_OK | MB_ICONERROR);
        return 0;
    }
    // The new session is complete on disk before the previous one becomes the backup (by a second
    // name, not by moving it away), and then takes the session's name in one step.
    std::wstring error;
    bool backupFailed = false;
    if (!WriteSessionBytesToFile(sessionPath_, bytes, &error, backup, &backupFailed)) {
        ShowMessageBox((backupFailed ? L"AutoSave Create Backup Error\n"
                                     : L"The session file " + sessionPath_ + L" could not be written.\n") +
                           error,
                       MB_OK | MB_ICONERROR);
        return 0;
    }
    modified_ = true;
    return 1;
}

bool CPellar3Doc::LocateWaveFile(std::wstring &path, const std::wstring &sessionPath) {
    const fs::path stored = ToFileSystemPath(path);
    const fs::path session = ToFileSystemPath(sessionPath);
    std::error_code ec;
    const fs::path beside = session.parent_path() / stored.filename();
    if (fs::is_regular_file(beside, ec)) {
        path = FromFileSystemPath(beside);
        return true;
    }
    fs::path renamed = session;
    renamed.replace_extension(stored.extension());
    if (stored.has_extension() && fs::is_regular_file(renamed, ec)) {
        path = FromFileSystemPath(renamed);
        return true;
    }
    if (fs::is_regular_file(stored, ec))
        return true;
    // Nowhere to be found: the user points at it.
    std::wstring chosen;
    if (!prompts_ ||
        !prompts_->AskLocateWaveFile(FromFileSystemPath(stored.filename()).substr(0, 250), chosen))
        return false;
    if (ToFileSystemPath(chosen).filename() != stored.filename() &&
        ShowMessageBox(Format(L"The Filenames %s and %s do not match. Opening a non-matching file may cause "
                              L"instability problems. Continue anyway?",
                              path, chosen),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    if (!fs::is_regular_file(ToFileSystemPath(chosen), ec))
        return false;
    path = chosen;
    return true;
}

bool CPellar3Doc::ReadSessionFileBytes(const std::wstring &path, std::vector<uint8_t> &bytes) {
    std::string text;
    if (!platform::ReadWholeFile(ToFileSystemPath(path), text)) {
        ShowMessageBox(L"The file " + path + L" could not be opened.", MB_OK | MB_ICONERROR);
        return false;
    }
    bytes.assign(text.begin(), text.end());
    return true;
}

bool CPellar3Doc::OpenSessionFile(const std::wstring &path) {
    std::vector<uint8_t> bytes;
    if (!ReadSessionFileBytes(path, bytes))
        return false;
    // A first read into a scratch document finds a damaged file before anything here changes.
    std::wstring input;
    int state = 0;
    if (!CheckSessionBytes(bytes, path, input, state, nullptr))
        return false;
    if (!LocateWaveFile(input, path))
        return false;
    DeleteContents();
    if (!OpenAudioFile(input)) {
        ShowMessageBox(L"The file " + input + L" could not be opened.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (views_) {
        views_->SetStatusPaneText(0, L"Restoring Session " + GetPathFileName(path));
        views_->ResetCorrectionList(0);
    }
    SetWaveDisplay(true);
    Archive archive(bytes, path);
    ArchiveHelper ar(archive);
    ar.ReadHeader();
    SerializeSessionSections(ar, false);
    DropRecordsOutsideRecording();
    TakeAppliedFiltersIntoSettings();
    return RestoreWorkingCopy(path, state);
}

bool CPellar3Doc::CheckSessionBytes(const std::vector<uint8_t> &bytes, const std::wstring &path,
                                    std::wstring &input, int &state, CPellar3Doc *into) {
    try {
        Archive archive(bytes, path);
        ArchiveHelper ar(archive);
        input = ar.ReadHeader();
        state = ar.GetTypeTag();
        if (ar.GetFlags() > SessionFlagsCurrent)
            throw MoreRecentVersionException();
        // The filter settings are the application's: a scratch read must leave them as they are.
        FilterOptions filters = GetFilterSettings();
        CPellar3Doc scratch(settings_, ScratchRead{});
        CPellar3Doc &target = into ? *into : scratch;
        target.sessionFlags_ = ar.GetFlags();
        target.SerializeSessionSections(ar, true);
        GetFilterSettings() = filters;
    } catch (const MoreRecentVersionException &) {
        ShowMessageBox(L"This session file was created with a newer version of Quorvane.",
                       MB_OK | MB_ICONERROR);
        return false;
    } catch (const Exception &) {
        ShowMessageBox(L"The session file " + path + L" is damaged or incomplete and could not be read.",
                       MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CPellar3Doc::DropRecordsOutsideRecording() {
    // Whatever lies outside the opened recording cannot be applied to it.
    const int64_t end = GetDataEndPosition();
    int dropped = 0;
    for (int i = clicks_.GetCount() - 2; i >= 1; --i) {
        const Click &c = clicks_[i];
        if (c.position < start_ || c.position >= end) {
            clicks_.RemoveAt(i);
            ++dropped;
        }
    }
    for (int i = cuts_.Blocks().GetCount() - 1; i >= 0; --i) {
        const ExcludeBlock &b = cuts_.Blocks()[size_t(i)];
        if (b.start - b.splice < start_ || b.end + b.splice > end) {
            cuts_.BlocksForChange().RemoveWithSamples(i);
            ++dropped;
        }
    }
    cuts_.BlocksForChange().RecomputeTotals();
    cuts_.DropSpliceCache();
    for (int i = tracks_.GetCount() - 1; i >= 1; --i)
        if (tracks_[i].start < start_ || tracks_[i].end > end || tracks_[i].end < tracks_[i].start) {
            tracks_.RemoveAt(i);
            ++dropped;
        }
    if (dropped > 0)
        ShowMessageBox(
            Format(L"%d records of the session lie outside the recording and were dropped.", dropped),
            MB_OK | MB_ICONWARNING);
    blockLevels_.resize(size_t((end - start_) / LevelBlockSize + 1));
    quick_.resize(blockLevels_.size());
}

namespace {} // namespace

void CPellar3Doc::TakeAppliedFiltersIntoSettings() {
    filterState_.TakeAppliedIntoSettings();
    if (scanOptions_) {
        scanOptions_->Subtractor = filterState_.Applied().hissPasses;
        scanOptions_->Save(false);
    }
}

bool CPellar3Doc::RestoreWorkingCopy(const std::wstring &path, int state) {
    const FilterOptions &filters = GetFilterSettings();
    const bool anyFilter = filters.GetActiveFilters() != 0;
    const int treble = filters.TrebleEnabled ? filters.Treble : 0;
    const int corrections = std::max(0, clicks_.GetCount() - 2 * tracks_.GetCount());

    std::unique_ptr<Progress> progress =
        views_ ? views_->CreateProgressDialog(L"Restoring Session") : nullptr;
    if (progress) {
        progress->SetConfirmCancel(1);
        progress->SetDefaultQuestion(L"Really Cancel Restore Sesssion?");
        progress->AddTask(L"Load Wave File", true);
        if (corrections > 0)
            progress->AddTask(L"Restore Corrections", true);
        if (anyFilter)
            progress->AddTask(L"Restore " + filters.GetSummary() + L" Filter", true);
        if (treble != 0)
            progress->AddTask(treble < 0 ? L"Restore Treble Cut" : L"Restore Treble Lift", true);
    }

    // The working copy starts again from the originals with the session's channel gains.
    const int64_t dataStart = reader_.GetDataStart();
    if (!reader_.CopyOriginalToWork(dataStart, reader_.GetDataEnd() - dataStart, progress.get()) ||
        (progress && progress->IsCancelled())) {
        const bool cancelled = progress && progress->IsCancelled();
        progress.reset();
        if (!cancelled)
            ShowReaderError();
        DeleteContents();
        return false;
    }
    if (progress)
        progress->NextTask();

    // The per-block counts, the list and the cue list from the records.
    std::fill(clickCounts_.begin(), clickCounts_.end(), 0);
    cuePositions_.clear();
    for (int i = 1; i <= clicks_.GetCount() - 2; ++i) {
        const Click &click = clicks_[i];
        if (click.width >= 0) {
            const int64_t block = click.position / clickCountBlockSize_;
            if (block >= 0 && size_t(block) < clickCounts_.size())
                ++clickCounts_[size_t(block)];
        }
        if (click.type == ClickTypeCue)
            cuePositions_.push_back(static_cast<uint32_t>(click.position));
    }
    FillCorrectionList();
    if (views_)
        views_->SetDataEnd(tracks_.GetCount() > 0 ? tracks_[0].end : end_);

    // The current record and the display word.
    if (storedIndex_ < 1) {
        // The start marker of track 1.
        int first = 0;
        for (int i = 1; i <= clicks_.GetCount() - 2 && first == 0; ++i)
            if (clicks_[i].width == -2)
                first = i;
        SetCurrentRecord(first);
    } else {
        SetCurrentRecord(storedIndex_);
    }
    const Click *current = GetCurrentClick();
    const bool onCorrection = current && current->width >= 0;
    const int vertical = (displayWord_ >> 1) & 31;
    const int horizontal = displayWord_ >> 6;
    if (views_) {
        if (vertical != 0)
            views_->SetVerticalScale(vertical);
        if (horizontal != 0 && horizontal <= (onCorrection ? 20 : 7)) {
            if (onCorrection)
                SetWaveDisplay(true);
            views_->SetHorizontalScale(horizontal);
        }
    }
    RebuildTracksMenu();

    if (corrections > 0)
        ApplyCorrections(clicks_, progress.get());
    for (NoiseProfile &profile : filterState_.GetNoiseProfiles())
        if (profile.verdict == NoiseProfile::NotChecked)
            MeasureProfileRange(profile);
    const int64_t stop = RunFilterChain(filters, anyFilter, treble, progress.get());
    if (stop != 0) {
        // Half-filtered audio is worse than none: back to the corrected originals.
        if (progress) {
            ProgressTaskArray undo;
            undo.Add(L"Recover Waveform", false);
            if (corrections > 0)
                undo.Add(L"Recover Corrections", false);
            progress->RestartAfterCancel(nullptr, undo);
        }
        const bool whole = corrections > 0 || filterState_.IsFiltered();
        RecoverUnfiltered(whole ? 0xFFFFFFFF : stop - start_, corrections > 0, progress.get());
        filterState_.Applied() = AppliedFilters();
    }
    progress.reset();

    for (ExcludeBlock &block : cuts_.BlocksForChange())
        reader_.PrepareSpliceFades(block);
    processingState_ = state == StateWaveNotLoaded ? StateReadyToSave : state;
    scanned_ = true;
    modified_ = stop != 0;
    sessionPath_ = path;
    SetSessionTitle(path);
    if (views_) {
        views_->UpdateAllViews();
        views_->SetStatusPaneText(0, L"Ready");
    }
    return true;
}
