#pragma once
// "Web Search": finds the release that matches the recording, by criteria or by a pasted release id or
// page address; OK stores the chosen release as the recording's album.
#include "app/dialogs/CBaseDialog.h"
#include "lookup/WebSearchProvider.h"

#include <map>
#include <vector>

class CSortableListCtrl;
class Discogs;
class WebImportOptions;
class wxStaticText;
class wxWindow;

class CDiscogsSearchDlg : public CBaseDialog {
public:
    enum {
        Artist = 1479,
        CatNo = 1465,
        Album = 1477,
        FormatList = 1409,
        Year = 1480,
        Country = 1391,
        Barcode = 1462,
        IdText = 1457,
        Settings = 1474,
        Search = 1406,
        Results = 1405,
        View = 7,
    };

    // settings: the application's WebImport group, which "Settings..." edits and saves.
    CDiscogsSearchDlg(Discogs &client, WebImportOptions &settings, wxWindow *parent = nullptr);

    // The buttons.
    void OnSearch();
    void OnOk();
    void OnView();
    void OnSettings();

    const std::vector<WebSearchResult> &GetResults() const { return results_; }
    CSortableListCtrl *GetList() const { return list_; }
    // The line that says why the criteria or Search are grey, empty when nothing is.
    wxString GetNote() const;

private:
    void TakeCriteria();
    void ApplyCredentialsRule();
    void UpdateButtons();

    Discogs &client_;
    WebImportOptions &settings_;
    WebSearchCriteria criteria_;
    std::vector<WebSearchResult> results_;
    // Each criterion's label by the id of its control, greyed with it.
    std::map<int, wxWindow *> labels_;
    wxStaticText *note_ = nullptr;
    CSortableListCtrl *list_ = nullptr;
};
