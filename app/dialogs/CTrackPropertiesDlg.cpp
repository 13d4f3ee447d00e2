/*
 * Shows a document's tracks as rows of text, lets the user change the cells, and parses them back
 * into the tracks. FillList goes from tracks to cells and ApplyList from cells to tracks;
 * ShowTexts and TakeTexts do the same between the two text controls and albumTitle_ and genre_.
 * The album dialog and the import work on the tracks themselves, so their handlers first write
 * texts and cells back, then refill the list if the tracks report a change. The edit and "Use
 * Defaults" handlers touch only cells, which reach the tracks with the next ApplyList.
 */
#include "app/dialogs/CTrackPropertiesDlg.h"

#include "app/dialogs/AlbumLookup.h"
#include "app/dialogs/CAlbumDlg.h"
#include "app/dialogs/CFadeAdjustDlg.h"
#include "app/dialogs/ToolTipTable.h"
#include "app/dialogs/TrackTimes.h"
#include "audio/metadata/AlbumInfo.h"
#include "audio/metadata/Id3Genres.h"
#include "foundation/Format.h"
#include "foundation/StringHelpers.h"
#include "records/CTrackArray.h"
#include "settings/TrackOptions.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

std::wstring Trimmed(std::wstring text) {
    return TrimLeft(TrimRight(text));
}

// Passing -1 starts the search before the first row, and a result of -1 ends it. The rows come out
// in ascending order, so front() is the topmost selected one.
std::vector<long> SelectedRows(wxListCtrl *list) {
    std::vector<long> rows;
    for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
         item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(item);
    return rows;
}

} // namespace

// The tracks are read while the constructor runs, so source.tracks must be set. The options are
// held by reference and the tracks and album by pointer, so they must outlive the dialog.
CTrackPropertiesDlg::CTrackPropertiesDlg(TrackOptions &options, Source source, int firstRow,
                                         const std::wstring &defaultArtist, wxWindow *parent)
    : options_(options), source_(std::move(source)), firstRow_(firstRow), defaultArtist_(defaultArtist) {
    Create(parent, 179, L"Track Properties", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    runFadeAdjust = [](CFadeAdjustDlg &dialog) { return dialog.ShowModal() == wxID_OK; };
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *texts = new wxFlexGridSizer(4, 6, 8);
    texts->AddGrowableCol(1);
    texts->AddGrowableCol(3);
    texts->Add(new wxStaticText(this, wxID_ANY, L"Album Title"), 0, wxALIGN_CENTER_VERTICAL);
    // Wide enough for an album title of common length (a disc and volume in it) to be seen whole.
    auto *albumTitle = new wxTextCtrl(this, AlbumTitle);
    albumTitle->SetMinSize(wxSize(albumTitle->GetTextExtent(wxString(L'x', 50)).GetWidth(), -1));
    texts->Add(albumTitle, 1, wxEXPAND);
    texts->Add(new wxStaticText(this, wxID_ANY, L"Genre"), 0, wxALIGN_CENTER_VERTICAL);
    // Without wxCB_READONLY the box also takes a genre that is not in the list. Because wxCB_SORT
    // reorders the names, an item's position is no index into ID3GenreArray.
    auto *genre = new wxComboBox(this, Genre, L"", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_DROPDOWN | wxCB_SORT);
    for (const tagID3Genre &g : ID3GenreArray())
        genre->Append(g.name);
    texts->Add(genre, 1, wxEXPAND);
    auto *albumButtons = new wxBoxSizer(wxHORIZONTAL);
    albumButtons->Add(new wxButton(this, AlbumButton, L"Album..."), 0, wxRIGHT, 6);
    auto *import = new wxButton(this, ImportButton, L"Import...");
    import->Enable(source_.lookup != nullptr);
    albumButtons->Add(import, 0);
    auto *head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(texts, 1, wxEXPAND | wxRIGHT, 12);
    head->Add(albumButtons, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(head, 0, wxEXPAND | wxALL, 10);

    list_ = new wxListCtrl(this, List, wxDefaultPosition, FromDIP(wxSize(640, 260)),
                           wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
    const int t = list_->GetTextExtent(L"  S/O  ").GetWidth();
    // "Mono" and the frame of its header need more than the text alone.
    const int mono = list_->GetTextExtent(L"  Mono  ").GetWidth() + 8;
    // Title and Artist share what the other columns leave: 74 covers the 30 and 40 of the first
    // two with 4 to spare, then come four time columns and the mono column. With a client width of
    // 640, t = 40 and mono = 60, each gets (640 - 160 - 74 - 60) / 2 = 173; neither goes below 60.
    const int w = std::max(60, (list_->GetClientSize().GetWidth() - 4 * t - 74 - mono) / 2);
    // The order here fixes the column numbers used by the other methods: 2 title, 3 artist, 4 to 7
    // the times, 8 mono. Moving a heading means changing them in FillList, ApplyList, OnEdit,
    // OnUseArtist and OnUseTimings too.
    const std::pair<const wchar_t *, int> columns[] = {{L"#", 30},     {L"Len.", 40}, {L"Title", w},
                                                       {L"Artist", w}, {L"S/I.", t},  {L"F/I", t},
                                                       {L"F/0", t},    {L"S/O", t},   {L"Mono", mono}};
    for (const auto &[heading, width] : columns)
        list_->AppendColumn(heading, wxLIST_FORMAT_LEFT, width);
    top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto *bottom = new wxBoxSizer(wxHORIZONTAL);
    auto *defaults = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Default Values");
    auto *values = new wxFlexGridSizer(2, 4, 8);
    const std::pair<const wchar_t *, int> shown[] = {{L"Artist", DefaultArtist},
                                                     {L"Pre", DefaultPre},
                                                     {L"F-In", DefaultFadeIn},
                                                     {L"F-Out", DefaultFadeOut},
                                                     {L"Post", DefaultPost}};
    for (const auto &[label, id] : shown) {
        values->Add(new wxStaticText(defaults->GetStaticBox(), wxID_ANY, label), 0);
        // The labels start empty and ShowDefaults fills them by id. wxST_NO_AUTORESIZE keeps the
        // width given here; otherwise each SetLabel would shrink or grow the control to its text.
        values->Add(new wxStaticText(defaults->GetStaticBox(), id, L"", wxDefaultPosition,
                                     FromDIP(wxSize(id == DefaultArtist ? 140 : 40, -1)), wxST_NO_AUTORESIZE),
                    0);
    }
    defaults->Add(values, 0, wxALL, 4);
    defaults->Add(new wxButton(defaults->GetStaticBox(), Change, L"Change"), 0, wxALIGN_BOTTOM | wxALL, 4);
    bottom->Add(defaults, 0, wxRIGHT, 8);
    auto *use = new wxStaticBoxSizer(wxVERTICAL, this, L"Use Defaults");
    use->Add(new wxButton(use->GetStaticBox(), UseArtist, L"Artist"), 0, wxEXPAND | wxALL, 3);
    use->Add(new wxButton(use->GetStaticBox(), UseTimings, L"Timings"), 0, wxEXPAND | wxALL, 3);
    bottom->Add(use, 0, wxRIGHT, 8);
    bottom->AddStretchSpacer();
    auto *actions = new wxBoxSizer(wxVERTICAL);
    actions->Add(new wxButton(this, EditButton, L"Edit"), 0, wxEXPAND | wxBOTTOM, 6);
    auto *ok = new wxButton(this, wxID_OK, L"OK");
    ok->SetDefault();
    actions->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
    actions->Add(new wxButton(this, wxID_CANCEL, L"Cancel"), 0, wxEXPAND);
    bottom->Add(actions, 0, wxALIGN_BOTTOM);
    top->Add(bottom, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    // Button events travel up to the dialog, so binding here by id also reaches the buttons whose
    // parent is a static box.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnEdit(); }, EditButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnUseArtist(); }, UseArtist);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnUseTimings(); }, UseTimings);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnChange(); }, Change);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnAlbum(); }, AlbumButton);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnImport(); }, ImportButton);
    // This handler does not skip the event, so the stock OK handling does not run and OnOk has to
    // end the modal loop itself.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent &) { UpdateButtons(); });
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent &) { UpdateButtons(); });
    // Activating a row bypasses the Edit button and its "exactly one selected" condition, so
    // OnEdit has to cope with several selected rows.
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent &) { OnEdit(); });

    // FillList comes first: it sets the albumTitle_ and genre_ that ShowTexts displays, and
    // selects the row that UpdateButtons counts.
    FillList();
    ShowTexts();
    ShowDefaults();
    UpdateButtons();
    EnableToolTips();
    CentreOnParent();
}

// Track 0 gets no row; track i stands in row i - 1 and is numbered i. Besides the rows, this
// replaces albumTitle_ and genre_, so typed texts that must survive a refill have to be saved by
// the caller, as OnAlbum does.
void CTrackPropertiesDlg::FillList() {
    list_->DeleteAllItems();
    const CTrackArray &tracks = *source_.tracks;
    const int rate = source_.sampleRate;
    for (int i = 1; i < tracks.GetCount(); ++i) {
        const Track &track = tracks[i];
        const long row = list_->InsertItem(i - 1, Format(L"%d", i));
        // Track positions count four units per sample. At 44100 a second is 176400 units, so a
        // track of 37044000 units lasts 210 seconds and shows as " 3:30"; fractions of a second
        // are dropped. A rate of zero gives a length of 0 instead of a division by zero.
        const int64_t seconds = rate > 0 ? (track.end - track.start) / (int64_t(rate) * 4) : 0;
        list_->SetItem(row, 1, Format(L"%2d:%02d", int(seconds / 60), int(seconds % 60)));
        list_->SetItem(row, 2, track.title);
        list_->SetItem(row, 3, track.artist);
        list_->SetItem(row, 4, FormatTrackTime(track.silenceIn, rate));
        list_->SetItem(row, 5, FormatTrackTime(track.fadeIn, rate));
        list_->SetItem(row, 6, FormatTrackTime(track.fadeOut, rate));
        list_->SetItem(row, 7, FormatTrackTime(track.silenceOut, rate));
        list_->SetItem(row, 8, track.mono ? L"X" : L"");
    }
    // The album title and genre are taken from track 1 on behalf of all tracks. With no track
    // beyond 0, both members keep what they held.
    if (tracks.GetCount() > 1) {
        albumTitle_ = tracks[1].album;
        genre_ = tracks[1].genre;
    }
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs its
    // bounds in order. A firstRow_ of 12 in a list of five rows selects row 4. firstRow_ does not
    // follow the selection, so a refill goes back to the row the dialog opened with.
    const long first = std::clamp<long>(firstRow_, 0, std::max(0, list_->GetItemCount() - 1));
    if (list_->GetItemCount() > 0) {
        list_->SetItemState(first, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list_->EnsureVisible(first);
    }
}

// Callers run TakeTexts first; otherwise the tracks would get the album title and genre from
// before the user's typing. The length column is not read back, because it is derived from the
// track's start and end.
void CTrackPropertiesDlg::ApplyList() {
    CTrackArray &tracks = *source_.tracks;
    const int rate = source_.sampleRate;
    // Starts at 0, unlike the loop over the rows: the album title and genre also go to the track
    // that has no row.
    for (int i = 0; i < tracks.GetCount(); ++i) {
        tracks[i].album = albumTitle_;
        tracks[i].genre = genre_;
    }
    for (int i = 1; i < tracks.GetCount() && i - 1 < list_->GetItemCount(); ++i) {
        Track &track = tracks[i];
        const long row = i - 1;
        const auto cell = [&](int column) { return list_->GetItemText(row, column).ToStdWstring(); };
        track.title = Trimmed(cell(2));
        track.artist = Trimmed(cell(3));
        track.silenceIn = SecondsToUnits(cell(4), rate);
        track.fadeIn = SecondsToUnits(cell(5), rate);
        track.fadeOut = SecondsToUnits(cell(6), rate);
        track.silenceOut = SecondsToUnits(cell(7), rate);
        // The same "X" is written by FillList and OnEdit; any other text in the cell counts as not
        // mono.
        track.mono = cell(8) == L"X";
    }
}

void CTrackPropertiesDlg::ShowTexts() {
    // ChangeValue sets the text without sending a text event, which SetValue would do.
    wxDynamicCast(FindWindow(AlbumTitle), wxTextCtrl)->ChangeValue(albumTitle_);
    DDX_CBStringWString(this, Genre, genre_, true);
}

void CTrackPropertiesDlg::TakeTexts() {
    albumTitle_ = wxDynamicCast(FindWindow(AlbumTitle), wxTextCtrl)->GetValue().ToStdWstring();
    DDX_CBStringWString(this, Genre, genre_, false);
}

void CTrackPropertiesDlg::ShowDefaults() {
    const auto set = [this](int id, const std::wstring &text) {
        wxDynamicCast(FindWindow(id), wxStaticText)->SetLabel(text);
    };
    set(DefaultArtist, defaultArtist_.empty() ? std::wstring(L"Not Set") : defaultArtist_);
    set(DefaultPre, options_.PreSilence);
    set(DefaultFadeIn, options_.FadeIn);
    set(DefaultFadeOut, options_.FadeOut);
    set(DefaultPost, options_.PostSilence);
}

// Edit needs exactly one row because the editor holds one track's values, while the two default
// buttons work on each selected row.
void CTrackPropertiesDlg::UpdateButtons() {
    const size_t selected = SelectedRows(list_).size();
    FindWindow(EditButton)->Enable(selected == 1);
    FindWindow(UseArtist)->Enable(selected >= 1);
    FindWindow(UseTimings)->Enable(selected >= 1);
}

// Copies one row's cells into the editor and, if it is accepted, writes its values back to the
// list. The tracks stay as they are until ApplyList runs.
void CTrackPropertiesDlg::OnEdit() {
    const std::vector<long> rows = SelectedRows(list_);
    if (rows.empty())
        return;
    const long row = rows.front();
    CFadeAdjustDlg dialog(this);
    dialog.caption = Format(L"Track %d Properties", int(row + 1));
    dialog.list = list_;
    dialog.row = row;
    const auto cell = [&](int column) { return list_->GetItemText(row, column).ToStdWstring(); };
    dialog.title = cell(2);
    dialog.artist = cell(3);
    dialog.preSilence = cell(4);
    dialog.fadeIn = cell(5);
    dialog.fadeOut = cell(6);
    dialog.postSilence = cell(7);
    dialog.mono = cell(8) == L"X";
    dialog.monoLocked = source_.channels == 1;
    if (!runFadeAdjust(dialog))
        return;
    // The editor was given the list and a row, so the results go to the row it holds at the end,
    // not to the one it started with.
    const long at = dialog.row;
    list_->SetItem(at, 2, Trimmed(dialog.title));
    list_->SetItem(at, 3, Trimmed(dialog.artist));
    // The order matches columns 4 to 7: c = 0 writes the silence before the track, c = 3 the one
    // after it.
    const std::wstring *times[] = {&dialog.preSilence, &dialog.fadeIn, &dialog.fadeOut, &dialog.postSilence};
    // Times are rounded to one decimal here, and ApplyList later reads the rounded cell: 1.26
    // becomes " 1.3" and is stored as 1.3 seconds.
    for (int c = 0; c < 4; ++c)
        list_->SetItem(at, 4 + c, Format(L"%4.1f", ParseSeconds(*times[c])));
    list_->SetItem(at, 8, dialog.mono ? L"X" : L"");
}

// An unset default artist is an empty string, so this clears the cells; the words "Not Set" exist
// only in the label.
void CTrackPropertiesDlg::OnUseArtist() {
    for (long row : SelectedRows(list_))
        list_->SetItem(row, 3, defaultArtist_);
}

// The defaults are stored as text, so they are parsed and formatted again to look like the cells
// OnEdit writes.
void CTrackPropertiesDlg::OnUseTimings() {
    const std::wstring *times[] = {&options_.PreSilence, &options_.FadeIn, &options_.FadeOut,
                                   &options_.PostSilence};
    for (long row : SelectedRows(list_))
        for (int c = 0; c < 4; ++c)
            list_->SetItem(row, 4 + c, Format(L"%4.1f", ParseSeconds(*times[c])));
}

// Uses the same editor as OnEdit, with defaultsMode set and no list or row. No track row changes;
// the new defaults reach rows only through the "Use Defaults" buttons.
void CTrackPropertiesDlg::OnChange() {
    CFadeAdjustDlg dialog(this);
    dialog.defaultsMode = true;
    dialog.caption = L"Default Artist and Timings";
    dialog.artist = defaultArtist_;
    dialog.preSilence = options_.PreSilence;
    dialog.fadeIn = options_.FadeIn;
    dialog.fadeOut = options_.FadeOut;
    dialog.postSilence = options_.PostSilence;
    if (!runFadeAdjust(dialog))
        return;
    defaultArtist_ = Trimmed(dialog.artist);
    options_.PreSilence = dialog.preSilence;
    options_.FadeIn = dialog.fadeIn;
    options_.FadeOut = dialog.fadeOut;
    options_.PostSilence = dialog.postSilence;
    // The timings are saved right away, not on OK. The default artist is not among these options;
    // it stays in defaultArtist_, where the caller can fetch it with GetDefaultArtist.
    options_.Save(false);
    ShowDefaults();
}

// Brings the list and the markers in line after another dialog or the import has worked on the
// tracks. The flag is cleared last, so that the next call does not react to the same change again.
void CTrackPropertiesDlg::AfterTracksChanged() {
    if (!source_.tracks->IsChanged())
        return;
    FillList();
    // The callback may be left empty, and calling an empty std::function would throw.
    if (source_.rebuildMarkers)
        source_.rebuildMarkers();
    source_.tracks->SetChanged(false);
}

// The texts and cells go into the tracks first, because the album dialog is handed the tracks and
// a later refill would otherwise overwrite the user's edits with older values.
void CTrackPropertiesDlg::OnAlbum() {
    TakeTexts();
    ApplyList();
    AlbumInfo &album = *source_.album;
    CAlbumDlg dialog(this, album, *source_.tracks, source_.lookup, source_.channels, source_.path);
    // These texts are set after the dialog was built, so ShowValues is needed to bring them into
    // its controls.
    dialog.GetAlbum().albumTitle = albumTitle_;
    dialog.GetAlbum().genre = genre_;
    dialog.ShowValues();
    if (dialog.ShowModal() == wxID_OK) {
        // Compared before the assignment, after which both records would be equal and the change
        // could no longer be seen.
        const bool monoChanged = dialog.GetAlbum().mono != album.mono;
        album = dialog.GetAlbum();
        if (monoChanged)
            album.SetMono(album.mono);
        albumTitle_ = album.albumTitle;
        genre_ = album.genre;
    }
    // Refilling the list reads the tracks' album texts, which are older than what the user just typed.
    const std::wstring title = albumTitle_, genre = genre_;
    AfterTracksChanged();
    albumTitle_ = title;
    genre_ = genre;
    ShowTexts();
}

// Unlike OnAlbum, this keeps the title and genre that a refill reads from track 1, so imported
// texts replace the typed ones. If the tracks report no change, the typed texts are shown again.
void CTrackPropertiesDlg::OnImport() {
    if (!source_.lookup)
        return;
    TakeTexts();
    ApplyList();
    source_.lookup->Import(*source_.album, *source_.tracks, true, this, source_.path, false);
    AfterTracksChanged();
    ShowTexts();
}

void CTrackPropertiesDlg::OnOk() {
    TakeTexts();
    // Trimmed before ApplyList, so that the tracks and the album record get the same strings.
    albumTitle_ = Trimmed(albumTitle_);
    genre_ = Trimmed(genre_);
    ApplyList();
    CTrackArray &tracks = *source_.tracks;
    // A count above 2 means at least two tracks with rows; track 0 then takes the title and artist
    // of track 1. With a single row, track 0 keeps its own.
    if (tracks.GetCount() > 2) {
        tracks[0].title = tracks[1].title;
        tracks[0].artist = tracks[1].artist;
    }
    source_.album->albumTitle = albumTitle_;
    source_.album->genre = genre_;
    EndModal(wxID_OK);
}

void CTrackPropertiesDlg::GetToolTipText(int id, std::wstring &text) {
    // Built once, on the first call, and shared by later dialogs. Cancel and the default value
    // labels have no entry.
    static const ToolTipTable tips = {
        {AlbumTitle, L"enter the album title for all tracks."},
        {Genre, L"enter the genre for all tracks."},
        {AlbumButton, L"Edit album properties"},
        {ImportButton, L"import album details from online DISCOGS catalogue"},
        {EditButton, L"edit the properties of the selected track."},
        {UseArtist, L"copy the default artist to the selected track"},
        {UseTimings, L"copy the default fade and silence times to the selected track"},
        {Change, L"change the default artist and fade/silence timings"},
        {List, L"select tracks here"},
        {wxID_OK, L"save changes and exit"},
    };
    TipFromTable(tips, id, text);
}
