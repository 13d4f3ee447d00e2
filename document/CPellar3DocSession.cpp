// Session files: the whole edit state of a recording written to and read back from the archive form,
// the session commands and auto-save with its backup.
#include "document/CPellar3Doc.h"

#include "audio/ExcludeBlockSamples.h"
#include "document/DocumentViews.h"
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Prompt.h"
#include "records/SessionFlags.h"
#include "settings/FilterOptions.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The table has this fixed size in the session file and no length before it. Another value would
// put the reading of existing files out of step from there on.
constexpr size_t kGraphicTableBytes = 1024;

// Writes the bytes beside the path and renames them into place once they are all on disk.
bool WriteFileAtomically(const std::wstring &path, const std::vector<uint8_t> &bytes) {
    // The temporary file lies in the target's own folder, so the rename does not have to cross
    // file systems.
    const fs::path temporary = fs::path(path).concat(L".tmp~");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // Flushed before the test, so that an error in bytes still buffered is noticed. The
        // enclosing block then closes the stream before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace

// Serves both writing and reading, which keeps the two in the same order. The sections carry no
// names: only their order and the header flags tell what comes next, so a new section needs a flag
// of its own or older files would be misread. The header must be written or read before this call,
// as it supplies the flags.
void CPellar3Doc::SerializeSessionSections(ArchiveHelper &ar) {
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
        // The list is built aside and moved in when complete, so an exception partway leaves
        // blockLevels_ as it was.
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
            // Bit 0 is the gapless setting, the next five bits are carried over from the last word
            // read, and the horizontal scale starts at bit 6. Gapless with 3 in the middle bits
            // and scale 5 gives 1 + 2 * (3 + 160) = 327, and 327 >> 6 is 5 again. Without a view,
            // the scale of the last word is kept.
            const int horizontal = views_ ? views_->GetHorizontalScale() : displayWord_ >> 6;
            ar.WriteInt(int32_t((gapless_ ? 1 : 0) + 2 * (((displayWord_ >> 1) & 31) + 32 * horizontal)));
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
            // The file holds left and right, memory holds their sum and difference. Left 3 and
            // right 5 are kept as 8 and 2, and (8 - 2) / 2 gives back 3.
            ar.WriteDouble((levelSum_ - levelDifference_) / 2.0);
            ar.WriteDouble((levelSum_ + levelDifference_) / 2.0);
        } else {
            double left = 0, right = 0;
            ar.ReadDouble(left).ReadDouble(right);
            levelSum_ = left + right;
            levelDifference_ = right - left;
        }
        DropSpliceCache();
        SerializeWithSamples(excludeBlocks_, ar, reader_.GetFormat());
    }
    // 9. Graphic profile and current record.
    if (flags & SessionFlagGraphicProfile) {
        // Sized before either direction, because both the write and the read use the full length
        // from data(), even if the table was empty.
        graphicTable_.resize(kGraphicTableBytes);
        int32_t index = currentIndex_;
        if (storing) {
            ar.WriteString(appliedFilters_.graphicProfileName);
            ar.Write(graphicTable_.data(), kGraphicTableBytes);
            ar.WriteInt(index);
        } else {
            ar.ReadString(appliedFilters_.graphicProfileName);
            if (ar.Read(graphicTable_.data(), kGraphicTableBytes) != kGraphicTableBytes)
                throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
            ar.ReadInt(index);
            // Only remembered here. OpenSessionFile selects the record later, when entries outside
            // the recording have been dropped.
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
            if (linear != fadeLinear_)
                ShowMessageBox(L"Warning. Track Boundary Fade Type will be modified to match session file",
                               MB_OK | MB_ICONINFORMATION);
            fadeLinear_ = linear;
        }
    }
    // 11. Second profile and filter settings.
    if (flags & SessionFlagAlbumRecord)
        SerializeProfiles(ar);
}

// Builds the whole session in memory, so an exception here has not touched a file on disk. The
// archive is flushed before its buffer is taken, so that no pending bytes are left out.
std::vector<uint8_t> CPellar3Doc::WriteSessionBytes(int flags) {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(sourcePath_, flags, processingState_);
    SerializeSessionSections(ar);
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
    if (!WriteFileAtomically(path, bytes)) {
        ShowMessageBox(L"The session file " + path + L" could not be written.", MB_OK | MB_ICONERROR);
        return false;
    }
    // The path and title change only after the file is in place, so a failed write leaves both as
    // they were.
    sessionPath_ = path;
    std::wstring title = title_;
    if (!title.empty() && title.back() == L')') {
        const size_t open = title.find(L'(');
        // Removes the name added by an earlier save, so names do not pile up. In "Side A  (a.ses)"
        // the bracket is at 8 and the first 6 characters, "Side A", remain.
        title = title.substr(0, open == std::wstring::npos || open < 2 ? 0 : open - 2);
    }
    title_ = title + L"  (" + fs::path(path).filename().wstring() + L")";
    return true;
}

bool CPellar3Doc::SaveSession() {
    // A recording without a session yet gets one beside it under the same name: "side.wav" leads
    // to "side.ses".
    if (sessionPath_.empty() && !sourcePath_.empty())
        sessionPath_ = fs::path(sourcePath_).replace_extension(L".ses").wstring();
    if (sessionPath_.empty() || !WriteSessionFile(sessionPath_))
        return false;
    modified_ = false;
    return true;
}

// Returns 1 when the session was written or nothing had changed, and 0 during playback, without a
// session path or after an error. It asks for no path, so a session must have been saved or opened
// once before.
int CPellar3Doc::AutoSave() {
    if (views_ && views_->IsPlaying())
        return 0;
    if (!modified_)
        return 1;
    if (sessionPath_.empty())
        return 0;
    // The last four characters are taken as the extension, so "side.ses" is backed up as
    // "side.bak".
    const std::wstring backup =
        sessionPath_.substr(0, sessionPath_.size() >= 4 ? sessionPath_.size() - 4 : 0) + L".bak";
    std::error_code ec;
    if (views_)
        views_->SetStatusPaneText(1, L"Auto-Saving");
    // The previous session becomes the backup only once the new one is complete.
    std::vector<uint8_t> bytes;
    try {
        bytes = WriteSessionBytes();
    } catch (const Exception &) {
        return 0;
    }
    const std::wstring fresh = sessionPath_ + L".new~";
    if (!WriteFileAtomically(fresh, bytes))
        return 0;
    // The new session is already complete on disk under its own name, so moving the old one aside
    // does not leave the work without a copy. With no old session, there is nothing to back up.
    if (fs::exists(sessionPath_, ec)) {
        fs::rename(sessionPath_, backup, ec);
        if (ec) {
            fs::remove(fresh, ec);
            ShowMessageBox(L"AutoSave Create Backup Error", MB_OK | MB_ICONERROR);
            return 0;
        }
    }
    fs::rename(fresh, sessionPath_, ec);
    if (ec) {
        fs::remove(fresh, ec);
        return 0;
    }
    // Stays set, so an auto-save does not count as the user's own save and the next call writes
    // again.
    modified_ = true;
    return 1;
}

// Looks in three places and changes path to the one found. For "music/side.ses" that names
// "old/rec.wav" it tries "music/rec.wav", then "music/side.wav", then "old/rec.wav". Files beside
// the session come first, so a session moved together with its audio finds that copy.
bool CPellar3Doc::LocateWaveFile(std::wstring &path, const std::wstring &sessionPath) {
    const fs::path stored(path);
    const fs::path session(sessionPath);
    std::error_code ec;
    const fs::path beside = session.parent_path() / stored.filename();
    if (fs::is_regular_file(beside, ec)) {
        path = beside.wstring();
        return true;
    }
    fs::path renamed = session;
    renamed.replace_extension(stored.extension());
    if (stored.has_extension() && fs::is_regular_file(renamed, ec)) {
        path = renamed.wstring();
        return true;
    }
    return fs::is_regular_file(stored, ec);
}

// Reads the file once and parses the bytes twice, first as a trial and then into this document.
// The open recording stays in place until the trial has succeeded and the audio has been found.
// From DeleteContents on it is gone, even if opening the new audio then fails.
bool CPellar3Doc::OpenSessionFile(const std::wstring &path) {
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(fs::path(path), std::ios::binary);
        if (!in) {
            ShowMessageBox(L"The file " + path + L" could not be opened.", MB_OK | MB_ICONERROR);
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A first read into a scratch document finds a damaged file before anything here changes.
    std::wstring input;
    int state = 0;
    try {
        Archive archive(bytes, path);
        ArchiveHelper ar(archive);
        input = ar.ReadHeader();
        // WriteSessionBytes put processingState_ into the header. The value is set back near the
        // end, after the corrections have been applied.
        state = ar.GetTypeTag();
        // A flag bit above the known ones makes the number larger than SessionFlagsCurrent, which
        // marks a file with sections this reader cannot follow.
        if (ar.GetFlags() > SessionFlagsCurrent)
            throw MoreRecentVersionException();
        CPellar3Doc scratch(settings_);
        FilterOptions filters = GetFilterSettings();
        scratch.SerializeSessionSections(ar);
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
    if (!LocateWaveFile(input, path))
        return false;
    DeleteContents();
    // The audio is opened before the second read, because the cut blocks are read with its format
    // and the limits below come from its length.
    if (!OpenAudioFile(input)) {
        ShowMessageBox(L"The file " + input + L" could not be opened.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (views_)
        views_->SetStatusPaneText(0, L"Restoring Session " + fs::path(path).filename().wstring());
    Archive archive(bytes, path);
    ArchiveHelper ar(archive);
    ar.ReadHeader();
    SerializeSessionSections(ar);

    // Whatever lies outside the opened recording cannot be applied to it.
    const int64_t end = GetDataEndPosition();
    int dropped = 0;
    // Runs backwards so that a removal does not shift entries still to be checked. The first and
    // last entries are left out, as in the edit methods.
    for (int i = clicks_.GetCount() - 2; i >= 1; --i) {
        const Click &c = clicks_[i];
        if (c.position < start_ || c.position >= end) {
            clicks_.RemoveAt(i);
            ++dropped;
        }
    }
    for (int i = excludeBlocks_.GetCount() - 1; i >= 0; --i) {
        const ExcludeBlock &b = excludeBlocks_[size_t(i)];
        // A cut also needs its splice on both sides. A block starting 1000 units into the
        // recording with a splice of 1200 would reach 200 before the beginning and is dropped.
        if (b.start - b.splice < start_ || b.end + b.splice > end) {
            excludeBlocks_.RemoveWithSamples(i);
            ++dropped;
        }
    }
    excludeBlocks_.RecomputeTotals();
    DropSpliceCache();
    for (int i = tracks_.GetCount() - 1; i >= 1; --i)
        if (tracks_[i].start < start_ || tracks_[i].end > end || tracks_[i].end < tracks_[i].start) {
            tracks_.RemoveAt(i);
            ++dropped;
        }
    if (dropped > 0)
        ShowMessageBox(
            Format(L"%d records of the session lie outside the recording and were dropped.", dropped),
            MB_OK | MB_ICONWARNING);
    // One entry per level block plus one, so a length of ten blocks gives 11. Lists of another
    // length in the file are cut or filled with default values, and both end up the same size.
    blockLevels_.resize(size_t((end - start_) / LevelBlockSize + 1));
    quick_.resize(blockLevels_.size());

    // The records are applied only after those outside the recording are gone. The joins are then
    // prepared at once, not left to the first walk that needs them.
    ApplyCorrections(clicks_, nullptr);
    for (ExcludeBlock &block : excludeBlocks_)
        reader_.PrepareSpliceFades(block);
    SetCurrentRecord(storedIndex_ < 1 ? 0 : storedIndex_);
    processingState_ = state;
    scanned_ = true;
    // Cleared after all restoring steps, so a session just opened counts as unchanged.
    modified_ = false;
    sessionPath_ = path;
    RebuildTracksMenu();
    if (views_) {
        views_->UpdateAllViews();
        views_->SetStatusPaneText(0, L"Ready");
    }
    return true;
}
