/*
 * Dispatches menu, key and tool bar commands through one static table of rows, where a row pairs
 * an id or a run of ids with an owner, a handler and a rule. RunCommand and UpdateCommand turn the
 * event's id into a command with CommandOf, look the row up with FindCommandRow, and ask HasOwner
 * about the target before calling the row's function pointer. Handlers and rules dereference their
 * owner's pointer untested, so that check has to come first. The owner is the only target a row
 * may count on: a Document row can run with a null frame.
 */
#include "app/CommandTable.h"

#include "app/ApplicationCommands.h"
#include "app/BatchOpenCommand.h"
#include "app/CMainFrame.h"
#include "app/FilterCommands.h"
#include "app/GuiDocument.h"
#include "app/base/CommandTables.h"
#include "app/base/ShellHelpers.h"
#include "app/dialogs/CFindDlg.h"
#include "app/dialogs/CListDlg.h"
#include "app/frame/ViewFocus.h"
#include "app/progress/DialogProgress.h"
#include "app/views/CClickView.h"
#include "settings/ViewOptions.h"

#include <algorithm>

#include <wx/event.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace {

using Targets = const CommandTargets &;
using Owner = CommandOwner;

// The rules, one per owner: the document's and the view's judge each id themselves.
CommandState DocumentRule(Targets t, int id) {
    // The command context is made afresh for each question. An id for which
    // GetDocumentCommandState returns no value comes out disabled with no check answer, so a new
    // Document row stays grey until that function answers for its id.
    return GetDocumentCommandState(t.document->MakeCommandContext(), id).value_or(CommandState{false, {}});
}

// The view answers both questions in one call. The check answer is passed on even when it is
// false, so UpdateCommand takes the tick off a checkable item that the view does not report as
// checked.
CommandState ViewRule(Targets t, int id) {
    bool checked = false;
    const bool enabled = t.view->IsCommandEnabled(id, &checked);
    return {enabled, checked};
}

// The empty check answer is not the same as false: UpdateCommand then leaves the item's mark
// alone. A row with this rule can still be grey, since UpdateCommand disables it without asking
// the rule when its owner is absent.
CommandState Always(Targets, int) {
    return {true, {}};
}

// Wraps the flag as a definite answer, so false clears the tick where Always would leave it
// untouched. The item itself stays enabled either way.
CommandState CheckedItem(bool checked) {
    return {true, checked};
}

CPellar3Doc &Doc(Targets t) {
    return t.document->GetDoc();
}

// One handler serves every view row, so the id must be passed on: it is all that tells the view
// which command was chosen.
void RunView(Targets t, int id) {
    t.view->RunCommand(id);
}

// Four commands share this handler and differ in two flags. ReScanClicks gives (false, true),
// SuperScanClicks (true, true), BlockReScan (false, false) and BlockSuperScan (true, false). Any
// further id routed here would count as BlockReScan does, with both flags false.
void RescanClicks(Targets t, int id) {
    Doc(t).GetFileScan().OnRescanClicks(id == cmd::SuperScanClicks || id == cmd::BlockSuperScan,
                                        id == cmd::ReScanClicks || id == cmd::SuperScanClicks);
}

// Shared by FileSave, which passes false, and SaveAndClose, which passes true.
void SaveTracks(Targets t, int id) {
    Doc(t).SaveTracks(id == cmd::SaveAndClose);
}

// Serves both fade commands: FadeLinear sets the flag, and FadeLogarithmic, like any other id,
// clears it. The reference reaches into the application's settings, so the new value is in place
// before TakeSettings is called on the document.
void SetFadeType(Targets t, int id) {
    TrackOptions &track = t.document->GetAppSettings().options.Track;
    track.FadeLinear = id == cmd::FadeLinear;
    track.Save(false);
    Doc(t).TakeSettings();
}

// Makes a row for a single id by using it as both ends of the range; runs of ids are written out
// in braces in the table instead. Handler and rule are plain function pointers, so the lambdas
// given here cannot capture anything and must get all they need from the targets and the id.
CommandRow Row(int id, Owner owner, void (*handler)(Targets, int), CommandState (*rule)(Targets, int)) {
    return {id, id, owner, handler, rule};
}

// The document's commands: their rules are the document's update rules.
CommandRow Document(int id, void (*handler)(Targets, int)) {
    return Row(id, Owner::Document, handler, DocumentRule);
}

// The waveform view's commands: carried out and judged by the view.
CommandRow View(int id) {
    return Row(id, Owner::View, RunView, ViewRule);
}

} // namespace

// The rows are built on the first call and the same vector is returned from then on, which is what
// lets FindCommandRow hand out pointers into it. The first row that covers an id wins, so a second
// row for the same id, or one inside an earlier run, would never be reached.
const std::vector<CommandRow> &GetCommandTable() {
    static const std::vector<CommandRow> rows = {
        // File.
        Document(cmd::FileOpen,
                 [](Targets t, int) {
                     // The focus is restored after OnFileOpen returns, with no test of how the
                     // opening went. The frame needs its own check because a Document row
                     // guarantees only the document.
                     Doc(t).GetFileOpener().OnFileOpen();
                     // The new recording takes the keys at once.
                     if (t.frame)
                         ViewFocus::Restore(*t.frame);
                 }),
        Document(cmd::MergeOpen, [](Targets t, int) { Doc(t).GetFileOpener().OnMergeOpen(); }),
        Document(cmd::BatchOpen,
                 [](Targets t, int) { RunBatchOpen(Doc(t), t.document->GetAppSettings(), t.frame); }),
        Document(cmd::FileSave, SaveTracks),
        Document(cmd::SaveAndClose, SaveTracks),
        Row(
            cmd::RestoreSession, Owner::Application,
            [](Targets t, int) { t.application->OnRestoreSession(); }, Always),
        // A session that could not be written has been said; the menu command has nothing more to do.
        Document(cmd::SaveSession, [](Targets t, int) { (void)Doc(t).OnSaveSession(); }),
        Document(cmd::SaveSessionAs, [](Targets t, int) { (void)Doc(t).OnSaveSessionAs(); }),
        Row(
            cmd::AutoSave, Owner::Application, [](Targets t, int) { t.application->OnAutoSave(); },
            [](Targets, int) { return CheckedItem(ApplicationCommands::IsAutoSaveOn()); }),
        Document(cmd::SessionProperties, [](Targets t, int) { Doc(t).OnSessionFileProperties(); }),
        Document(cmd::RecordNew, [](Targets t, int) { Doc(t).GetFileOpener().OnRecordNewWaveFile(); }),
        Document(cmd::Paths, [](Targets t, int) { t.document->OnPaths(); }),
        Row(
            cmd::Devices, Owner::Application, [](Targets t, int) { t.application->OnDevices(); }, Always),
        Document(cmd::ExternalEncoders, [](Targets t, int) { t.document->OnExternalEncoders(); }),
        Document(cmd::LoadSettings, [](Targets t, int) { t.document->OnLoadSettings(); }),
        Document(cmd::SaveSettings, [](Targets t, int) { t.document->OnSaveSettings(); }),
        Row(
            cmd::Exit, Owner::Frame, [](Targets t, int) { t.frame->Close(); }, Always),

        // View.
        Document(cmd::Overview, [](Targets t, int) { t.document->ShowLowerDisplay(0); }),
        Document(cmd::Spectrum, [](Targets t, int) { t.document->ShowLowerDisplay(1); }),
        Document(cmd::Spectrogram, [](Targets t, int) { t.document->ShowLowerDisplay(2); }),
        Document(cmd::Signature, [](Targets t, int) { t.document->OnSignature(); }),
        Row(
            cmd::Grid, Owner::Frame, [](Targets t, int) { t.frame->ToggleGrid(); },
            [](Targets t, int) { return CheckedItem(t.frame->IsGridOn()); }),
        Row(
            cmd::Scale, Owner::Frame, [](Targets t, int) { t.frame->ToggleScale(); },
            [](Targets t, int) {
                // GetViewOptions may give null; the item then shows as enabled and unticked.
                const ViewOptions *view = t.frame->GetViewOptions();
                return CheckedItem(view && view->Scale);
            }),
        Row(
            cmd::ShowTrackTimes, Owner::Frame, [](Targets t, int) { t.frame->ToggleTrackTimes(); },
            [](Targets t, int) {
                // The times are drawn on the time scale: without it there is nothing to show them on.
                const ViewOptions *view = t.frame->GetViewOptions();
                // Enabling and ticking are judged apart: with Scale off and ShowTrackTimes on, the
                // item is grey but keeps its tick, so the user's choice still shows. Null options
                // give grey and unticked.
                return CommandState{view && view->Scale, view && view->ShowTrackTimes};
            }),
        View(cmd::BackgroundClassic),
        View(cmd::BackgroundWhite),
        View(cmd::BackgroundGrey),
        Row(
            cmd::FineLineTrace, Owner::Frame, [](Targets t, int) { t.frame->ToggleFineLineTrace(); },
            [](Targets t, int) {
                // Null options again count as switched off, while the item stays enabled.
                const ViewOptions *view = t.frame->GetViewOptions();
                return CheckedItem(view && view->ThinTrace);
            }),
        View(cmd::HideNormalisation),
        Document(cmd::AutoTrackView,
                 [](Targets t, int) {
                     // A reference, not a copy: the flip below must land in the application's
                     // settings, because those are what gets saved.
                     ViewOptions &view = t.document->GetAppSettings().options.View;
                     view.AutoSwitchToTrackView = !view.AutoSwitchToTrackView;
                     view.Save(false);
                     Doc(t).TakeSettings();
                     // Comes last, after the flipped setting has been saved and TakeSettings
                     // called, so that the display is chosen with the new value in force.
                     Doc(t).SwitchDisplayForMarker();
                 }),
        View(cmd::ZoomIn),
        View(cmd::ZoomOut),
        View(cmd::ZoomToSelection),
        Row(
            cmd::ToolBar, Owner::Frame, [](Targets t, int) { t.frame->ToggleBar(t.frame->GetToolBar()); },
            [](Targets t, int) {
                // A frame without a tool bar returns null here, which reads as hidden and leaves
                // the item unticked.
                return CheckedItem(t.frame->GetToolBar() && t.frame->GetToolBar()->IsShown());
            }),
        Row(
            cmd::StatusBar, Owner::Frame, [](Targets t, int) { t.frame->ToggleBar(t.frame->GetStatusBar()); },
            [](Targets t, int) {
                // The same test as for the tool bar: no status bar counts as a hidden one.
                return CheckedItem(t.frame->GetStatusBar() && t.frame->GetStatusBar()->IsShown());
            }),
        Row(
            cmd::SplashScreen, Owner::Application, [](Targets t, int) { t.application->OnSplashScreen(); },
            [](Targets, int) { return CheckedItem(ApplicationCommands::IsSplashScreenOn()); }),
        Document(cmd::SwitchDisplay, [](Targets t, int) { t.document->OnSwitchDisplay(); }),

        // Waveform.
        Document(cmd::UndoCut, [](Targets t, int) { Doc(t).OnUndoCut(); }),
        Document(cmd::ReScanClicks, RescanClicks),
        Document(cmd::SuperScanClicks, RescanClicks),
        Document(cmd::ReScanTracks, [](Targets t, int) { t.document->OnRescanTracks(); }),
        Document(cmd::ReScanAll, [](Targets t, int) { t.document->RescanAll(); }),
        Document(cmd::AutoScanOptions, [](Targets t, int) { t.document->RunScanOptionsDialog(); }),
        Document(cmd::UndoVolume, [](Targets t, int) { Doc(t).OnUndoVolumeChanges(); }),
        Document(cmd::GotoMaxSample,
                 [](Targets t, int) {
                     // A local object, so the progress display lasts as long as this handler and
                     // is gone when the search returns.
                     DialogProgress progress(L"Finding the Largest Sample");
                     // The task is announced before the search starts, under the constant that
                     // LevelControl itself defines, so both sides use one name.
                     progress.AddTask(LevelControl::kFindPeakTask, false);
                     Doc(t).FindMaxSample(&progress);
                 }),
        Document(cmd::Amplify, [](Targets t, int) { filter_commands::OnAmplify(*t.document); }),
        Document(cmd::Normalise, [](Targets t, int) { t.document->OnNormalise(); }),
        Document(cmd::ChannelBalance, [](Targets t, int) { filter_commands::OnChannelBalance(*t.document); }),
        Document(cmd::RemoveFiltering, [](Targets t, int) { Doc(t).OnRemoveFiltering(); }),
        Document(cmd::Filters, [](Targets t, int) { filter_commands::OnFilters(*t.document); }),
        Document(cmd::EditNoiseProfile, [](Targets t, int) { t.document->OnEditNoiseProfile(); }),
        Document(cmd::Status, [](Targets t, int) { t.document->OnStatus(); }),

        // Corrections.
        View(cmd::RemoveCurrent),
        Document(cmd::Delete, [](Targets t, int) { Doc(t).GetRecords().OnDelete(); }),
        View(cmd::LeftChannel),
        View(cmd::RightChannel),
        View(cmd::AdjustInsert),
        View(cmd::ShrinkCorrection),
        View(cmd::CutAndSplice),
        View(cmd::InsertCue),
        Document(cmd::Find,
                 [](Targets t, int) {
                     // The frame is handed on untested and may be null, as the row's owner is the
                     // document. TakeSettings follows whatever the user answered in the dialog.
                     RunFindDialog(t.document->GetAppSettings().options.View, t.frame, t.frame);
                     Doc(t).TakeSettings();
                 }),
        View(cmd::FindNext),
        View(cmd::FindPrevious),
        Document(cmd::List,
                 [](Targets t, int) {
                     RunListDialog(Doc(t), t.document->GetAppSettings().options.View, t.frame);
                 }),
        View(cmd::AuditionOriginal),
        View(cmd::AuditionCorrected),
        View(cmd::AuditionNoise),
        View(cmd::CancelPlayback),

        // Tracks.
        View(cmd::NextTrackMarker),
        View(cmd::PreviousTrackMarker),
        View(cmd::SplitTrack),
        Document(cmd::MergeTracks, [](Targets t, int) { Doc(t).OnMergeTracks(); }),
        Document(cmd::CueMarkersToTracks, [](Targets t, int) { Doc(t).OnCueMarkersToTracks(); }),
        View(cmd::PlayFromStart),
        View(cmd::PlayFromCursor),
        View(cmd::AuditionBoundary),
        View(cmd::Pause),
        View(cmd::PauseKey),
        View(cmd::SkipBack),
        Document(cmd::FadeLinear, SetFadeType),
        Document(cmd::FadeLogarithmic, SetFadeType),
        Document(cmd::Gapless, [](Targets t, int) { Doc(t).GetTrackList().OnGapless(); }),
        Document(cmd::Properties, [](Targets t, int) { t.document->OnTrackProperties(); }),
        {cmd::TrackItemFirst, cmd::TrackItemLast, Owner::Document,
         [](Targets t, int id) { Doc(t).GetTrackList().OnSelectTrack(id); }, DocumentRule},

        // Block.
        Document(cmd::RemoveCorrections, [](Targets t, int) { Doc(t).GetRecords().OnRemoveCorrections(); }),
        Document(cmd::BlockReScan, RescanClicks),
        Document(cmd::BlockSuperScan, RescanClicks),
        Document(cmd::MergeTracksInBlock, [](Targets t, int) { Doc(t).OnMergeTracksInBlock(); }),
        Document(cmd::CutBlock, [](Targets t, int) { Doc(t).OnCutAndSplice(); }),
        {cmd::SpliceFirst, cmd::SpliceLast, Owner::Document,
         [](Targets t, int id) { Doc(t).GetCuts().SetCrossFadePeriod(id - cmd::SpliceFirst); }, DocumentRule},
        View(cmd::PlayBlockOriginal),
        View(cmd::PlayBlockCorrected),
        View(cmd::PlayBlockNoise),
        View(cmd::CancelBlock),

        // Help.
        Row(
            cmd::TipOfTheDay, Owner::Application, [](Targets t, int) { t.application->OnTipOfTheDay(); },
            Always),
        Row(
            cmd::HelpTopics, Owner::Frame, [](Targets t, int id) { t.frame->ShowHelp(id); }, Always),
        Row(
            cmd::ContextHelp, Owner::Frame, [](Targets t, int id) { t.frame->ShowHelp(id); }, Always),
        Row(
            cmd::Help, Owner::Frame, [](Targets t, int id) { t.frame->ShowHelp(id); }, Always),
        Row(
            cmd::OnlineSupport, Owner::Frame, [](Targets, int) { ShowWebPage(CMainFrame::kSupportPage); },
            Always),
        Row(
            cmd::About, Owner::Application, [](Targets t, int) { t.application->OnAbout(); }, Always),

        // The waveform view's keys and its play button.
        View(cmd::PlayButton),
        View(cmd::SpeedFaster),
        View(cmd::SpeedSlower),
        View(cmd::ZoomInStep),
        View(cmd::ZoomOutStep),
        View(cmd::VerticalFiner),
        View(cmd::VerticalCoarser),
    };
    return rows;
}

// Both ends of a range are inclusive. For a run such as SpliceFirst to SpliceLast all ids find the
// same row, and its handler works out the entry from the id: SpliceFirst + 2 sets cross-fade
// period 2. The pointer stays valid as long as the table, which is never changed once built.
const CommandRow *FindCommandRow(int id) {
    const std::vector<CommandRow> &rows = GetCommandTable();
    auto row = std::find_if(rows.begin(), rows.end(),
                            [id](const CommandRow &r) { return id >= r.first && id <= r.last; });
    return row == rows.end() ? nullptr : &*row;
}

// A new owner needs a case here and a pointer in CommandTargets; without the case its commands
// would fall through to false and stay disabled.
bool HasOwner(const CommandTargets &targets, CommandOwner owner) {
    switch (owner) {
    case CommandOwner::Document:
        return targets.document != nullptr;
    case CommandOwner::View:
        // A view whose document has gone carries nothing out.
        return targets.view != nullptr && targets.view->HasDocument();
    case CommandOwner::Frame:
        return targets.frame != nullptr;
    case CommandOwner::Application:
        return targets.application != nullptr;
    }
    return false;
}

void RunCommand(const CommandTargets &targets, wxCommandEvent &event) {
    // The event's id goes through CommandOf first, and the table is searched with the result, so
    // rows hold command ids and not necessarily the raw ids of the events.
    const int id = CommandOf(event.GetId());
    const CommandRow *row = FindCommandRow(id);
    // Skipping tells wxWidgets that the event was not handled here, so it goes on looking for
    // another handler. Returning without it would swallow the command.
    if (!row || !HasOwner(targets, row->owner)) {
        event.Skip();
        return;
    }
    // The id itself is passed, not row->first: shared handlers such as RescanClicks and the rows
    // for runs depend on it.
    row->handler(targets, id);
}

// Differs from RunCommand when the owner is absent: the item is disabled and the event counts as
// handled, where RunCommand would skip it. Only an id without a row is skipped here.
void UpdateCommand(const CommandTargets &targets, wxUpdateUIEvent &event) {
    const int id = CommandOf(event.GetId());
    const CommandRow *row = FindCommandRow(id);
    if (!row) {
        event.Skip();
        return;
    }
    // Commands whose windows are not there yet stay off.
    if (!HasOwner(targets, row->owner)) {
        event.Enable(false);
        return;
    }
    const CommandState state = row->rule(targets, id);
    event.Enable(state.enabled);
    // state.checked is an optional, so this asks whether the rule gave an answer, not whether the
    // answer is yes. An answer of false still gets through and clears the tick. IsCheckable keeps
    // Check away from items that cannot carry a mark.
    if (state.checked && event.IsCheckable())
        event.Check(*state.checked);
}
