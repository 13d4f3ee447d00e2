#pragma once
// "Web Import": the Discogs credentials (in password fields) and which images an import downloads,
// with a test of the typed credentials. It edits a copy; the caller takes it over on OK. A credential
// that is stored but did not open fills its field with a mark; typing into the field replaces the mark,
// clearing it forgets the credential.
#include "settings/WebImportOptions.h"

#include <wx/dialog.h>

class Discogs;

class CWebImportOptionsDlg : public wxDialog {
public:
    enum { Key = 1463, Secret = 1464, Token = 1458, Download = 1490, Test = 1408 };

    CWebImportOptionsDlg(Discogs &client, const WebImportOptions &current, wxWindow *parent = nullptr);

    const WebImportOptions &GetSettings() const { return settings_; }
    // Takes the controls into the copy.
    void TakeControls();
    // The "Test" button: the typed credentials against the service, said in a message.
    void OnTest();

private:
    // What a credential's field shows: the credential, or a mark for one that is stored but did not open.
    std::wstring FieldText(int id) const;
    // Once the user has changed a field that showed the mark, it holds only what they typed.
    void ReplaceMark(int id);

    Discogs &client_;
    WebImportOptions settings_;
};
