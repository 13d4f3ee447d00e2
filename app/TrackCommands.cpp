// The Tracks menu's dialog commands: "Properties..." and "Re-Scan Tracks...".
#include "app/GuiDocument.h"

#include "app/CMainFrame.h"
#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/CTrackDlg.h"
#include "app/dialogs/CTrackPropertiesDlg.h"
#include "audio/metadata/Metadata.h"
#include "foundation/StringHelpers.h"

namespace {

// The default artist of the properties dialog, kept from one call to the next.
std::wstring &DefaultArtist() {
    static std::wstring artist;
    return artist;
}

} // namespace

void GuiDocument::OnTrackProperties(int track, wxWindow *parent) {
    CPellar3Doc &doc = core_;
    if (doc.GetRecording().sourcePath.empty() || doc.GetTrackList().Tracks().GetCount() < 2)
        return;
    doc.UpdateTrackTexts();
    const Click *current = doc.GetSelection().Current().get();
    int row = current ? doc.GetTrackAt(current->position) - 1 : 0;
    if (track >= 1 && track < doc.GetTrackList().Tracks().GetCount())
        row = track - 1;
    CTrackPropertiesDlg::Source source;
    source.tracks = &doc.GetTrackList().Tracks();
    source.album = &doc.GetReader().GetMetadata();
    source.sampleRate = static_cast<int>(doc.GetReader().GetFormat().sampleRate);
    source.channels = doc.GetRecording().sourceChannels;
    source.path = doc.GetRecording().sourcePath;
    source.lookup = &GetAlbumLookup();
    source.rebuildMarkers = [&doc] { doc.RebuildTrackMarkers(); };
    CTrackPropertiesDlg dialog(settings_.options.Track, std::move(source), row, DefaultArtist(),
                               parent ? parent : CMainFrame::Get());
    if (dialog.ShowModal() != wxID_OK) {
        // Album or Import may have changed the tracks before the cancel: the views show them again.
        UpdateAllViews();
        return;
    }
    DefaultArtist() = dialog.GetDefaultArtist();
    doc.GetTrackList().OnTrackPropertiesOk();
    doc.SetModifiedFlag();
    doc.RebuildTracksMenu();
    UpdateAllViews();
}

void GuiDocument::OnRescanTracks() {
    CPellar3Doc &doc = core_;
    AlbumLookup &lookup = GetAlbumLookup();
    lookup.SetRecording(doc.GetRecording().sourcePath);
    Metadata &album = doc.GetReader().GetMetadata();
    CTrackDlg dialog(CMainFrame::Get());
    dialog.gapless = doc.GetTrackList().IsGapless();
    if (lookup.GetClient().IsAlbumLoaded()) {
        const int disc = std::max(1, StringToInt(album.discNumber));
        dialog.targetIndex =
            CTrackDlg::IndexForCount(lookup.GetClient().GetRelease().Tracks.CountTracks(disc, album.side));
    }
    if (dialog.ShowModal() != wxID_OK)
        return;
    doc.GetTrackList().RescanTracksWith(dialog.mode, dialog.GetWanted(), dialog.gapless);
    if (dialog.mode == CTrackDlg::RemoveAll)
        return;
    // The tracks found are matched to the album, when one is known or found.
    lookup.Import(album, doc.GetTrackList().Tracks(), true, CMainFrame::Get(), doc.GetRecording().sourcePath,
                  true);
    doc.UpdateTrackTexts();
    doc.RebuildTrackMarkers();
}
