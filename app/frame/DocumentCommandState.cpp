/*
 * Turns the state of a document into what the menus and status displays show.
 * GetDocumentCommandState first works out conditions that many commands share, then chooses a rule
 * by command id, first in a switch and then by two id ranges. GetStatusPaneTexts and
 * GetDocumentStatusText build their texts from the same document, and both get a click count by
 * taking other entries off the length of the click array.
 */
#include "app/frame/DocumentCommandState.h"

#include "app/base/DisplayClock.h"

#include "app/base/CommandTables.h"
#include "document/CPellar3Doc.h"
#include "document/ProcessingState.h"
#include "foundation/Format.h"
#include "settings/FilterOptions.h"
#include "settings/ViewOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

CommandState Enabled(bool enabled) {
    return {enabled, std::nullopt};
}

CommandState Checked(bool enabled, bool checked) {
    return {enabled, checked};
}

} // namespace

// The document pointer is dereferenced at once, so it must be set; the view options may be null.
std::optional<CommandState> GetDocumentCommandState(const CommandContext &c, int id) {
    const CPellar3Doc &doc = *c.doc;
    const int state = doc.GetProcessingState();
    // Without a waveform view the playing and adjusting flags are ignored and the document counts
    // as idle.
    const bool idle = !c.hasClickView || (!c.playing && !c.adjusting);
    // A block starting at position 0 is no block here.
    const bool block = doc.GetSelection().GetBlockStart() != 0;
    CPellar3Doc &mutableDoc = const_cast<CPellar3Doc &>(doc);
    const bool filters = mutableDoc.GetFilterState().AreFiltersApplied();
    // Shared by the commands that work on levels. With a waveform view it also needs idle and no
    // block on show; without one, the state alone decides.
    const bool levels = state >= 2 && (!c.hasClickView || (idle && !c.showingBlock));
    // May be null, so each rule below that reads the current click tests it first.
    const Click *current = doc.GetSelection().Current().get();
    // One more than the number of tracks the status texts report: 4 entries are shown as 3 tracks.
    const int trackEntries = mutableDoc.GetTrackList().Tracks().GetCount();

    switch (id) {
    case cmd::ReScanAll:
        return Enabled(state > 0 &&
                       (!c.hasClickView || (doc.GetRecording().sourceKind == Recording::SourceWave && idle)));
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
        // This and the next case read one flag in opposite senses, so exactly one of the two fades
        // is checked.
        return Checked(true, doc.Flags().fadeLinear);
    case cmd::FadeLogarithmic:
        return Checked(true, !doc.Flags().fadeLinear);
    case cmd::RecordNew:
        return Enabled(true);
    case cmd::FileSave:
    case cmd::SaveAndClose:
        // With no recording the save dialog would have no track to write.
        return Enabled(idle && state > 0);
    case cmd::SaveSessionAs:
    case cmd::SaveSession:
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
        return Enabled(levels && doc.GetRecording().sourceChannels == 2);
    case cmd::UndoVolume:
        // Exact comparison with 1: a change of either channel's gain is enough to offer the undo.
        return Enabled(levels && (doc.GetReader().leftGain != 1.0f || doc.GetReader().rightGain != 1.0f));
    case cmd::UndoCut:
        return Enabled(state >= 2 && current && current->type == ClickTypeExcludeBlock);
    case cmd::CueMarkersToTracks:
        return Enabled(!mutableDoc.GetTrackList().CuePositions().empty());
    case cmd::MergeTracks:
        // A block enables merging at once, even while adjusting; the marker test below applies
        // only without one.
        if (block)
            return Enabled(true);
        // The width of a track marker must lie in a range set by the number of entries. With 4
        // entries the lower limit is -(2 * 4 - 2) = -6, so -3 to -6 pass while -2 and -7 do not.
        // With 2 entries the limit is -2 and no width passes.
        return Enabled(current && current->IsTrackMarker() && current->width <= -3 &&
                       current->width >= -(2 * trackEntries - 2) && !c.adjusting);
    case cmd::Properties:
        return Enabled(trackEntries >= 2 && !c.adjusting);
    case cmd::Gapless:
        return Checked(state > 1, doc.GetTrackList().IsGapless());
    case cmd::AutoTrackView:
        return Checked(true, doc.Flags().autoSwitchToTrackView);
    case cmd::Overview:
        // The spectrogram flag overrides mode 0 here, so Overview loses its check mark while the
        // spectrogram is on.
        return Checked(true, doc.Flags().lowerViewMode == 0 && !doc.Flags().spectrogram);
    case cmd::Spectrum:
        return Checked(true, doc.Flags().lowerViewMode == 1);
    case cmd::Spectrogram:
        return Checked(true, doc.Flags().spectrogram);
    case cmd::Signature: {
        bool anyCorrection = false;
        const ClickArray &clicks = mutableDoc.GetRecords().Clicks();
        // Leaves out the first and last elements of the array and stops at the first correction
        // that is not hidden. An array of two or fewer elements gives no correction.
        for (int i = 1; i + 1 < clicks.GetCount() && !anyCorrection; ++i)
            anyCorrection = clicks[i].IsCorrection() && !clicks[i].IsHidden();
        // Without view options the command shows unchecked.
        return Checked(anyCorrection && doc.Flags().lowerViewMode == 0, c.view && c.view->Signature);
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
    // The offset within the range is the value itself: SpliceFirst + 3 is checked when the
    // cross-fade period is 3. The track items below work the same way with the current track.
    if (id >= cmd::SpliceFirst && id <= cmd::SpliceLast)
        return Checked(true, id - cmd::SpliceFirst == doc.GetCuts().GetCrossFadePeriod());
    if (id >= cmd::TrackItemFirst && id <= cmd::TrackItemLast)
        return Checked(true, id - cmd::TrackItemFirst == doc.GetTrackList().GetCurrentTrack());
    return std::nullopt;
}

std::wstring FormatSignedTime(int64_t units, int rate, bool blankSign) {
    return display_clock::Format(units, rate, blankSign);
}

StatusPaneTexts GetStatusPaneTexts(CPellar3Doc &doc, int64_t hover) {
    StatusPaneTexts texts;
    texts.state = L" " + GetProcessingStateText(doc.GetProcessingState());
    const CTrackArray &tracks = doc.GetTrackList().Tracks();
    const int trackEntries = tracks.GetCount();
    // Two elements are taken off for each track entry, then one for each block and each cue
    // position. An array of 20 with 4 entries, 2 blocks and 1 cue gives 20 - 8 - 2 - 1 = 9, or 8
    // while the temporary marker is current.
    int clicks = doc.GetRecords().Clicks().GetCount() - 2 * trackEntries -
                 doc.GetCuts().BlocksForChange().GetCount() -
                 static_cast<int>(doc.GetTrackList().CuePositions().size());
    // The temporary marker is no correction; it never takes the count below 0.
    if (clicks < 1)
        clicks = 0;
    else if (doc.IsTempMarkerCurrent())
        --clicks;
    texts.clicks = Format(L"Clicks: %d", clicks);

    const int entries = std::max(0, trackEntries - 1);
    const int current = doc.GetTrackList().GetCurrentTrack();
    // The hover value has three meanings: 0 shows the track count or current track, a negative
    // value names a track by its index, and a positive one is a position shown as a time.
    if (hover != 0) {
        // For -3 the index is 3 and that track's label is shown. A positive hover also comes here
        // when the current track is past the last entry; its negated value is below 0, so the pane
        // stays empty.
        if (hover < 1 || current >= trackEntries) {
            const int track = static_cast<int>(-hover);
            texts.tracks =
                track >= 0 && track < trackEntries ? tracks[track].GetLabel(track) : std::wstring();
        } else {
            const int64_t trackStart = display_clock::Origin(doc);
            const int rate = static_cast<int>(doc.GetReader().GetFormat().sampleRate);
            // The hover is a file position, so it is mapped to the spliced timeline before the
            // origin is subtracted.
            texts.tracks = FormatSignedTime(doc.FileToSplicedPosition(hover) - trackStart, rate, true);
        }
    } else if (current > 0 && entries > 0)
        texts.tracks = Format(L"Tr.%d of %d", current, entries);
    else
        texts.tracks = Format(L"Tracks: %d", entries);
    return texts;
}

std::wstring GetDocumentStatusText(CPellar3Doc &doc) {
    if (doc.GetProcessingState() <= 0)
        return L"File Not Loaded";
    const int trackEntries = doc.GetTrackList().Tracks().GetCount();
    std::wstring text = Format(L"Tracks Found:\t%d\n\n", std::max(0, trackEntries - 1));
    // Unlike the status pane's count, this one leaves blocks and cue positions in.
    int clicks = std::max(0, doc.GetRecords().Clicks().GetCount() - 2 * trackEntries);
    if (clicks > 0 && doc.IsTempMarkerCurrent())
        --clicks;
    text += Format(L"Clicks Corrected:%d\n\n", clicks);

    text += L"Currently Applied Filters:\n";
    const AppliedFilters &applied = doc.GetFilterState().Applied();
    const int active = doc.GetFilterState().GetActiveFilters();
    // A filter is listed when it has been applied or when its bit is set among the active ones.
    const bool rumble = applied.rumble || (active & FilterOptions::FilterRumble);
    const bool hum = applied.hum || (active & FilterOptions::FilterHum);
    const bool hiss = applied.hissPasses > 0 || (active & FilterOptions::FilterHiss);
    const bool graphic = !applied.graphicProfileName.empty() || (active & FilterOptions::FilterGraphic);
    if (rumble)
        text += L"\t\tRumble\n";
    if (hum)
        text += L"\t\tHum\n";
    if (hiss)
        text += L"\t\tHiss\n";
    if (graphic)
        text += Format(L"\t\tGraphic - %s\n", applied.graphicProfileName);
    if (!rumble && !hum && !hiss && !graphic)
        text += L"\tNone\n";

    // The setting counts steps of 2 dB: 3 prints as +6dB and -2 as -4dB.
    if (applied.treble != 0)
        text += Format(L"\nTreble Control:\t%+ddB\n", 2 * applied.treble);
    else
        text += L"\nTreble Control:\tNone\n";

    // The floor keeps the logarithm finite: a gain of 0 prints as -120.0 dB, 1 as +0.0 and 0.5 as
    // about -6.0.
    auto decibels = [](float gain) { return 20.0 * std::log10(std::max(gain, 1e-6f)); };
    // A one-channel source reports the left gain alone.
    if (doc.GetRecording().sourceChannels == 1)
        text += Format(L"\nVolume Adjustment:\t%+4.1fdB", decibels(doc.GetReader().leftGain));
    else
        text += Format(L"\nVolume Adjustments\n\t\tLeft: %+4.1fdB\n\t\tRight: %+4.1fdB",
                       decibels(doc.GetReader().leftGain), decibels(doc.GetReader().rightGain));

    const WaveFormat &format = doc.GetReader().GetFormat();
    text += Format(L"\n\nSample Rate:\t%4.1f kS/sec", format.sampleRate / 1000.0);
    text += Format(L"\nBit Depth:\t%d bits per sample", int(format.bitsPerSample));
    text += Format(L"\nSample Format:\t%s", format.GetFormatName());
    return text;
}
