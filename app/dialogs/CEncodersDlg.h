#pragma once
// "External Encoder Set-up": the user's list of command-line encoders, the folder searched for them
// and the history of command lines.
#include "app/dialogs/CBaseDialog.h"
#include "settings/Encoder.h"

#include <functional>
#include <string>

class CPellar3Doc;
class ExternalEncoder;
class ExternalEncoders;
class GlobalOptions;
class MostRecentlyUsedOptions;
class CNewEncoderDlg;
class Progress;
class wxListBox;
class wxListView;

class CEncodersDlg : public CBaseDialog {
public:
    enum {
        EncoderList = 1328,
        Folder = 1329,
        History = 1330,
        Browse = 1145,
        Edit = 1331,
        Add = 1332,
        Remove = 1333,
        Delete = 1334,
    };

    CEncodersDlg(GlobalOptions &global, ExternalEncoders &encoders, MostRecentlyUsedOptions &history,
                 wxWindow *parent = nullptr);

    // The document searches folders and learns of removed or edited encoders; inUse is the encoder
    // record of the interactive output settings. Both may be left null.
    CPellar3Doc *document = nullptr;
    const ExternalEncoder *inUse = nullptr;

    // The folder browser: the chosen folder, or the start folder when none was chosen.
    std::function<std::wstring(const std::wstring &title, const std::wstring &start)> browseForFolder;
    // Runs the encoder dialog (already captioned and filled); the default shows it modally.
    std::function<int(CNewEncoderDlg &)> runEncoderDialog;

    void OnBrowse();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnDelete();

protected:
    void GetToolTipText(int id, std::wstring &text) override;

private:
    void FillEncoders();
    void UpdateButtons();
    void OnOk();
    void OnCancel();
    int RunEncoderDialog(CNewEncoderDlg &dialog);
    void MarkListChanged();

    GlobalOptions &global_;
    ExternalEncoders &encoders_;
    MostRecentlyUsedOptions &history_;
    wxListView *list_ = nullptr;
    wxListBox *historyBox_ = nullptr;
};
