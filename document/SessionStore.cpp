/*
 * Writes the state of an opened recording to a session file and rebuilds it from one.
 * SerializeSections is the one walk through the sections in both directions; WriteBytes runs it
 * into memory, and WriteFile and AutoSave then put the finished bytes on disk. Open runs it twice:
 * CheckBytes reads into a scratch document first, and the real document is filled after its audio
 * has been opened. Records that do not fit the recording are then dropped, the session's filters
 * become the settings, and RestoreWorkingCopy makes the corrections and filters again on a fresh
 * copy of the originals. Between these steps displayWord_ and storedIndex_ carry what was read but
 * cannot be applied yet.
 */
#include "document/SessionStore.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/CPellar3Doc.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentViews.h"
#include "document/SessionChannelSums.h"
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "platform/AtomicFile.h"
#include "records/SessionFlags.h"
#include "records/SoundSpectrum.h"
#include "settings/EqualizerProfile.h"
#include "settings/FilterOptions.h"
#include "settings/ScanOptions.h"

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The size of the graphic table as it is read back. It has to match what the storing branch
// writes, or all that follows in the session would be read from the wrong place.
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

// Stores or loads according to the archive's direction. No section carries its length, so both
// directions must handle the same fields in the same order, and the archive's flags decide which
// optional sections are there. With quiet set, the fade type changes without a message. Input that
// ends too early throws, and the sections read until then stay in the document.
void SessionStore::SerializeSections(ArchiveHelper &ar, bool quiet) {
    CPellar3Doc &doc = c_.doc;
    ClickArray &clicks = doc.GetRecords().Clicks();
    std::vector<int> &blockLevels = doc.GetRecording().blockLevels;
    InputFileReader &reader = doc.GetReader();
    CTrackArray &tracks = doc.GetTrackList().Tracks();
    DocumentViews *views = doc.GetViews();
    CutList &cuts = doc.GetCuts();
    FilterState &filterState = doc.GetFilterState();
    const int flags = ar.GetFlags();
    const bool storing = ar.IsStoring();
    // 1. Corrections; widths from older or damaged files are brought into range.
    clicks.Serialize(ar);
    // Negative widths are left alone: they are track marker numbers, not lengths of a repair.
    if (!storing)
        for (Click &click : clicks)
            if (click.width >= 0)
                click.width = ClickInterpolator::ClampWidth(click.width);
    // 2. Block sums.
    if (storing) {
        ar.WriteCount(blockLevels.size());
        for (int v : blockLevels)
            ar.WriteInt(int32_t(v));
    } else {
        const uint64_t n = ar.ReadCount(4);
        // Read into a local array and moved over at the end, so a read that throws leaves the old
        // block sums as they were.
        std::vector<int> levels(static_cast<size_t>(n));
        for (int &v : levels) {
            int32_t x = 0;
            ar.ReadInt(x);
            v = x;
        }
        blockLevels = std::move(levels);
    }
    // 3. Album record, 4. tracks.
    if (flags & SessionFlagAlbumRecord)
        reader.GetMetadata().Serialize(ar);
    tracks.Serialize(ar);
    if (!storing)
        reader.GetMetadata().TakeTextsFromWholeSide();
    // 5. Display word.
    if (flags & SessionFlagTrackLayout) {
        // Bit 0 is the gapless choice, bits 1 to 5 the vertical scale and the bits above the
        // horizontal one. Gapless with vertical 3 and horizontal 7 gives 1 + 2 * (3 + 224) = 455;
        // reading takes 455 >> 6 = 7 and (455 >> 1) & 31 = 3. Without views, the scales of the
        // word last read are written again.
        if (storing) {
            const int horizontal = views ? views->GetHorizontalScale() : displayWord_ >> 6;
            const int shown = views ? views->GetVerticalScale() : 0;
            const int vertical = shown > 0 ? shown & 31 : (displayWord_ >> 1) & 31;
            ar.WriteInt(int32_t((doc.GetTrackList().IsGapless() ? 1 : 0) + 2 * (vertical + 32 * horizontal)));
        } else {
            int32_t word = 0;
            ar.ReadInt(word);
            // The gapless choice applies at once, while the scales wait here until
            // RestoreWorkingCopy knows which display they belong to.
            displayWord_ = word;
            doc.SetGapless((word & 1) != 0);
            tracks.SetGapless(doc.GetTrackList().IsGapless());
        }
    }
    // 6. Quick array, ended by the mark that section 8 holds the sum and the difference.
    bool sumsMarked = false;
    if (storing) {
        // The count includes the mark: a recording with 10 blocks writes 11 entries.
        ar.WriteCount(doc.GetRecording().quick.size() + 1);
        for (const Quick &q : doc.GetRecording().quick)
            ar.Write(&q, 4);
        ar.Write(&session_channel_sums::LayoutMark, 4);
    } else {
        const uint64_t n = ar.ReadCount(4);
        std::vector<Quick> quick(static_cast<size_t>(n));
        for (Quick &q : quick)
            if (ar.Read(&q, 4) != 4)
                throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
        // The mark is taken off before the array is handed over, leaving the entries of the blocks
        // alone. An empty array has no last entry to look at and counts as unmarked.
        sumsMarked = !quick.empty() && session_channel_sums::IsLayoutMark(quick.back());
        if (sumsMarked)
            quick.pop_back();
        doc.GetRecording().quick = std::move(quick);
    }
    // 7. Applied filters.
    if (flags & SessionFlagAppliedFilters)
        filterState.SerializeAppliedFilters(ar);
    // 8. Channel sums and cut blocks.
    if (flags & SessionFlagCutBlocks) {
        // The scan's sum of |left| + |right| and of |right| - |left|, as Channel Balance takes them.
        if (storing) {
            ar.WriteDouble(doc.GetLevels().GetLevelSum());
            ar.WriteDouble(doc.GetLevels().GetLevelDifference());
        } else {
            double first = 0, second = 0;
            ar.ReadDouble(first).ReadDouble(second);
            // Needs the overview of section 6, so that section has to be read first. Unmarked
            // values of 40 and 60 can only be channel sums, because a sum is never below its
            // difference, and become sum 100 and difference 20. A negative second value can only
            // be a difference, and both are taken as written.
            const session_channel_sums::Sums sums =
                sumsMarked ? session_channel_sums::Sums{first, second}
                           : session_channel_sums::FromUnmarked(first, second, doc.GetRecording().quick);
            doc.GetLevels().SetChannelSums(sums.sum, sums.difference);
        }
        cuts.DropSpliceCache();
        SerializeWithSamples(cuts.BlocksForChange(), ar, reader.GetFormat());
    }
    // 9. Graphic profile and current record.
    if (flags & SessionFlagGraphicProfile) {
        int32_t index = doc.GetSelection().GetCurrentIndex();
        if (storing) {
            ar.WriteString(filterState.Applied().graphicProfileName);
            // The table of the filter settings' curve as the recording uses it (a copy: in point mode
            // the table is built again, whatever the profile's own table was left holding).
            const EqualizerProfile profile(doc.GetFilterRunner().GetFilterSettings().Profile);
            for (int i = 0; i < EqualizerProfile::TableSize; ++i)
                ar.WriteFloat(profile.GetTable()[i]);
            ar.WriteInt(index);
        } else {
            ar.ReadString(filterState.Applied().graphicProfileName);
            // The curve itself comes back with the filter settings (section 11).
            uint8_t table[kGraphicTableBytes];
            // The table is read just to reach the index behind it, and its contents are dropped.
            if (ar.Read(table, kGraphicTableBytes) != kGraphicTableBytes)
                throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
            ar.ReadInt(index);
            // Kept for later, because the records may still change before RestoreWorkingCopy
            // selects one.
            storedIndex_ = index;
        }
    }
    // 10. Fade type.
    if (flags & SessionFlagFadeType) {
        bool linear = doc.Flags().fadeLinear;
        if (storing)
            ar.WriteBool(linear);
        else {
            ar.ReadBool(linear);
            // The local value starts as the document's own choice, so the message appears when the
            // session really differs. The check reads pass quiet, which leaves the message to the
            // second read in Open.
            if (linear != doc.Flags().fadeLinear && !quiet)
                ShowMessageBox(L"Warning. Track Boundary Fade Type will be modified to match session file",
                               MB_OK | MB_ICONINFORMATION);
            doc.Flags().fadeLinear = linear;
        }
    }
    // 11. Second profile and filter settings.
    if (flags & SessionFlagAlbumRecord)
        filterState.SerializeProfiles(ar);
}

// Builds the whole session in memory, so a failure while collecting it never touches a file.
// During an automatic save the document's own state is the passing "Auto-Saving" one, so the
// header takes the state remembered in stateUnderAutoSave_; -1 there means no such save is
// running.
std::vector<uint8_t> SessionStore::WriteBytes(int flags) {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(c_.doc.GetRecording().sourcePath, flags,
                   stateUnderAutoSave_ >= 0 ? stateUnderAutoSave_ : c_.doc.GetProcessingState());
    SerializeSections(ar, true);
    archive.Flush();
    return archive.GetBuffer();
}

// Reports its own errors. The session path and the title change after the file has been written,
// so a failed save leaves both as they were. Unlike AutoSave it makes no backup.
bool SessionStore::WriteFile(const std::wstring &path) {
    std::vector<uint8_t> bytes;
    try {
        bytes = WriteBytes();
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
    path_ = path;
    SetTitle(path);
    return true;
}

void SessionStore::SetTitle(const std::wstring &path) {
    // A previous "  (name.ses)" suffix gives way to the new one.
    std::wstring title = c_.doc.GetTitle();
    if (!title.empty() && title.back() == L')') {
        // In "Side A  (old.ses)" the bracket is at 8, and cutting at 8 - 2 = 6 also takes the two
        // spaces away. Searching from the front removes a session name with brackets of its own as
        // a whole.
        const size_t open = title.find(L'(');
        title = title.substr(0, open == std::wstring::npos || open < 2 ? 0 : open - 2);
    }
    c_.doc.SetTitle(title + L"  (" + GetPathFileName(path) + L")");
}

// Returns 1 when the session was written or nothing had changed, and 0 when it could not be saved
// now or the writing failed. A batch, playback or a running progress dialog puts the save off, and
// a document without a session path has no file to write to.
int SessionStore::AutoSave() {
    CPellar3Doc &doc = c_.doc;
    DocumentViews *views = doc.GetViews();
    if (doc.GetRunningBatch() || (views && (views->IsPlaying() || views->IsProgressRunning())))
        return 0;
    if (!doc.IsModified())
        return 1;
    if (path_.empty())
        return 0;
    // The status shows "Auto-Saving" while the session is written; the session keeps the state the
    // work is in.
    struct StateDuring {
        // The destructor gives the document its state back on every way out, the failed ones
        // included, and then marks that no automatic save is running.
        SessionStore &store;
        ~StateDuring() {
            store.c_.doc.SetProcessingState(store.stateUnderAutoSave_);
            store.stateUnderAutoSave_ = -1;
        }
    } during{*this};
    // The state has to be remembered before the next statement overwrites it, since both
    // WriteBytes and the destructor rely on it.
    stateUnderAutoSave_ = doc.GetProcessingState();
    doc.SetProcessingState(StateAutoSaving);
    // The last four characters give way to the new extension: "side.ses" is backed up as
    // "side.bak".
    std::wstring backup = path_.substr(0, path_.size() >= 4 ? path_.size() - 4 : 0) + L".bak";
    // A backup opened as the session is its own backup's name: it keeps no second copy of itself.
    if (backup == path_)
        backup.clear();
    if (views)
        views->Notify(change::StatusText{change::StatusKind::State, L"Auto-Saving"});
    std::vector<uint8_t> bytes;
    try {
        bytes = WriteBytes();
    } catch (const Exception &e) {
        ShowMessageBox(e.GetErrorMessage(), MB_OK | MB_ICONERROR);
        return 0;
    }
    // The new session is complete on disk before the previous one becomes the backup (by a second
    // name, not by moving it away), and then takes the session's name in one step.
    std::wstring error;
    bool backupFailed = false;
    if (!WriteSessionBytesToFile(path_, bytes, &error, backup, &backupFailed)) {
        ShowMessageBox((backupFailed ? L"AutoSave Create Backup Error\n"
                                     : L"The session file " + path_ + L" could not be written.\n") +
                           error,
                       MB_OK | MB_ICONERROR);
        return 0;
    }
    // The document stays modified after an automatic save; SaveToSessionPath is what clears the
    // flag.
    doc.SetModifiedFlag(true);
    return 1;
}

// Takes in path the audio file named by the session and leaves there the one to open. The search
// goes from the stored name beside the session, to the session's own name with the audio's
// extension, to the stored path, and then to the user. For "side.ses" naming "old.wav" that means
// "old.wav" and then "side.wav" in the session's folder. A session moved together with its audio
// thus finds that copy before one left at the old place.
bool SessionStore::LocateWaveFile(std::wstring &path, const std::wstring &sessionPath) {
    const fs::path stored = ToFileSystemPath(path);
    const fs::path session = ToFileSystemPath(sessionPath);
    // With an error code, an unreachable path counts as not found instead of throwing.
    std::error_code ec;
    const fs::path beside = session.parent_path() / stored.filename();
    if (fs::is_regular_file(beside, ec)) {
        path = FromFileSystemPath(beside);
        return true;
    }
    fs::path renamed = session;
    renamed.replace_extension(stored.extension());
    // Without a stored extension the name tried would be the session's with none, so this step is
    // left out.
    if (stored.has_extension() && fs::is_regular_file(renamed, ec)) {
        path = FromFileSystemPath(renamed);
        return true;
    }
    if (fs::is_regular_file(stored, ec))
        return true;
    // Nowhere to be found: the user points at it.
    std::wstring chosen;
    DocumentPrompts *prompts = c_.prompts();
    if (!prompts || !prompts->AskLocateWaveFile(FromFileSystemPath(stored.filename()).substr(0, 250), chosen))
        return false;
    // Another name is allowed, but only when the user confirms it.
    if (ToFileSystemPath(chosen).filename() != stored.filename() &&
        ShowMessageBox(Format(L"The Filenames %s and %s do not match. Opening a non-matching file may cause "
                              L"instability problems. Continue anyway?",
                              path, chosen),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    // The chosen path is checked like the others before it replaces the stored one.
    if (!fs::is_regular_file(ToFileSystemPath(chosen), ec))
        return false;
    path = chosen;
    return true;
}

// Shows its own message on failure, so callers just return.
bool SessionStore::ReadFileBytes(const std::wstring &path, std::vector<uint8_t> &bytes) {
    std::string text;
    if (!platform::ReadWholeFile(ToFileSystemPath(path), text)) {
        ShowMessageBox(L"The file " + path + L" could not be opened.", MB_OK | MB_ICONERROR);
        return false;
    }
    bytes.assign(text.begin(), text.end());
    return true;
}

// Until DeleteContents, a failure leaves the open document as it was; after it, a failure leaves
// the document without the session. The audio must be open before the sections are read, because
// the track list is rebuilt from the recording and the records are then measured against its
// limits.
bool SessionStore::Open(const std::wstring &path) {
    CPellar3Doc &doc = c_.doc;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    // A first read into a scratch document finds a damaged file before anything here changes.
    std::wstring input;
    int state = 0;
    if (!CheckBytes(bytes, path, input, state, nullptr))
        return false;
    if (!LocateWaveFile(input, path))
        return false;
    doc.DeleteContents();
    if (!doc.OpenAudioFile(input)) {
        ShowMessageBox(L"The file " + input + L" could not be opened.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (DocumentViews *views = doc.GetViews()) {
        views->Notify(
            change::StatusText{change::StatusKind::Message, L"Restoring Session " + GetPathFileName(path)});
        views->Notify(change::CorrectionListReset{0});
    }
    // The session's tracks come without the side they lie on (its start, end and rate, the limits of
    // any boundary): those are the recording's.
    doc.RebuildTrackList();
    // The restored corrections are in the working copy only: until the tracks are saved, closing asks.
    doc.SetModifiedFlag(true);
    doc.GetSelection().SetWaveDisplay(true);
    // A new archive over the same bytes, since the check has already read through the first one.
    Archive archive(bytes, path);
    ArchiveHelper ar(archive);
    // The path in the header is already known; reading it again brings the archive to the first
    // section and gives it the flags that SerializeSections asks for.
    ar.ReadHeader();
    SerializeSections(ar, false);
    // The order matters: the records must fit the recording and the settings must hold the
    // session's filters before RestoreWorkingCopy applies either.
    DropRecordsOutsideRecording();
    TakeAppliedFiltersIntoSettings();
    return RestoreWorkingCopy(path, state);
}

// Reads the header and all sections, reporting a failure itself. With a document in into, the
// sections are kept there for the caller; with null they go into a scratch document that is gone
// on return. The audio path and the processing state from the header come back through input and
// state.
bool SessionStore::CheckBytes(const std::vector<uint8_t> &bytes, const std::wstring &path,
                              std::wstring &input, int &state, CPellar3Doc *into) {
    try {
        Archive archive(bytes, path);
        ArchiveHelper ar(archive);
        input = ar.ReadHeader();
        state = ar.GetTypeTag();
        // The flags are compared as a number, so a flag above those known here marks a newer
        // format. This comes before the sections, which could not be read correctly then.
        if (ar.GetFlags() > SessionFlagsCurrent)
            throw MoreRecentVersionException();
        // The filter settings are the application's: a scratch read must leave them as they are.
        FilterOptions filters = c_.doc.GetFilterRunner().GetFilterSettings();
        std::unique_ptr<CPellar3Doc> scratch = into ? nullptr : c_.scratch();
        SessionStore &target = (into ? *into : *scratch).GetSessionStore();
        // Kept with the target, where ReadProperties looks up which sections the session had.
        target.flags_ = ar.GetFlags();
        target.SerializeSections(ar, true);
        c_.doc.GetFilterRunner().GetFilterSettings() = filters;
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

// One count covers corrections, cuts and tracks, and the user gets a single message for all of
// them.
void SessionStore::DropRecordsOutsideRecording() {
    CPellar3Doc &doc = c_.doc;
    ClickArray &clicks = doc.GetRecords().Clicks();
    CutList &cuts = doc.GetCuts();
    CTrackArray &tracks = doc.GetTrackList().Tracks();
    // Whatever lies outside the opened recording cannot be applied to it.
    const int64_t start = doc.GetRecording().start;
    const int64_t end = c_.dataEnd();
    int dropped = 0;
    // Runs backwards so that a removal does not shift the records still to be looked at, and
    // leaves out the array's first and last records.
    for (int i = clicks.GetCount() - 2; i >= 1; --i) {
        const Click &c = clicks[i];
        if (c.position < start || c.position >= end) {
            clicks.RemoveAt(i);
            ++dropped;
        }
    }
    for (int i = cuts.Blocks().GetCount() - 1; i >= 0; --i) {
        const ExcludeBlock &b = cuts.Blocks()[size_t(i)];
        // The splice needs room on both sides of the cut. With the recording starting at 500, a
        // block at 1000 with a splice of 600 would reach back to 400 and is dropped.
        if (b.start - b.splice < start || b.end + b.splice > end) {
            cuts.BlocksForChange().RemoveWithSamples(i);
            ++dropped;
        }
    }
    cuts.BlocksForChange().RecomputeTotals();
    cuts.DropSpliceCache();
    // Entry 0 is the whole side and stays, whatever happens to the tracks on it.
    for (int i = tracks.GetCount() - 1; i >= 1; --i)
        if (tracks[i].start < start || tracks[i].end > end || tracks[i].end < tracks[i].start) {
            tracks.RemoveAt(i);
            ++dropped;
        }
    if (dropped > 0)
        ShowMessageBox(Format(L"%d %s outside the recording and %s dropped.", dropped,
                              ForCount(dropped, L"record of the session lies", L"records of the session lie"),
                              ForCount(dropped, L"was", L"were")),
                       MB_OK | MB_ICONWARNING);
    // A range of 10000 positions gives 10000 / 4096 + 1 = 3 entries. Resizing cuts what is too
    // many and fills up with zeros, so the arrays agree on the number of blocks whatever lengths
    // the session brought; soundBands holds a group of bands for each block.
    doc.GetRecording().blockLevels.resize(size_t((end - start) / Recording::LevelBlockSize + 1));
    doc.GetRecording().quick.resize(doc.GetRecording().blockLevels.size());
    doc.GetRecording().heardLevels.resize(doc.GetRecording().blockLevels.size());
    doc.GetRecording().soundBands.resize(doc.GetRecording().blockLevels.size() * sound_spectrum::Bands);
}

// RestoreWorkingCopy runs the filter chain from the settings, so what the session had applied must
// be copied there first. The number of hiss passes goes to the scan options too, when there are
// any.
void SessionStore::TakeAppliedFiltersIntoSettings() {
    FilterState &filterState = c_.doc.GetFilterState();
    filterState.TakeAppliedIntoSettings();
    if (ScanOptions *options = c_.scanOptions()) {
        options->Subtractor = filterState.Applied().hissPasses;
        options->Save(false);
    }
}

// Returns false when the originals could not be loaded or the user cancelled that part, and the
// document is then emptied. Cancelling the filters later still counts as restored: the corrections
// stay and the audio is left unfiltered.
bool SessionStore::RestoreWorkingCopy(const std::wstring &path, int state) {
    CPellar3Doc &doc = c_.doc;
    ClickArray &clicks = doc.GetRecords().Clicks();
    CTrackArray &tracks = doc.GetTrackList().Tracks();
    InputFileReader &reader = doc.GetReader();
    FilterState &filterState = doc.GetFilterState();
    DocumentViews *views = doc.GetViews();
    const FilterOptions &filters = doc.GetFilterRunner().GetFilterSettings();
    const bool anyFilter = filters.GetActiveFilters() != 0;
    // Zero stands for no treble change, either switched off or set to 0; the sign later chooses
    // between cut and lift.
    const int treble = filters.TrebleEnabled ? filters.Treble : 0;
    // Each track has two markers, and the entry for the whole side accounts for the array's first
    // and last records. With 5 tracks there are 6 entries, so 112 records leave 112 - 12 = 100.
    const int corrections = std::max(0, clicks.GetCount() - 2 * tracks.GetCount());

    std::unique_ptr<Progress> progress = views ? views->CreateProgressDialog(L"Restoring Session") : nullptr;
    // The tasks are added in the order of the work below and under the same conditions, because
    // NextTask simply moves on to the following one. Without views there is no dialog, and the
    // work runs without it.
    if (progress) {
        progress->SetConfirmCancel(1);
        progress->SetDefaultQuestion(L"Really Cancel Restore Sesssion?");
        progress->AddTask(L"Load Wave File", true);
        // The levels the track finder reads, measured again from the copy as the scan measures them.
        progress->AddTask(L"Scan for Tracks", true);
        if (corrections > 0)
            progress->AddTask(L"Restore Corrections", true);
        if (anyFilter)
            progress->AddTask(L"Restore " + filters.GetSummary() + L" Filter", true);
        if (treble != 0)
            progress->AddTask(treble < 0 ? L"Restore Treble Cut" : L"Restore Treble Lift", true);
    }

    // The working copy starts again from the originals with the session's channel gains.
    const int64_t dataStart = reader.GetDataStart();
    // Copies the originals and then measures the copy. A cancel counts as a failure even where the
    // step itself reports success.
    const auto loaded = [&] {
        if (!reader.CopyOriginalToWork(dataStart, reader.GetDataEnd() - dataStart, progress.get()) ||
            (progress && progress->IsCancelled()))
            return false;
        if (progress)
            progress->NextTask();
        return doc.GetFileScan().MeasureHeardLevels(progress.get()) && !(progress && progress->IsCancelled());
    };
    if (!loaded()) {
        // Has to be read before the reset, which destroys the dialog. The reader's error is shown
        // only when the user did not cancel.
        const bool cancelled = progress && progress->IsCancelled();
        progress.reset();
        if (!cancelled)
            c_.showReaderError();
        doc.DeleteContents();
        return false;
    }
    if (progress)
        progress->NextTask();

    // The per-block counts, the list and the cue list from the records.
    std::vector<int> &clickCounts = doc.GetRecording().clickCounts;
    std::vector<uint32_t> &cuePositions = doc.GetTrackList().CuePositions();
    // Sessions do not hold the click counts or the cue list, so both start empty and are built
    // from the records. Leaving the old contents would count everything twice.
    std::fill(clickCounts.begin(), clickCounts.end(), 0);
    cuePositions.clear();
    for (int i = 1; i <= clicks.GetCount() - 2; ++i) {
        const Click &click = clicks[i];
        if (click.width >= 0) {
            const int64_t block = click.position / doc.GetRecording().clickCountBlockSize;
            if (block >= 0 && size_t(block) < clickCounts.size())
                ++clickCounts[size_t(block)];
        }
        // The cast to 32 bits loses nothing, as positions within the recording limits stay below
        // 2^31.
        if (click.type == ClickTypeCue)
            cuePositions.push_back(static_cast<uint32_t>(click.position));
    }
    doc.FillCorrectionList();
    if (views)
        views->Notify(change::DataEndMoved{tracks.GetCount() > 0 ? tracks[0].end : doc.GetRecording().end});

    // The current record and the display word.
    Selection &selection = doc.GetSelection();
    // An index below 1 means no record was kept as current. The search then stops at the first
    // marker of width -2, and without one first stays 0, which selects nothing.
    if (storedIndex_ < 1) {
        // The start marker of track 1.
        int first = 0;
        for (int i = 1; i <= clicks.GetCount() - 2 && first == 0; ++i)
            if (clicks[i].width == -2)
                first = i;
        selection.SetCurrentRecord(first);
    } else {
        // An index beyond the records is turned into 0 by SetCurrentRecord.
        selection.SetCurrentRecord(storedIndex_);
    }
    const Click *current = selection.Current();
    const bool onCorrection = current && current->width >= 0;
    const int vertical = (displayWord_ >> 1) & 31;
    const int horizontal = displayWord_ >> 6;
    if (views) {
        if (vertical != 0)
            views->SetVerticalScale(vertical);
        // Zero means that no scale was stored. The waveform goes up to 20 and the track view up to
        // 7, so a number that is too large for the display is ignored.
        if (horizontal != 0 && horizontal <= (onCorrection ? 20 : 7)) {
            // The switch brings in the scale from the view options, so the session's own scale has
            // to be set after it.
            if (onCorrection)
                selection.SetWaveDisplay(true);
            views->SetHorizontalScale(horizontal);
        }
    }
    doc.RebuildTracksMenu();

    // Comes before the filters, which then work on corrected audio, as they did when the session
    // was made.
    if (corrections > 0)
        doc.ApplyCorrections(clicks, progress.get());
    // Profiles not yet checked are measured while the audio is still unfiltered, before the chain
    // runs.
    for (NoiseProfile &profile : filterState.GetNoiseProfiles())
        if (profile.verdict == NoiseProfile::NotChecked)
            doc.MeasureProfileRange(profile);
    // Zero means the chain ran to its end; otherwise this is the position where it stopped.
    const int64_t stop = doc.GetFilterRunner().RunFilterChain(filters, anyFilter, treble, progress.get());
    if (stop != 0) {
        // Half-filtered audio is worse than none: back to the corrected originals.
        if (progress) {
            ProgressTaskArray undo;
            undo.Add(L"Recover Waveform", false);
            if (corrections > 0)
                undo.Add(L"Recover Corrections", false);
            progress->RestartAfterCancel(nullptr, undo);
        }
        // With corrections made or filtering on record, the whole recording is recovered; the
        // large number lies beyond any position a recording may have. Otherwise it is enough to go
        // from the start to the stop: with a start of 44 and a stop at 400044, that is 400000.
        const bool whole = corrections > 0 || filterState.IsFiltered();
        c_.recoverUnfiltered(whole ? 0xFFFFFFFF : stop - doc.GetRecording().start, corrections > 0,
                             progress.get());
        // The audio holds no filter any more, so the record of applied filters is emptied to
        // match.
        filterState.Applied() = AppliedFilters();
    }
    progress.reset();

    for (ExcludeBlock &block : doc.GetCuts().BlocksForChange())
        reader.PrepareSpliceFades(block);
    // A session stored before its audio was loaded would bring back that state, but the audio is
    // loaded now.
    doc.SetProcessingState(state == StateWaveNotLoaded ? StateReadyToSave : state);
    c_.markScanned();
    // Set at the end, so a restore that was cancelled while loading does not give the document
    // this session path.
    path_ = path;
    SetTitle(path);
    if (views) {
        views->Notify(change::ViewsUpdate{});
        views->Notify(change::StatusText{change::StatusKind::Message, L"Ready"});
    }
    return true;
}

bool SessionStore::FileExists() const {
    std::error_code ec;
    return !path_.empty() && fs::is_regular_file(ToFileSystemPath(path_), ec);
}

// Without a session path, one is made from the audio's: "side.wav" is saved as "side.ses". False
// means there was no name to use or the writing failed, and the document then stays modified.
bool SessionStore::SaveToSessionPath() {
    CPellar3Doc &doc = c_.doc;
    if (doc.GetViews())
        doc.GetViews()->StopPlayback();
    if (path_.empty() && !doc.GetRecording().sourcePath.empty())
        path_ = FromFileSystemPath(ToFileSystemPath(doc.GetRecording().sourcePath).replace_extension(".ses"));
    if (path_.empty())
        return false;
    // Asked before writing, as afterwards the file would exist in any case. Only a newly made
    // session joins the recent files.
    const bool existed = FileExists();
    if (!WriteFile(path_))
        return false;
    doc.SetModifiedFlag(false);
    if (!existed && doc.GetViews())
        doc.GetViews()->AddToRecentFileList(path_);
    return true;
}

// Offers the present session path, or one made from the audio's name, and saves under what the
// user chooses. The chosen path becomes the session path before the save, because
// SaveToSessionPath writes to that.
bool SessionStore::AskPathAndSave() {
    CPellar3Doc &doc = c_.doc;
    if (doc.GetViews())
        doc.GetViews()->StopPlayback();
    std::wstring proposed = path_;
    if (proposed.empty() && !doc.GetRecording().sourcePath.empty())
        proposed =
            FromFileSystemPath(ToFileSystemPath(doc.GetRecording().sourcePath).replace_extension(".ses"));
    // Without anybody to ask, the proposed name stands.
    std::wstring chosen = proposed;
    DocumentPrompts *prompts = c_.prompts();
    if (prompts && !prompts->AskSessionPath(proposed, chosen))
        return false;
    if (chosen.empty())
        return false;
    path_ = chosen;
    return SaveToSessionPath();
}

// Fills this document with the session's sections without opening any audio. Sections read before
// a failure stay in it, so after false the records must not be used.
bool SessionStore::ReadRecords(const std::vector<uint8_t> &bytes, const std::wstring &path,
                               std::wstring &input) {
    int state = 0;
    return CheckBytes(bytes, path, input, state, &c_.doc);
}

// Describes a session without touching the open document. The scratch document is made here and
// handed to CheckBytes, so that its contents can still be read after the check.
bool SessionStore::ReadProperties(const std::wstring &path, std::wstring &text) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    std::wstring input;
    int state = 0;
    const std::unique_ptr<CPellar3Doc> scratch = c_.scratch();
    if (!CheckBytes(bytes, path, input, state, scratch.get()))
        return false;
    const int flags = scratch->GetSessionStore().flags_;
    if (!(flags & SessionFlagPassNumbers)) {
        ShowMessageBox(L"The session file could not be read", MB_OK | MB_ICONERROR);
        return false;
    }
    const int corrected = scratch->GetRecords().Clicks().CountCorrections();
    text = Format(L"Path to Wave File: %s\n\n", input);
    // The entry for the whole side is not a track: 6 entries are reported as 5 tracks.
    text += Format(L"Number of Tracks: %d\n\n", std::max(0, scratch->GetTrackList().Tracks().GetCount() - 1));
    text += Format(L"Clicks Corrected: %d\n\n", corrected);
    text += L"Applied Filters:\n";
    std::wstring lines;
    const AppliedFilters &applied = scratch->GetFilterState().Applied();
    // The flags tell whether the session had the section at all; without it these fields hold
    // nothing from the file.
    if (flags & SessionFlagAppliedFilters) {
        if (applied.rumble)
            lines += L"\tRumble\n";
        if (applied.hissPasses != 0)
            lines += L"\tHiss\n";
        if (applied.hum)
            lines += L"\tHum\n";
        if (applied.treble != 0)
            lines += L"\tTreble\n";
    }
    if ((flags & SessionFlagGraphicProfile) && !applied.graphicProfileName.empty())
        lines += Format(L"\tGraphic - %s\n", applied.graphicProfileName);
    text += lines.empty() ? std::wstring(L"\tNone\n") : lines;
    const InputFileReader &reader = scratch->GetReader();
    // A gain of 0.5 shows as -6.0 dB and 2 as +6.0 dB. Zero has no logarithm, so a fixed low
    // figure stands in for it.
    const double left = reader.leftGain > 0 ? 20 * std::log10(reader.leftGain) : -999.9;
    const double right = reader.rightGain > 0 ? 20 * std::log10(reader.rightGain) : -999.9;
    text += Format(L"\nVolume Adjustments\n\tLeft: %+4.1fdB\n\tRight: %+4.1fdB", left, right);
    return true;
}

void SessionStore::OnProperties() {
    std::wstring path;
    DocumentPrompts *prompts = c_.prompts();
    if (!prompts || !prompts->AskSessionPropertiesPath(path) || path.empty())
        return;
    std::wstring text;
    // ReadProperties has already told the user about any failure, so nothing more is shown here.
    if (ReadProperties(path, text))
        prompts->ShowStatus(text, L"Session File Properties");
}
