// The search for command-line encoders: the encoder folder and its subfolders, then every folder of
// $PATH, adding the known encoder programs found there to the user's list; and the document's calls
// of the track saver that write, encode and resample.
#include "document/CPellar3Doc.h"

#include "audio/codecs/AudioEncoder.h"
#include "document/DocumentViews.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "settings/ExternalEncoders.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

void CPellar3Doc::FindCommandLineEncoders(ExternalEncoders &encoders, const std::wstring &folder,
                                          Progress *progress) {
    if (encoders.GetStore())
        encoders.Load();
    encoderSearchStopped_ = false;
    if (progress)
        progress->SetTitle(L"Searching for command-line encoders");
    SearchFolderForEncoders(encoders, folder, progress);
    if (!encoderSearchStopped_)
        encoders.DetectEncodersOnPath();
    if (encoders.GetStore())
        encoders.Save(false);
}

void CPellar3Doc::SearchFolderForEncoders(ExternalEncoders &encoders, const std::wstring &folder,
                                          Progress *progress) {
    // An empty path would mean the current folder: whatever happens to be there is not searched.
    if (encoderSearchStopped_ || folder.empty())
        return;
    if (views_)
        views_->SetStatusPaneText(0, folder);
    if (progress && progress->SetPosition(progress->GetPosition())) {
        encoderSearchStopped_ = true;
        return;
    }
    std::error_code ec;
    std::vector<fs::path> subfolders;
    const fs::path root = ToFileSystemPath(folder);
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Links are not followed: a link to a parent would never end, and one elsewhere leaves the folder.
        std::error_code kind;
        if (it->is_symlink(kind) || !it->is_directory(kind))
            continue;
        subfolders.push_back(it->path());
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path &sub : subfolders)
        SearchFolderForEncoders(encoders, FromFileSystemPath(sub), progress);
    if (!encoderSearchStopped_)
        encoders.DetectEncoders(folder);
}

int CPellar3Doc::WriteTrack(int track, int number, const std::wstring &path, bool joinedBefore,
                            bool joinedAfter, const OutputOptions &output, Progress *progress) {
    return saver_.WriteTrack(track, number, path, joinedBefore, joinedAfter, output, progress);
}

int CPellar3Doc::EncodeTrack(int track, int number, const std::wstring &path,
                             const TrackSaver::TrackShape &shape, const OutputOptions &output,
                             Progress *progress) {
    return saver_.EncodeTrack(track, number, path, shape, output, progress);
}

int CPellar3Doc::ResampleFile(const std::wstring &path, const ResampleOptions &settings, Progress *progress) {
    return TrackSaver::ResampleFile(path, settings, progress);
}

std::unique_ptr<AudioEncoder> CPellar3Doc::CreateEncoder(int fileType, bool external, int track, int number,
                                                         int setSize, const OutputOptions &output,
                                                         std::wstring &error) {
    return saver_.CreateEncoder(fileType, external, track, number, setSize, output, error);
}
