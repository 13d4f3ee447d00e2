#pragma once
// The merge dialog's list without a window: the files to merge in order, what a drop adds, the
// proposed name of the merged file and the check that it is none of the inputs.
#include <string>
#include <vector>

class MergeList {
public:
    std::vector<std::wstring> paths;

    // "Merge" needs at least two files.
    bool CanMerge() const { return paths.size() > 1; }
    // Moves the entry at from to index to (dragging it in the list); false when either is outside.
    bool Move(int from, int to);
    // Removes the entry and returns the index to select next (-1 when the list is empty).
    int Remove(int index);
    // A dropped folder adds its WAVE files, subfolders first; a dropped file is added when it is of a
    // type that can be read.
    void AddDropped(const std::wstring &path);
    // The first input's path less its last four characters, followed by "Merged.wav".
    std::wstring ProposeName() const;
    // True when the merged path names one of the inputs, however it is spelled (links, "./", "..").
    bool IsInput(const std::wstring &merged) const;
};
