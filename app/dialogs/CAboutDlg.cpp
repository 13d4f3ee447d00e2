/*
 * Loads the layout from the XRC resource "100", then sets the icon and version text before the
 * size hints are taken, so the window fits them.
 */
#include "app/dialogs/CAboutDlg.h"

#include "app/dialogs/ShellImages.h"
#include "resources/StringTable.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

CAboutDlg::CAboutDlg(wxWindow *parent) {
    wxXmlResource::Get()->LoadDialog(this, parent, "100");
    XRCCTRL(*this, "128", wxStaticBitmap)->SetBitmap(MakeProgramIcon(FromDIP(32)));
    XRCCTRL(*this, "1315", wxStaticText)->SetLabel(LoadResourceString(57344) + L"\n" + kVersion);
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}
