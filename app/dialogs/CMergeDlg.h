#pragma once
// "Merge Files": an ordered list of audio files and the name of the merged file.
#include "app/dialogs/CBaseDialog.h"
#include "app/dialogs/MergeList.h"

#include <functional>
#include <string>
#include <vector>

class wxListBox;

class CMergeDlg : public CBaseDialog {
public:
    enum { FileList = 1335, DeleteAfter = 1336, AddFiles = 1337, RemoveFile = 1338, AsTracks = 1389 };

    explicit CMergeDlg(wxWindow *parent = nullptr);

    // Appends files as "&Add" and a drop do (a folder adds its WAVE files).
    void AddPaths(const std::vector<std::wstring> &paths, bool dropped);
    void RemoveSelected();
    // Dragging an entry to another row moves it there and keeps it selected.
    void MoveEntry(int from, int to);
    // The "Files as tracks" box as the document's scan settings have it.
    void SetAsTracks(bool on);

    // Results after OK.
    const std::vector<std::wstring> &GetPaths() const { return list_.paths; }
    const std::wstring &GetMergedPath() const { return merged_; }
    bool deleteAfter = false;
    bool asTracks = false;

    // Asks for the merged file's name starting from the proposal; false when cancelled. The default
    // is the save-file dialog; tests answer it themselves.
    std::function<bool(const std::wstring &proposed, std::wstring &chosen)> askMergedName;

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void UpdateButtons();
    void OnAdd();
    void OnMerge();

    MergeList list_;
    std::wstring merged_;
    wxListBox *files_ = nullptr;
    // The row being dragged, or -1.
    int dragRow_ = -1;
};
