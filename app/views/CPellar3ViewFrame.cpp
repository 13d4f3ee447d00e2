// What the lower view does for the main frame around it: the idle message when the pointer comes
// over it, and the spectrogram again after a change of the horizontal scale.
#include "app/views/CPellar3View.h"
#include "app/views/IdleMessage.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"

#include <wx/frame.h>

void CPellar3View::OnSetCursor(wxSetCursorEvent &event) {
    // The cursor shape stays the toolkit's.
    event.Skip();
    ShowIdleMessage(host_ ? host_->GetHostWindow()->GetStatusBar() : nullptr);
    if (doc_ && !GetClientRect().Contains(event.GetX(), event.GetY()))
        doc_->Flags().hoverPosition = 0;
}

void CPellar3View::RestoreSpectrogram() {
    if (!doc_ || !doc_->Flags().spectrogram)
        return;
    doc_->SetSpectrogram(true);
    SetDisplay(kSpectrogram);
}
