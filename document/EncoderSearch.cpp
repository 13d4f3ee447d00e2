/*
 * Walks a folder tree depth first, looking for encoders in the subfolders before their parent, and
 * then along the path. The calls share stopped_: once a cancel sets it, every level returns
 * without detecting in its own folder and the path search is left out.
 */
#include "document/EncoderSearch.h"

#include "document/DocumentViews.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "settings/ExternalEncoders.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

void EncoderSearch::FindCommandLineEncoders(ExternalEncoders &encoders, const std::wstring &folder,
                                            Progress *progress) {
    if (encoders.GetStore())
        encoders.Load();
    stopped_ = false;
    if (progress)
        progress->SetTitle(L"Searching for command-line encoders");
    SearchFolderForEncoders(encoders, folder, progress);
    if (!stopped_)
        encoders.DetectEncodersOnPath();
    // Runs after a cancel too, so what was found until then is kept.
    if (encoders.GetStore())
        encoders.Save(false);
}

void EncoderSearch::SearchFolderForEncoders(ExternalEncoders &encoders, const std::wstring &folder,
                                            Progress *progress) {
    // An empty path would mean the current folder: whatever happens to be there is not searched.
    if (stopped_ || folder.empty())
        return;
    if (DocumentViews *views = c_.views())
        views->Notify(change::StatusText{change::StatusKind::Message, folder});
    // Setting the position to its present value moves nothing; the call is made for its result,
    // which is true on a cancel.
    if (progress && progress->SetPosition(progress->GetPosition())) {
        stopped_ = true;
        return;
    }
    std::error_code ec;
    std::vector<fs::path> subfolders;
    const fs::path root = ToFileSystemPath(folder);
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Links are not followed: a link to a parent would never end, and one elsewhere leaves the folder.
        std::error_code kind;
        // kind is separate from ec, so an entry that can't be queried is skipped without ending
        // the loop.
        if (it->is_symlink(kind) || !it->is_directory(kind))
            continue;
        subfolders.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the search order repeatable.
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path &sub : subfolders)
        SearchFolderForEncoders(encoders, FromFileSystemPath(sub), progress);
    if (!stopped_)
        encoders.DetectEncoders(folder);
}
