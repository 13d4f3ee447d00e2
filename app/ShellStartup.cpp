/*
 * Brings up the main window with its single document, and opens the file named at start-up.
 * CreateMainWindow ties the document to its template, manager, view and frame, adds the three
 * child frames and clears the document before it hands the frame back. OpenStartFile then works on
 * such a document and lets ClassifyStartFile choose how the path is opened.
 */
#include "app/ShellStartup.h"

#include "app/ApplicationSettings.h"
#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/GuiView.h"
#include "app/base/ShellHelpers.h"
#include "app/dialogs/FileChooserCompletion.h"
#include "app/frame/CChildFrame.h"
#include "app/views/CClickView.h"
#include "lookup/WebSearchProvider.h"

#include <cwctype>

StartFileKind ClassifyStartFile(const std::wstring &path) {
    // The subtraction below is unsigned: for a three-character name it would wrap round and substr
    // would throw.
    if (path.size() < 4)
        return StartFileKind::None;
    std::wstring tail = path.substr(path.size() - 4);
    for (wchar_t &c : tail)
        if (c < 128)
            c = static_cast<wchar_t>(std::towlower(c));
    if (tail == L".ses" || tail == L".bak")
        return StartFileKind::Session;
    // ".flac" has five characters, so its dot falls outside the tail: "Side.FLAC" is compared as
    // "flac".
    if (tail == L".wav" || tail == L".ape" || tail == L"flac")
        return StartFileKind::Audio;
    return StartFileKind::None;
}

CMainFrame *CreateMainWindow(wxDocManager &manager, ApplicationSettings &settings) {
    // The web clients' "view in browser" pages open through the desktop.
    SetWebPageOpener(&ShellOpen);
    FileChooserCompletion::Install();
    auto *frame = new CMainFrame(&manager, L"Quorvane");
    auto *document = new GuiDocument(settings);
    // The template only ties the document to the manager: the one document is made here, never by it.
    auto *docTemplate =
        new wxDocTemplate(&manager, L"Recording", L"*.wav;*.flac;*.ape;*.ses", L"", L"wav",
                          L"Quorvane Document", L"Quorvane View", nullptr, nullptr, wxTEMPLATE_INVISIBLE);
    // A wxDocument finds its manager through its template, so this must come before
    // view->Activate, which does nothing when the document has no manager.
    document->SetDocumentTemplate(docTemplate);
    manager.AddDocument(document);
    document->SetTitle(L"");
    auto *view = new GuiView;
    view->SetDocument(document);
    view->SetFrame(frame);
    view->Activate(true);

    CChildFrame *lower = frame->MakeViewFrame(129, L"Lower View");
    CChildFrame *list = frame->MakeViewFrame(103, L"Correction List");
    CChildFrame *wave = frame->MakeViewFrame(107, L"Waveform View");
    frame->ArrangeViews(lower, list, wave);
    auto *clickView = new CClickView(wave, document->GetDoc(), settings.options.View, frame);
    wave->SetView(clickView);
    clickView->SetVerticalScrollBar(wave->GetVerticalScrollBar());
    clickView->BindControlBar();
    document->GetDoc().DeleteContents();
    return frame;
}

bool OpenStartFile(GuiDocument &document, const std::wstring &path) {
    switch (ClassifyStartFile(path)) {
    case StartFileKind::Session:
        return document.OpenPath(path);
    case StartFileKind::Audio:
        // A recording goes straight to the inner document, not through OpenPath as a session does.
        return document.GetDoc().OpenFileAndScan(path);
    default:
        return false;
    }
}
