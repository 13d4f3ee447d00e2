#include "app/frame/DocumentCommandState.h"

#include "app/frame/CommandTables.h"
#include "document/CPellar3Doc.h"
#include "settings/ViewOptions.h"

namespace {

CommandState Enabled(bool enabled) {
    return {enabled, std::nullopt};
}

CommandState Checked(bool enabled, bool checked) {
    return {enabled, checked};
}

} // namespace

std::optional<CommandState> GetDocumentCommandState(const CommandContext &c, int id) {
    const CPellar3Doc &doc = *c.doc;
    const int state = doc.GetProcessingState();
    const bool idle = !c.hasClickView || (!c.playing && !c.adjusting);
    // A block starting at position 0 is no block here.
    const bool block = doc.GetBlockStart() != 0;
    const bool filters = doc.AreFiltersApplied();
    const bool levels = state >= 2 && (!c.hasClickView || (idle && !c.showingBlock));
    const Click *current = doc.GetCurrentClick();
    CPellar3Doc &mutableDoc = const_cast<CPellar3Doc &>(doc);
    const int trackEntries = mutableDoc.GetTracks().GetCount();

    switch (id) {
    case cmd::ReScanAll:
        return Enabled(state > 0 &&
                       (!c.hasClickView || (doc.GetSourceKind() == CPellar3Doc::SourceWave && idle)));
    case cmd::ReScanClicks:
    case cmd::SuperScanClicks:
        return Enabled(state > 0 && (!c.hasClickView || (!filters && idle)));
    case cmd::ReScanTracks:
    case cmd::Find:
        return Enabled(state > 0 && (!c.hasClickView || idle));
    case cmd::RemoveCorrections:
    case cmd::BlockReScan:
    case cmd::BlockSuperScan:
        return Enabled(block && !filters);
    case cmd::CutBlock:
    case cmd::MergeTracksInBlock:
        return Enabled(block);
    case cmd::FadeLinear:
        return Checked(true, doc.GetFadeLinear());
    case cmd::FadeLogarithmic:
        return Checked(true, !doc.GetFadeLinear());
    case cmd::RecordNew:
        return Enabled(true);
    case cmd::FileSave:
    case cmd::SaveSessionAs:
    case cmd::SaveSession:
    case cmd::SaveAndClose:
        return Enabled(idle);
    case cmd::RemoveFiltering:
        return Enabled(filters);
    case cmd::EditNoiseProfile:
        return Enabled(state >= 3 && (!c.hasClickView || (idle && !c.showingBlock)));
    case cmd::Normalise:
    case cmd::GotoMaxSample:
    case cmd::Amplify:
    case cmd::Filters:
        return Enabled(levels);
    case cmd::ChannelBalance:
        return Enabled(levels && doc.GetSourceChannels() == 2);
    case cmd::UndoVolume:
        return Enabled(levels && (doc.GetReader().leftGain != 1.0f || doc.GetReader().rightGain != 1.0f));
    case cmd::UndoCut:
        return Enabled(state >= 2 && current && current->type == ClickTypeExcludeBlock);
    case cmd::CueMarkersToTracks:
        return Enabled(!mutableDoc.GetCuePositions().empty());
    case cmd::MergeTracks:
        if (block)
            return Enabled(true);
        return Enabled(current && current->IsTrackMarker() && current->width <= -3 &&
                       current->width >= -(2 * trackEntries - 2) && !c.adjusting);
    case cmd::Properties:
        return Enabled(trackEntries >= 2 && !c.adjusting);
    case cmd::Gapless:
        return Checked(state > 1, doc.IsGapless());
    case cmd::AutoTrackView:
        return Checked(true, doc.GetAutoSwitchToTrackView());
    case cmd::Overview:
        return Checked(true, doc.GetLowerViewMode() == 0 && !doc.IsSpectrogram());
    case cmd::Spectrum:
        return Checked(true, doc.GetLowerViewMode() == 1);
    case cmd::Spectrogram:
        return Checked(true, doc.IsSpectrogram());
    case cmd::Signature: {
        bool anyCorrection = false;
        const ClickArray &clicks = mutableDoc.GetClicks();
        for (int i = 1; i + 1 < clicks.GetCount() && !anyCorrection; ++i)
            anyCorrection = clicks[i].IsCorrection() && !clicks[i].IsHidden();
        return Checked(anyCorrection && doc.GetLowerViewMode() == 0, c.view && c.view->Signature);
    }
    // Commands the document carries whatever its state.
    case cmd::FileOpen:
    case cmd::MergeOpen:
    case cmd::BatchOpen:
    case cmd::Paths:
    case cmd::ExternalEncoders:
    case cmd::LoadSettings:
    case cmd::SaveSettings:
    case cmd::AutoScanOptions:
    case cmd::Delete:
    case cmd::List:
    case cmd::Status:
    case cmd::SwitchDisplay:
    case cmd::SessionProperties:
        return Enabled(true);
    default:
        break;
    }
    if (id >= cmd::SpliceFirst && id <= cmd::SpliceLast)
        return Checked(true, id - cmd::SpliceFirst == doc.GetCrossFadePeriod());
    if (id >= cmd::TrackItemFirst && id <= cmd::TrackItemLast)
        return Checked(true, id - cmd::TrackItemFirst == doc.GetCurrentTrack());
    return std::nullopt;
}
