// Which window takes which notice. The status bar's pane of a text is decided here, from what the text
// tells.
#include "app/GuiView.h"

#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/views/CClickList.h"

#include <wx/statusbr.h>

namespace {

// Turns the document's change notices into calls on the windows. The document sends a notice as
// the hint of a view update, and OnUpdate unpacks it and picks one handler by the notice's type.
// Changes that touch several windows go back to the document's own window methods, correction rows
// go to the list, and the rest go to the main frame or its status bar. The frame and the list may
// be missing, and notices meant for them are then dropped.
template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

// The switch has no default, so a compiler can warn when a new kind is left out. The return after
// it covers a value outside the enumeration and falls back to the message pane.
int PaneOf(change::StatusKind kind) {
    switch (kind) {
    case change::StatusKind::Message:
        return CMainFrame::kMessagePane;
    case change::StatusKind::State:
        return CMainFrame::kStatePane;
    case change::StatusKind::Clicks:
        return CMainFrame::kClicksPane;
    case change::StatusKind::Tracks:
        return CMainFrame::kTracksPane;
    }
    return CMainFrame::kMessagePane;
}

} // namespace

void GuiView::OnUpdate(wxView *, wxObject *hint) {
    auto *document = dynamic_cast<GuiDocument *>(GetDocument());
    if (!document)
        return;
    // The cast gives null both for a missing hint and for a hint of another type. Either way
    // nothing is known about what changed, so every window is redrawn.
    const auto *notice = dynamic_cast<const DocumentChangeHint *>(hint);
    if (!notice) {
        document->RedrawWindows();
        return;
    }
    CMainFrame *frame = CMainFrame::Get();
    const ClickArray &clicks = document->GetDoc().GetRecords().Clicks();
    // The list is looked up (and attached) only by the kinds it shows.
    const auto withList = [document](auto &&action) {
        // The list can be null before the windows exist, and the action is then skipped.
        if (CClickList *list = document->ClickList())
            action(*list);
    };
    // The visit has no catch-all handler, so a new kind of change does not compile until it gets
    // one here, even an empty one. Overloaded has no deduction guide and relies on C++20 to deduce
    // its handler types.
    std::visit(Overloaded{
                   [&](const change::ViewsReset &) { document->ResetWindows(); },
                   [&](const change::ViewsUpdate &) { document->RedrawWindows(); },
                   [&](const change::SelectionMoved &) { document->FollowSelection(); },
                   [&](const change::CorrectionListReset &) {
                       withList([&](CClickList &list) { list.ResetContent(); });
                   },
                   [&](const change::CorrectionListUpdating &update) {
                       withList([&](CClickList &list) {
                           // One notice type both opens and closes a batch of list changes, so an
                           // "on" must be followed by an "off". The row count matters only when
                           // opening.
                           if (update.on)
                               list.BeginUpdate(update.rows);
                           else
                               list.EndUpdate();
                       });
                   },
                   [&](const change::CorrectionRecordRemoved &removed) {
                       withList([&](CClickList &list) { list.RemoveClick(removed.record); });
                   },
                   [&](const change::CorrectionOffered &offered) {
                       withList([&](CClickList &list) {
                           // Index 0 is never added to the list, and an index at or past the count
                           // is ignored. With a count of 5, indices 1 to 4 are added while 0 and 5
                           // are dropped.
                           if (offered.index >= 1 && offered.index < clicks.GetCount())
                               list.AddClick(clicks[offered.index]);
                       });
                   },
                   [&](const change::CorrectionRowUpdated &row) {
                       withList([&](CClickList &list) { list.UpdateKey(row.key, row.index); });
                   },
                   [&](const change::CorrectionRowsRemoved &rows) {
                       withList([&](CClickList &list) { list.RemoveKeys(rows.keys); });
                   },
                   [&](const change::CorrectionRowInserted &row) {
                       withList([&](CClickList &list) { list.InsertIndex(row.index); });
                   },
                   [&](const change::CorrectionListScrolled &scroll) {
                       withList([&](CClickList &list) { list.ScrollToPosition(scroll.key); });
                   },
                   [&](const change::StatusText &status) {
                       // The status bar is checked apart from the frame, since a wxFrame can exist
                       // without one.
                       if (frame && frame->GetStatusBar())
                           frame->GetStatusBar()->SetStatusText(status.text, PaneOf(status.kind));
                   },
                   [&](const change::SourceChannelsSet &source) {
                       // Only a two-channel source enables the stereo controls; with one channel
                       // they are switched off.
                       if (frame)
                           frame->EnableStereoControls(source.channels == 2);
                   },
                   [&](const change::DataEndMoved &moved) {
                       if (frame)
                           frame->SetDataEnd(moved.end);
                   },
                   [&](const change::TracksChanged &tracks) {
                       if (frame)
                           frame->SetTracksMenu(tracks.menu);
                   },
                   [&](const change::DisplayBarReset &) {
                       if (frame)
                           frame->RefreshScale(true);
                   },
                   [&](const change::WaveDisplaySelected &) {
                       // The stored wave scale is applied with the wave mode passed as true, where
                       // GuiDocument::SetHorizontalScale passes the frame's current mode.
                       if (frame)
                           frame->SetHorizontalScale(document->GetAppSettings().options.View.WaveScale, true);
                   },
                   // The waveform view follows the current record, which the document moves with the scroll.
                   [&](const change::ClickViewScrolled &) {},
               },
               notice->Change());
}
