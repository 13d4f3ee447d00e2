#pragma once

// What the track saver's sources share: the size of the pieces samples move in, the scratch folder of
// a resampled save, and where errors and progress are reported.

#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "foundation/ProgressShare.h"
#include "foundation/Prompt.h"
#include "platform/OwnedFiles.h"
#include "platform/SystemFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace saving {

// Samples move in pieces of at most this many position units (65536 frames).
inline constexpr int64_t kChunk = 0x40000;

// Makes the folder an output goes into, with its missing parents; false, after saying so, when it
// cannot be made.
inline bool MakeOutputFolder(const std::wstring &path) {
    std::error_code ec;
    // Absolute first: a relative folder has no parent of its own to be made in.
    const std::filesystem::path absolute = std::filesystem::absolute(ToFileSystemPath(path), ec);
    const std::wstring full = ec ? path : FromFileSystemPath(absolute);
    const std::wstring folder = GetPathFolder(full);
    if (folder == full || CreateFolderPath(folder))
        return true;
    ShowMessageBox(L"Failed to create output folder.", MB_OK | MB_ICONERROR);
    return false;
}

inline void Report(Progress *progress, const std::wstring &text) {
    if (progress)
        progress->ReportError(L"%s", text);
    else
        ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

// A folder made for one save, removed with whatever is left in it. It is claimed whole as it is made,
// so that a killed save leaves nothing for good, the folder included. It lies beside the output where
// that folder is ours alone, else in the private temp folder (see CreateClaimedScratchFolder).
class ScratchFolder {
public:
    ScratchFolder(const std::wstring &parent, Progress *progress) : progress_(progress) {
        const std::string folder =
            platform::OwnedFiles::CreateClaimedScratchFolder(ToNativePath(parent), ".quorvane-resample-");
        error_ = errno;
        if (!folder.empty()) {
            path_ = FromFileSystemPath(std::filesystem::path(folder));
            claimed_.push_back(folder);
            struct stat made, beside;
            elsewhere_ = ::stat(folder.c_str(), &made) == 0 &&
                         ::stat(ToNativePath(parent).c_str(), &beside) == 0 && made.st_dev != beside.st_dev;
        }
    }
    // Only a save that went wrong or was stopped gets here with the folder: it has told what ended it.
    ~ScratchFolder() { (void)Remove(false); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool IsMade() const { return !path_.empty(); }
    // Says that no folder could be made for the output at path, and why.
    void ReportNotMade(const std::wstring &path) const {
        Report(progress_, L"Failed to create a working folder for " + path + L". " +
                              codepage::FromUtf8(platform::DescribeFolderError(error_)));
    }
    // Whether the folder lies on another drive than the output's folder: what is made in it is then
    // copied to the output, not renamed.
    bool IsElsewhere() const { return elsewhere_; }
    std::wstring Claim(const std::wstring &name) {
        const std::wstring file = JoinPath(path_, name);
        claimed_.push_back(ToNativePath(file));
        platform::OwnedFiles::Claim(claimed_.back());
        return file;
    }
    // Removes the folder with what is in it; false when something stayed (it then stays claimed, and
    // the next start looks again). That is said only when asked: a save that failed or was stopped has
    // said what ended it.
    bool Remove(bool tell) {
        if (path_.empty())
            return true;
        // The files go with the folder, and the folder goes only while it is still the one made: never
        // by its path, which someone who may write beside it could have given to a folder of the user's.
        for (size_t i = 1; i < claimed_.size(); ++i)
            platform::OwnedFiles::Release(claimed_[i]);
        const bool removed = platform::OwnedFiles::RemoveClaimedFolder(claimed_.front());
        if (!removed && tell)
            Report(progress_, L"Unable to remove the working folder " + path_ + L".");
        path_.clear();
        claimed_.clear();
        return removed;
    }

private:
    Progress *progress_;
    std::wstring path_;
    std::vector<std::string> claimed_;
    int error_ = 0;
    bool elsewhere_ = false;
};

// The progress of the next pass over a track on the save's bar: `length` positions from `at`, which
// moves past them; none without a progress.
inline std::unique_ptr<ProgressShare> NextPass(Progress *progress, int64_t &at, int64_t length) {
    const int64_t from = at;
    at += length;
    return progress ? std::make_unique<ProgressShare>(*progress, from, at) : nullptr;
}

// A pass that stopped because the user asked it to.
inline bool Stopped(const std::unique_ptr<ProgressShare> &pass) {
    return pass && pass->IsCancelled();
}

} // namespace saving
