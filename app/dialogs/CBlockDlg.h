#pragma once
// The "Scan Options" dialog of one scan: the re-scan and super-scan of a block or of the whole file,
// and in batch mode the de-click settings of the batch run. Edits the request's copy of the detector
// settings; the passes list gives SuperRepeat as its index.
#include "app/dialogs/CDetectorDlgBase.h"
#include "document/BlockScanRequest.h"

class wxChoice;

class CBlockDlg : public CDetectorDlgBase {
public:
    enum {
        Passes = 1207,
        PassesGroup = 1223,
        KeepUser = 1176,
        KeepCuts = 1231,
        Message = 1089,
        Advanced = 1448
    };

    explicit CBlockDlg(const BlockScanRequest &request, wxWindow *parent = nullptr);

    // The request with the dialog's choices (after OK).
    const BlockScanRequest &GetRequest() const { return request_; }
    int GetHelpContext() const { return helpContext_; }

protected:
    void GetToolTipText(int id, std::wstring &text) override;
    void RefreshTexts() override;

private:
    void OnOk();

    BlockScanRequest request_;
    wxChoice *passes_ = nullptr;
    int helpContext_ = 157;
};
