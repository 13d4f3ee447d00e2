/*
 * Shows the release held by the Discogs client and records which disc and side the recording
 * covers. The public members disc and side hold the choice, and Fill rebuilds the summary and
 * track list from them, so it follows each change. The client is shared by reference: the search
 * dialog works on it directly, and this dialog then reads the release again. FillMedia has to run
 * before ShowTexts, which selects an entry in the list that FillMedia builds.
 */
#include "app/dialogs/CImportDiscDlg.h"

#include "app/dialogs/CDiscogsSearchDlg.h"
#include "app/dialogs/CSortableListCtrl.h"
#include "app/dialogs/DialogButtons.h"
#include "app/dialogs/TrackDurationDlg.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "lookup/AlbumImport.h"
#include "lookup/Discogs.h"
#include "lookup/MusicBrainz.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

CImportDiscDlg::CImportDiscDlg(Discogs &client, WebImportOptions &settings, const std::wstring &recordingPath,
                               wxWindow *parent)
    : client_(client), settings_(settings), fileName_(GetPathFileName(recordingPath)) {
    // Gives disc, side and the texts their values before ShowTexts and Fill use them at the end of
    // the constructor.
    ResetFromRelease();
    Create(parent, 260, Format(L"Import Disc (%s)", fileName_), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Album"), 0);
    grid->Add(new wxStaticText(this, AlbumText, L""), 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Artist"), 0);
    grid->Add(new wxStaticText(this, ArtistText, L""), 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);

    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, 1401, L"&Media"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    auto *media = new wxChoice(this, Media);
    // Finds the choice by its id, so the control has to exist already.
    FillMedia();
    row->Add(media, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    auto *sides = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Side");
    sides->Add(
        new wxRadioButton(sides->GetStaticBox(), SideA, L"&A", wxDefaultPosition, wxDefaultSize, wxRB_GROUP),
        0, wxALL, 4);
    sides->Add(new wxRadioButton(sides->GetStaticBox(), SideB, L"&B"), 0, wxALL, 4);
    sides->Add(new wxRadioButton(sides->GetStaticBox(), BothSides, L"Both"), 0, wxALL, 4);
    row->Add(sides, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    row->Add(new wxStaticText(this, Summary, L"", wxDefaultPosition, FromDIP(wxSize(140, -1)),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE),
             0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    list_ = new CSortableListCtrl(this, Tracks, FromDIP(wxSize(420, 240)));
    const int width = list_->GetClientSize().GetWidth();
    list_->AppendColumn(L"#", wxLIST_FORMAT_LEFT, FromDIP(30));
    const int duration = list_->GetTextExtent(L"  Duration  ").GetWidth() + 8;
    // The title column takes what the other two leave, but at least 80. At normal scaling, a
    // client width of 420 and a duration column of 80 give 420 - 50 - 80 = 290.
    list_->AppendColumn(L"Title", wxLIST_FORMAT_LEFT, std::max(80, width - FromDIP(50) - duration));
    list_->AppendColumn(L"Duration", wxLIST_FORMAT_LEFT, duration);
    top->Add(list_, 1, wxEXPAND | wxALL, 10);

    top->Add(MakeButtonRow(this, {new wxButton(this, Change, L"Change..."),
                                  new wxButton(this, Durations, L"Durations...")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    media->Bind(wxEVT_CHOICE, [this](wxCommandEvent &event) {
        // List positions count from 0 and discs from 1, so the third entry gives disc 3.
        disc = event.GetSelection() + 1;
        Fill();
    });
    for (int id : {SideA, SideB, BothSides})
        Bind(
            wxEVT_RADIOBUTTON,
            [this](wxCommandEvent &event) {
                // The radio ids follow 1401 in the order of the side numbers: SideB, 1403, gives
                // 2. ShowTexts reverses this with 1401 + side, so the three ids must stay
                // consecutive.
                side = event.GetId() - 1401;
                Fill();
            },
            id);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnChange(); }, Change);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent &) { OnDurations(); }, Durations);
    ShowTexts();
    Fill();
    CentreOnParent();
}

void CImportDiscDlg::ResetFromRelease() {
    disc = 1;
    side = 1;
    albumTitle_ = client_.GetRelease().Title;
    artist_ = client_.GetRelease().Artists.GetNames();
    // Cleared here for a fresh start, so OnChange has to set it after calling this method.
    refreshImages = false;
}

void CImportDiscDlg::FillMedia() {
    auto *media = wxDynamicCast(FindWindow(Media), wxChoice);
    media->Clear();
    // A release that gives no number of discs still has one.
    const int discs = std::max(1, client_.GetRelease().FormatQuantity);
    for (int n = 1; n <= discs; ++n)
        media->Append(Format(L"%s %d", L"Record", n));
    // With a single disc there is nothing to choose.
    media->Enable(discs > 1);
}

void CImportDiscDlg::SetChoice(int newDisc, int newSide) {
    disc = std::max(1, newDisc);
    // A side outside 1 to 3 falls back to A, and a disc below 1 becomes 1, so SetChoice(0, 5)
    // opens at disc 1, side A.
    side = newSide >= 1 && newSide <= 3 ? newSide : 1;
    ShowTexts();
    Fill();
}

void CImportDiscDlg::ShowTexts() {
    wxDynamicCast(FindWindow(AlbumText), wxStaticText)->SetLabel(albumTitle_);
    wxDynamicCast(FindWindow(ArtistText), wxStaticText)->SetLabel(artist_);
    auto *media = wxDynamicCast(FindWindow(Media), wxChoice);
    // The position is limited to the last entry: disc 4 in a list of two selects index 1.
    // FillMedia adds at least one entry, so the index doesn't fall below 0.
    media->SetSelection(std::min(disc, static_cast<int>(media->GetCount())) - 1);
    wxDynamicCast(FindWindow(1401 + side), wxRadioButton)->SetValue(true);
}

void CImportDiscDlg::Fill() {
    list_->DeleteAllRows();
    const DiscogsRelease &release = client_.GetRelease();
    wxDynamicCast(FindWindow(Summary), wxStaticText)->SetLabel(MakeDiscSummary(release, disc, side));
    const int count = release.Tracks.CountTracks(disc, side);
    // Track numbers start at 1 within the chosen disc and side. A number without a track is
    // skipped, and the rows after it keep their own numbers.
    for (int i = 1; i <= count; ++i)
        if (const DiscogsTrack *track = release.Tracks.FindTrack(disc, side, i))
            list_->AddRow({Format(L"%d", i), track->Title, track->Duration});
}

void CImportDiscDlg::OnChange() {
    // Cancelling the search returns before anything shown here changes.
    CDiscogsSearchDlg search(client_, settings_, this);
    if (search.ShowModal() != wxID_OK)
        return;
    // The client now holds the new release.
    ResetFromRelease();
    refreshImages = true;
    FillMedia();
    ShowTexts();
    Fill();
}

void CImportDiscDlg::OnDurations() {
    // A null client is passed when no factory is set, since calling an empty std::function would
    // throw.
    TrackDurationDlg dialog(client_.GetRelease(), this, makeMusicBrainz ? makeMusicBrainz() : nullptr);
    if (dialog.ShowModal() != wxID_OK)
        return;
    refreshImages = true;
    // disc and side are kept, unlike after a change of release, so the list is refilled for the
    // same choice.
    ShowTexts();
    Fill();
    // A failed save only brings up a warning; the list keeps showing the release as it is in
    // memory.
    if (!client_.SaveAlbumJson())
        ShowMessageBox(client_.GetErrorText(), MB_OK | MB_ICONWARNING);
}
