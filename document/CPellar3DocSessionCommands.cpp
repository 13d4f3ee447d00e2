// The session commands: "Save Session...", "Save Session As ...", the save prompt's session save and
// "Session File Properties...", which reads a session without touching the document.
#include "document/CPellar3Doc.h"

#include "document/DocumentPrompts.h"
#include "document/DocumentViews.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "records/SessionFlags.h"

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

// Saving funnels into OnSaveSession, which settles the path, writes the file and clears modified_
// only once the write succeeds. SaveSession goes there directly when the session file is on disk
// and otherwise through OnSaveSessionAs, which sets sessionPath_ first. The properties command
// instead loads the chosen file into a temporary document and builds its report from that one's
// fields.
bool CPellar3Doc::SessionFileExists() const {
    // With the error code passed in, a path that cannot be queried counts as no file instead of
    // throwing.
    std::error_code ec;
    return !sessionPath_.empty() && fs::is_regular_file(ToFileSystemPath(sessionPath_), ec);
}

bool CPellar3Doc::OnSaveSession() {
    if (views_)
        views_->StopPlayback();
    // The session lands beside the recording: side1.wav gives side1.ses in the same folder.
    if (sessionPath_.empty() && !sourcePath_.empty())
        sessionPath_ = FromFileSystemPath(ToFileSystemPath(sourcePath_).replace_extension(".ses"));
    if (sessionPath_.empty())
        return false;
    // Must be asked before the write, after which the file exists either way; only a newly created
    // session joins the recent files.
    const bool existed = SessionFileExists();
    if (!WriteSessionFile(sessionPath_))
        return false;
    modified_ = false;
    if (!existed && views_)
        views_->AddToRecentFileList(sessionPath_);
    return true;
}

bool CPellar3Doc::OnSaveSessionAs() {
    if (views_)
        views_->StopPlayback();
    std::wstring proposed = sessionPath_;
    if (proposed.empty() && !sourcePath_.empty())
        proposed = FromFileSystemPath(ToFileSystemPath(sourcePath_).replace_extension(".ses"));
    // Without anybody to ask, the proposed name stands.
    std::wstring chosen = proposed;
    // Declining the prompt returns before sessionPath_ is assigned, so the document keeps its
    // former session path.
    if (prompts_ && !prompts_->AskSessionPath(proposed, chosen))
        return false;
    if (chosen.empty())
        return false;
    sessionPath_ = chosen;
    return OnSaveSession();
}

bool CPellar3Doc::SaveSession() {
    return SessionFileExists() ? OnSaveSession() : OnSaveSessionAs();
}

bool CPellar3Doc::ReadSessionRecords(const std::vector<uint8_t> &bytes, const std::wstring &path,
                                     std::wstring &input) {
    int state = 0;
    return CheckSessionBytes(bytes, path, input, state, this);
}

bool CPellar3Doc::ReadSessionProperties(const std::wstring &path, std::wstring &text) {
    std::vector<uint8_t> bytes;
    if (!ReadSessionFileBytes(path, bytes))
        return false;
    std::wstring input;
    int state = 0;
    // CheckSessionBytes fills the document it is handed, so passing scratch rather than this keeps
    // the open session's clicks, tracks and filters as they are.
    CPellar3Doc scratch(settings_, ScratchRead{});
    if (!CheckSessionBytes(bytes, path, input, state, &scratch))
        return false;
    const int flags = scratch.sessionFlags_;
    if (!(flags & SessionFlagPassNumbers)) {
        ShowMessageBox(L"The session file could not be read", MB_OK | MB_ICONERROR);
        return false;
    }
    int corrected = 0;
    const ClickArray &clicks = scratch.clicks_;
    // The first and last entries are left out: with 5 entries, indexes 1 to 3 are examined, and
    // with fewer than 3 the count is 0. Negative widths and exclude blocks do not count as
    // corrections.
    for (int i = 1; i <= clicks.GetCount() - 2; ++i)
        if (clicks[i].width >= 0 && clicks[i].type != ClickTypeExcludeBlock)
            ++corrected;
    text = Format(L"Path to Wave File: %s\n\n", input);
    text += Format(L"Number of Tracks: %d\n\n", std::max(0, scratch.tracks_.GetCount() - 1));
    text += Format(L"Clicks Corrected: %d\n\n", corrected);
    text += L"Applied Filters:\n";
    // Collected apart from text so that "None" also appears when the flag is set but no filter was
    // applied.
    std::wstring lines;
    if (flags & SessionFlagAppliedFilters) {
        const AppliedFilters &applied = scratch.filterState_.Applied();
        if (applied.rumble)
            lines += L"\tRumble\n";
        if (applied.hissPasses != 0)
            lines += L"\tHiss\n";
        if (applied.hum)
            lines += L"\tHum\n";
        if (applied.treble != 0)
            lines += L"\tTreble\n";
    }
    if ((flags & SessionFlagGraphicProfile) && !scratch.filterState_.Applied().graphicProfileName.empty())
        lines += Format(L"\tGraphic - %s\n", scratch.filterState_.Applied().graphicProfileName);
    text += lines.empty() ? std::wstring(L"\tNone\n") : lines;
    // Gain is an amplitude factor: 1 prints +0.0dB and 0.5 prints -6.0dB. Zero or less has no
    // logarithm, so -999.9 stands in.
    const double left = scratch.reader_.leftGain > 0 ? 20 * std::log10(scratch.reader_.leftGain) : -999.9;
    const double right = scratch.reader_.rightGain > 0 ? 20 * std::log10(scratch.reader_.rightGain) : -999.9;
    text += Format(L"\nVolume Adjustments\n\tLeft: %+4.1fdB\n\tRight: %+4.1fdB", left, right);
    return true;
}

void CPellar3Doc::OnSessionFileProperties() {
    std::wstring path;
    if (!prompts_ || !prompts_->AskSessionPropertiesPath(path) || path.empty())
        return;
    std::wstring text;
    if (ReadSessionProperties(path, text))
        prompts_->ShowStatus(text, L"Session File Properties");
}
