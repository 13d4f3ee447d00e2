#pragma once
// The view that ties the document to the main window, so that wx routes the menu commands through the
// document, and the way the document's change notices reach the windows: each notice travels as the
// hint of wxDocument::UpdateAllViews and the view hands its kind to the window that shows it.
#include "document/DocumentChange.h"

#include <wx/docview.h>

// A notice from the document as an update hint; it lives as long as the UpdateAllViews call.
class DocumentChangeHint : public wxObject {
public:
    explicit DocumentChangeHint(const DocumentChange &change) : change_(change) {}
    const DocumentChange &Change() const { return change_; }

private:
    const DocumentChange &change_;
};

class GuiView : public wxView {
public:
    void OnDraw(wxDC *) override {}
    // No hint (wx's own update) redraws every window, as the notice that anything may have changed does.
    void OnUpdate(wxView *sender, wxObject *hint) override;
};
