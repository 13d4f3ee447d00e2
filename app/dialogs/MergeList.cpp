/*
 * Keeps the merge order in one public vector of paths, which every method reads or edits directly.
 * Drops append to its end, folders being walked recursively and sorted so that the order does not
 * depend on the file system. Indexes from the caller are checked before use, and a bad one leaves
 * the list as it was.
 */
#include "app/dialogs/MergeList.h"

#include "audio/codecs/AudioFileType.h"
#include "foundation/PathHelpers.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool HasWaveExtension(const fs::path &path) {
    std::wstring ext = FromFileSystemPath(path.extension());
    // Only ASCII letters are lowered, so ".WAV" matches whatever the locale.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](wchar_t c) { return c < 128 ? std::towlower(c) : c; });
    return ext == L".wav";
}

void AddFolder(const fs::path &folder, std::vector<std::wstring> &paths) {
    std::error_code error;
    std::vector<fs::path> folders, files;
    // Errors go to the error code instead of being thrown; one ends the walk of this folder, and
    // the entries found so far are still added.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error))
            folders.push_back(it->path());
        else if (it->is_regular_file(error) && HasWaveExtension(it->path()))
            files.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    // A folder with b.wav, a.wav and x/c.wav gives x/c.wav, a.wav, b.wav.
    for (const fs::path &sub : folders)
        AddFolder(sub, paths);
    for (const fs::path &file : files)
        paths.push_back(FromFileSystemPath(file));
}

} // namespace

int MergeList::Remove(int index) {
    if (index < 0 || index >= static_cast<int>(paths.size()))
        return -1;
    paths.erase(paths.begin() + index);
    if (paths.empty())
        return -1;
    // The entry that moved into the gap is selected, or the new last one: removing index 2 of
    // three gives 1.
    return std::min(index, static_cast<int>(paths.size()) - 1);
}

void MergeList::AddDropped(const std::wstring &path) {
    std::error_code error;
    if (fs::is_directory(ToFileSystemPath(path), error)) {
        AddFolder(ToFileSystemPath(path), paths);
        return;
    }
    if (CanDecodeFileType(static_cast<int>(GetFileTypeFromPath(path))))
        paths.push_back(path);
}

std::wstring MergeList::ProposeName() const {
    if (paths.empty())
        return {};
    const std::wstring &first = paths.front();
    // "side1.wav" gives "side1Merged.wav"; a path shorter than four characters gives just
    // "Merged.wav".
    return first.substr(0, first.size() >= 4 ? first.size() - 4 : 0) + L"Merged.wav";
}

bool MergeList::IsInput(const std::wstring &merged) const {
    const fs::path target = ToFileSystemPath(merged);
    for (const std::wstring &input : paths) {
        std::error_code error;
        // Compares the files themselves, which sees through links but needs them to exist.
        if (fs::equivalent(target, ToFileSystemPath(input), error))
            return true;
        // The merged file does not exist yet, or an input has gone: compare the spelled-out forms.
        if (fs::weakly_canonical(target, error) == fs::weakly_canonical(ToFileSystemPath(input), error) &&
            !error)
            return true;
    }
    return false;
}

bool MergeList::Move(int from, int to) {
    const int n = static_cast<int>(paths.size());
    if (from < 0 || from >= n || to < 0 || to >= n)
        return false;
    std::wstring entry = std::move(paths[size_t(from)]);
    paths.erase(paths.begin() + from);
    // The target index counts in the list after the removal: moving 0 to 2 in A, B, C gives B, C,
    // A. It is at most the shortened size, so the insert stays in bounds.
    paths.insert(paths.begin() + to, std::move(entry));
    return true;
}
