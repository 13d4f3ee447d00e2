// The album dialog with its cover thumbnail, and the track properties, track editor and re-scan
// dialogs, under Xvfb with a screenshot of each.
#include "app/dialogs/CAlbumDlg.h"
#include "app/dialogs/CFadeAdjustDlg.h"
#include "app/dialogs/CTrackDlg.h"
#include "app/dialogs/CTrackPropertiesDlg.h"
#include "app/dialogs/CoverThumbnail.h"
#include "app/dialogs/TrackTimes.h"
#include "records/CTrackArray.h"
#include "settings/TrackOptions.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/mstream.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wfstream.h>

namespace {

// Runs the album, track properties, track editor and re-scan dialogs modally and checks what they
// show and what they leave in the caller's records. A dialog test hands guitest::RunModal a script
// that finds controls by id, fills them and presses a closing button; the checks after RunModal
// look at the stored result. Windows opened from inside a dialog are reached through its hooks
// (askOpenPath, askSavePath, runFadeAdjust) or through a CallAfter queued before the press. Side
// supplies the same three tracks to the tests that need a recording. Thumbnail scaling and the
// conversion between text and time are tested without a window.
constexpr int Rate = 44100;
// Positions and fade lengths count four units to a frame, so one second is 176400 units. The
// 64-bit type carries over into the position sums below.
constexpr int64_t OneSecond = Rate * 4;

// A picture file of the size and type, made by the image library.
std::wstring WritePicture(const test_support::TempFolder &folder, const char *name, int width, int height,
                          wxBitmapType type) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 200, 40, 40);
    const std::wstring path = folder.Wide(name);
    // Saving needs an image handler registered for the type. EXPECT records a failure but the path
    // is returned all the same, so a test may then fail a second time where it reads the file.
    EXPECT_TRUE(image.SaveFile(path, type));
    return path;
}

// Encodes a blank picture as PNG in memory and hands the bytes over, so the thumbnail code has to
// decode it as it would a real cover. Only the size matters to the caller.
CoverPicture PictureOf(int width, int height) {
    wxImage image(width, height);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<uint8_t> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    CoverPicture picture;
    picture.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return picture;
}

// Replaces the whole text of the box. The id must belong to a wxTextCtrl: the cast gives null for
// any other kind of control, a combo box included.
void Type(wxWindow *dialog, int id, const wxString &text) {
    wxDynamicCast(dialog->FindWindow(id), wxTextCtrl)->SetValue(text);
}

// A side of three tracks of 20 s with fades that are no whole tenths of a second.
struct Side {
    Side() {
        // The recording begins at unit 44, so every position below is 44 plus a time; a split
        // point without the 44 would be off by that much.
        tracks.Reset(44, 44 + 60 * OneSecond, OneSecond, album, true);
        // The order matters: the first split leaves 20 s in track 1 and 40 s in track 2, and the
        // second split cuts that track 2 at the 40 s mark. Snapping may shift both points, so the
        // lengths are only about 20 s.
        tracks.SplitTrack(1, tracks.SnapToSector(44 + 20 * OneSecond));
        tracks.SplitTrack(2, tracks.SnapToSector(44 + 40 * OneSecond));
        // Tracks are numbered from 1. Record 0 gets no title here, which lets a test see that
        // closing the properties dialog fills it from track 1.
        for (int i = 1; i <= 3; ++i) {
            tracks[i].title = L"Title " + std::to_wstring(i);
            tracks[i].artist = L"Artist " + std::to_wstring(i);
            // 0.26 s is about 45864 units but is shown as 0.3, and 0.3 s is 52920 units. A test
            // can therefore tell a value written back from the screen from one left alone.
            tracks[i].fadeIn = int(0.26 * OneSecond);
            tracks[i].album = L"Old Album";
            tracks[i].genre = L"Jazz";
        }
        // Only the middle track is mono, so stepping through the editor shows whether the flag
        // follows the track.
        tracks[2].mono = true;
    }
    // Must stay declared before album, whose initializer uses it: members are constructed in the
    // order of declaration.
    CTrackArray tracks;
    AlbumInfo album{tracks};
};

} // namespace

TEST(CoverThumbnail, FitsTheBoxKeepingTheAspect) {
    // The smaller of the two scale factors decides. 600x300 in a 92x83 box is limited by its
    // width, 92/600, which gives 92x46; 300x600 in 83x92 is the same turned on its side. The 50x50
    // picture is enlarged to 100x100, so a small cover grows to meet the box.
    struct Case {
        int width, height, boxWidth, boxHeight, thumbWidth, thumbHeight;
    } cases[] = {{600, 300, 92, 83, 92, 46}, {50, 50, 100, 200, 100, 100}, {300, 600, 83, 92, 46, 92}};
    for (const Case &c : cases) {
        const wxBitmap thumb = CreateThumbnail(PictureOf(c.width, c.height), c.boxWidth, c.boxHeight);
        // Stops here on an invalid bitmap, whose size must not be asked for.
        ASSERT_TRUE(thumb.IsOk());
        EXPECT_EQ(thumb.GetWidth(), c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(thumb.GetHeight(), c.thumbHeight) << c.width << "x" << c.height;
    }
    CoverPicture notAPicture;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    notAPicture.SetData(junk, sizeof junk);
    // Bytes that are no picture and a cover with no bytes at all both end in an invalid bitmap,
    // which callers have to test with IsOk.
    EXPECT_FALSE(CreateThumbnail(notAPicture, 92, 83).IsOk());
    EXPECT_FALSE(CreateThumbnail(CoverPicture(), 92, 83).IsOk());
}

TEST(TrackTimes, RoundToTenthsAndLimit) {
    // One case for each rule: rounding to the nearest tenth, the upper limit of 9.9, the lower
    // limit of 0.0, and 0.0 for text that is no number.
    EXPECT_EQ(LimitTimeText(L"0.26"), L"0.3");
    EXPECT_EQ(LimitTimeText(L"12"), L"9.9");
    EXPECT_EQ(LimitTimeText(L"-1"), L"0.0");
    EXPECT_EQ(LimitTimeText(L"abc"), L"0.0");
    // Whole frames: a time shown as 0.3 is stored as exactly 0.3 s.
    EXPECT_EQ(SecondsToUnits(L" 0.3", Rate), 13230 * 4);
    EXPECT_EQ(SecondsToUnits(L"x", Rate), 0);
    // The text is padded with a leading space, and SecondsToUnits takes that space above, so a
    // formatted time can be read back.
    EXPECT_EQ(FormatTrackTime(int(0.26 * OneSecond), Rate), L" 0.3");
}

TEST(AlbumDialog, PictureFilesTrimmingAndMono) {
    guitest::TestPrompter prompter;
    test_support::TempFolder folder{"quorvane-albumdlg"};
    const std::wstring png = WritePicture(folder, "cover.png", 600, 300, wxBITMAP_TYPE_PNG);
    const std::wstring jpg = WritePicture(folder, "photo.JPG", 120, 120, wxBITMAP_TYPE_JPEG);
    // A GIF is refused by its name alone.
    const std::wstring gif = folder.Wide("anim.gif");
    std::ofstream(folder / "anim.gif") << "GIF89a";
    Side side;
    side.album.albumTitle = L"Before";
    CAlbumDlg dialog(nullptr, side.album, side.tracks, nullptr, 1, folder.Wide("side.wav"));
    std::wstring proposed;
    // Takes the place of the file chooser, so that Add gets cover.png without a second modal
    // window to drive. Returning true means a path was chosen.
    dialog.askOpenPath = [&](std::wstring &path) {
        path = png;
        return true;
    };
    // Keeps the name the dialog proposes for the check in the script, and always answers with
    // saved.png in the temporary folder.
    dialog.askSavePath = [&](const std::wstring &name, const std::wstring &, std::wstring &path) {
        proposed = name;
        path = folder.Wide("saved.png");
        return true;
    };
    const auto drop = [&](const std::vector<std::wstring> &paths) {
        // The event owns the array.
        auto *files = new wxString[paths.size()];
        for (size_t i = 0; i < paths.size(); ++i)
            files[i] = paths[i];
        wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(paths.size()), files);
        // The handlers run before ProcessEvent returns, so the cover can be checked right after
        // each drop.
        dialog.GetEventHandler()->ProcessEvent(event);
    };
    const int result = guitest::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.FindWindow(CAlbumDlg::Mono)->IsEnabled());
        // With no cover yet there is nothing to save or remove; both buttons follow the cover
        // through the rest of the script.
        EXPECT_FALSE(dialog.FindWindow(CAlbumDlg::SaveToFile)->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(CAlbumDlg::Remove)->IsEnabled());
        guitest::ClickButton(&dialog, CAlbumDlg::Add);
        EXPECT_EQ(dialog.GetAlbum().cover.mimeType, "image/png");
        EXPECT_TRUE(dialog.FindWindow(CAlbumDlg::Remove)->IsEnabled());
        const wxBitmap shown =
            wxDynamicCast(dialog.FindWindow(CAlbumDlg::Picture), wxStaticBitmap)->GetBitmap();
        // A failed ASSERT in here returns from the script alone, not from the test body.
        ASSERT_TRUE(shown.IsOk());
        // cover.png is 600x300, so the bitmap shown has to stay twice as wide as it is high,
        // whatever the size of the picture box.
        EXPECT_EQ(shown.GetHeight() * 2, shown.GetWidth());
        guitest::ClickButton(&dialog, CAlbumDlg::SaveToFile);
        // The extension follows the type of the cover, here PNG, and not the name of the file it
        // came from.
        EXPECT_EQ(proposed, L"folder.png");
        // Equal sizes tell that the picture was not encoded anew on its way through the dialog.
        EXPECT_EQ(std::filesystem::file_size(folder / "saved.png"), std::filesystem::file_size(png));

        // Only the first dropped file counts; the extension's case does not; a GIF is refused.
        drop({gif, jpg});
        // The GIF came first, so the JPEG behind it was not tried and the PNG from Add is still
        // the cover.
        EXPECT_EQ(dialog.GetAlbum().cover.mimeType, "image/png");
        drop({jpg, gif});
        EXPECT_EQ(dialog.GetAlbum().cover.mimeType, "image/jpeg");
        guitest::SaveScreenshot(&dialog, "album");
        guitest::ClickButton(&dialog, CAlbumDlg::Remove);
        EXPECT_TRUE(dialog.GetAlbum().cover.IsEmpty());
        EXPECT_FALSE(dialog.FindWindow(CAlbumDlg::SaveToFile)->IsEnabled());

        // The spaces and the tab around the texts must be gone from the record after OK.
        Type(&dialog, CAlbumDlg::AlbumTitle, L"  Spaced Out \t");
        Type(&dialog, CAlbumDlg::Year, L" 1975 ");
        wxDynamicCast(dialog.FindWindow(CAlbumDlg::Compilation), wxCheckBox)->SetValue(true);
        Type(&dialog, CAlbumDlg::StartTrack, L"");
        guitest::ClickButton(&dialog, wxID_OK);
        // A start track that is no number keeps the dialog open.
        EXPECT_TRUE(dialog.IsModal());
        Type(&dialog, CAlbumDlg::StartTrack, L"5");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetAlbum().albumTitle, L"Spaced Out");
    EXPECT_EQ(dialog.GetAlbum().year, L"1975");
    EXPECT_EQ(dialog.GetAlbum().startTrack, 5);
    EXPECT_EQ(dialog.GetAlbum().compilation, 1);
    // The caller's record is untouched.
    EXPECT_EQ(side.album.albumTitle, L"Before");
}

TEST(TrackDialogs, PropertiesRoundTimesGiveTheSideTrackOnesTitleAndEditStepsThroughRows) {
    guitest::TestPrompter prompter;
    Side side;
    TrackOptions options;
    int rebuilt = 0;
    CTrackPropertiesDlg::Source source;
    source.tracks = &side.tracks;
    source.album = &side.album;
    source.sampleRate = Rate;
    // With one channel the editor is expected to have its Mono box disabled.
    source.channels = 1;
    source.rebuildMarkers = [&] { ++rebuilt; };
    CTrackPropertiesDlg dialog(options, source, 1, L"");
    std::vector<bool> nextEnabled;
    std::vector<bool> monoShown;
    // Runs the editor inside the properties dialog's own loop and reports whether it closed with
    // OK. The script starts on track 1, steps to tracks 2 and 3 and presses OK there, so one
    // editor session covers changes to several tracks.
    dialog.runFadeAdjust = [&](CFadeAdjustDlg &editor) {
        return guitest::RunModal(editor, [&] {
                   EXPECT_EQ(editor.GetTitle(), L"Track 1 Properties");
                   EXPECT_FALSE(editor.FindWindow(CFadeAdjustDlg::Mono)->IsEnabled());
                   Type(&editor, CFadeAdjustDlg::FadeIn, L"0.26");
                   Type(&editor, CFadeAdjustDlg::FadeOut, L"12");
                   Type(&editor, CFadeAdjustDlg::PreSilence, L"-3");
                   // Called directly to apply the limits to what was typed: 0.26 becomes 0.3, 12
                   // becomes 9.9 and -3 becomes 0.0.
                   editor.LimitTimes();
                   EXPECT_EQ(wxDynamicCast(editor.FindWindow(CFadeAdjustDlg::FadeIn), wxTextCtrl)->GetValue(),
                             L"0.3");
                   EXPECT_EQ(
                       wxDynamicCast(editor.FindWindow(CFadeAdjustDlg::FadeOut), wxTextCtrl)->GetValue(),
                       L"9.9");
                   EXPECT_EQ(
                       wxDynamicCast(editor.FindWindow(CFadeAdjustDlg::PreSilence), wxTextCtrl)->GetValue(),
                       L"0.0");
                   guitest::SaveScreenshot(&editor, "track-boundaries");
                   // Track 1 has nothing before it.
                   EXPECT_FALSE(editor.FindWindow(CFadeAdjustDlg::PrevTrack)->IsEnabled());
                   guitest::ClickButton(&editor, CFadeAdjustDlg::NextTrack);
                   // Read after the first step, so this is the flag of track 2; the second value,
                   // taken after the next step, is that of track 3.
                   monoShown.push_back(
                       wxDynamicCast(editor.FindWindow(CFadeAdjustDlg::Mono), wxCheckBox)->GetValue());
                   nextEnabled.push_back(editor.FindWindow(CFadeAdjustDlg::NextTrack)->IsEnabled());
                   guitest::ClickButton(&editor, CFadeAdjustDlg::NextTrack);
                   monoShown.push_back(
                       wxDynamicCast(editor.FindWindow(CFadeAdjustDlg::Mono), wxCheckBox)->GetValue());
                   nextEnabled.push_back(editor.FindWindow(CFadeAdjustDlg::NextTrack)->IsEnabled());
                   // Next Track is disabled on the last track, so the default button has to move
                   // to Previous Track.
                   EXPECT_EQ(editor.GetDefaultItem(), editor.FindWindow(CFadeAdjustDlg::PrevTrack));
                   Type(&editor, CFadeAdjustDlg::Title, L"  Last One ");
                   guitest::ClickButton(&editor, wxID_OK);
               }) == wxID_OK;
    };
    const int result = guitest::RunModal(dialog, [&] {
        wxListCtrl *list = dialog.GetList();
        ASSERT_EQ(list->GetItemCount(), 3);
        // Worked out from the stored positions instead of taken as 20 s, because snapping to a
        // sector may have moved them.
        const int64_t seconds = (side.tracks[1].end - side.tracks[1].start) / OneSecond;
        EXPECT_EQ(list->GetItemText(0, 1),
                  wxString::Format(L"%2d:%02d", int(seconds / 60), int(seconds % 60)));
        // Row 1 is track 2: rows count from 0 and tracks from 1. Its stored 0.26 s is shown
        // rounded, and column 8 marks it as mono.
        EXPECT_EQ(list->GetItemText(1, 5), L" 0.3");
        EXPECT_EQ(list->GetItemText(1, 8), L"X");
        // An album title of common length is seen whole.
        wxWindow *albumTitle = dialog.FindWindow(CTrackPropertiesDlg::AlbumTitle);
        EXPECT_GE(albumTitle->GetClientSize().GetWidth(),
                  albumTitle->GetTextExtent(L"The Complete Recordings, Volume 2 (Disc 1)").GetWidth());
        guitest::SaveScreenshot(&dialog, "track-properties");
        // Row 1 was selected by the caller; Edit works on row 0.
        list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // Lets the list's selection events be handled before Edit asks for the row.
        guitest::Pump();
        guitest::ClickButton(&dialog, CTrackPropertiesDlg::EditButton);
        EXPECT_EQ(list->GetItemText(0, 5), L" 0.3");
        EXPECT_EQ(list->GetItemText(0, 6), L" 9.9");
        // The title was typed after two steps, so it belongs to the third row, with its outer
        // spaces gone.
        EXPECT_EQ(list->GetItemText(2, 2), L"Last One");
        Type(&dialog, CTrackPropertiesDlg::AlbumTitle, L" New Album ");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // Track 2 has a next track and track 3 has none.
    EXPECT_EQ(nextEnabled, (std::vector<bool>{true, false}));
    // Each track keeps its own mono flag while stepping.
    EXPECT_EQ(monoShown, (std::vector<bool>{true, false}));
    const CTrackArray &tracks = side.tracks;
    EXPECT_EQ(tracks[1].fadeIn, 13230 * 4);
    // 9.9 s is 436590 whole frames, or 1746360 units; multiplying by four last keeps the value on
    // a frame.
    EXPECT_EQ(tracks[1].fadeOut, int(9.9 * Rate) * 4);
    // No time was typed for track 2. Stepping through it was enough to turn its 0.26 s into the
    // 0.3 s shown, 52920 units.
    EXPECT_EQ(tracks[2].fadeIn, 13230 * 4);
    EXPECT_EQ(tracks[3].title, L"Last One");
    EXPECT_TRUE(tracks[2].mono);
    // Record 0 takes title and artist from track 1 when the dialog is closed with OK.
    EXPECT_EQ(tracks[0].title, L"Title 1");
    EXPECT_EQ(tracks[0].artist, L"Artist 1");
    // Starts at 0, so record 0 must carry the new album title as well as the tracks.
    for (int i = 0; i < tracks.GetCount(); ++i)
        EXPECT_EQ(tracks[i].album, L"New Album") << i;
    EXPECT_EQ(side.album.albumTitle, L"New Album");
    EXPECT_EQ(side.album.genre, L"Jazz");
}

TEST(TrackDialogs, AlbumTitleTypedInTheAlbumDialogSurvivesItsTrackChangesAndLastArtistFillsRealClick) {
    guitest::TestPrompter prompter;
    Side side;
    // Leaves track 2 without an artist, so the editor has something to fill in from track 1 when
    // the box gets the focus.
    side.tracks[2].artist.clear();
    TrackOptions options;
    CTrackPropertiesDlg::Source source;
    source.tracks = &side.tracks;
    source.album = &side.album;
    source.sampleRate = Rate;
    source.channels = 2;
    CTrackPropertiesDlg dialog(options, source, 0, L"");
    std::wstring filled;
    dialog.runFadeAdjust = [&](CFadeAdjustDlg &editor) {
        return guitest::RunModal(editor, [&] {
                   // Next Track onto a track without an artist; the pointer clicks into its artist box.
                   guitest::ClickButton(&editor, CFadeAdjustDlg::NextTrack);
                   auto *artist = wxDynamicCast(editor.FindWindow(CFadeAdjustDlg::Artist), wxComboBox);
                   ASSERT_TRUE(artist->GetValue().empty());
                   wxUIActionSimulator sim;
                   // Eight pixels in from the left edge at half the height lies in the text part
                   // of the combo box, away from its drop-down button.
                   sim.MouseMove(artist->GetScreenRect().GetLeftTop() + wxPoint(8, artist->GetSize().y / 2));
                   guitest::Pump();
                   sim.MouseClick();
                   // The result is not used: if the wait runs out, the focus event is sent by hand
                   // below.
                   guitest::PumpUntil([&] { return !artist->GetValue().empty(); }, 1);
                   // Without a window manager the toolkit may not hand the focus over: the event
                   // the box gets when it does.
                   if (artist->GetValue().empty()) {
                       wxFocusEvent focus(wxEVT_SET_FOCUS, artist->GetId());
                       focus.SetEventObject(artist);
                       artist->GetEventHandler()->ProcessEvent(focus);
                   }
                   // Copied out because the editor and its box are closed by the time the value is
                   // checked.
                   filled = artist->GetValue().ToStdWstring();
                   guitest::SaveScreenshot(&editor, "track-editor-last-artist");
                   guitest::ClickButton(&editor, wxID_CANCEL);
               }) == wxID_OK;
    };
    const int result = guitest::RunModal(dialog, [&] {
        guitest::ClickButton(&dialog, CTrackPropertiesDlg::EditButton);
        // Album...: a new title typed and Mono switched on, which changes every track.
        wxTheApp->CallAfter([&] {
            CAlbumDlg *album = nullptr;
            // No hook hands over this dialog, so the top-level windows are searched until one is a
            // CAlbumDlg that is on screen.
            guitest::PumpUntil([&] {
                for (wxWindow *window : wxTopLevelWindows)
                    if (auto *found = dynamic_cast<CAlbumDlg *>(window); found && found->IsShownOnScreen())
                        album = found;
                return album != nullptr;
            });
            ASSERT_NE(album, nullptr);
            EXPECT_EQ(wxDynamicCast(album->FindWindow(CAlbumDlg::AlbumTitle), wxTextCtrl)->GetValue(),
                      L"Old Album");
            Type(album, CAlbumDlg::AlbumTitle, L"Brand New");
            wxDynamicCast(album->FindWindow(CAlbumDlg::Mono), wxCheckBox)->SetValue(true);
            guitest::ClickButton(album, wxID_OK);
        });
        guitest::ClickButton(&dialog, CTrackPropertiesDlg::AlbumButton);
        EXPECT_EQ(wxDynamicCast(dialog.FindWindow(CTrackPropertiesDlg::AlbumTitle), wxTextCtrl)->GetValue(),
                  L"Brand New");
        // Track 1 was not mono before, so the mark shows that the album dialog's Mono reached the
        // tracks and that the list was filled again.
        EXPECT_EQ(dialog.GetList()->GetItemText(0, 8), L"X");
        guitest::SaveScreenshot(&dialog, "track-properties-after-album");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(filled, L"Artist 1");
    for (int i = 0; i < side.tracks.GetCount(); ++i)
        EXPECT_EQ(side.tracks[i].album, L"Brand New") << i;
    EXPECT_TRUE(side.tracks[1].mono);
    EXPECT_EQ(side.album.albumTitle, L"Brand New");
}

TEST(TrackDialogs, RescanTargetIsTheIndexPlusTwoAndTheBoxFollowsTheMode) {
    CTrackDlg dialog;
    // The box starts at two tracks, so a count of 8 is index 6 and, at the end, index 0 is a count
    // of 2.
    dialog.targetIndex = CTrackDlg::IndexForCount(8);
    dialog.gapless = true;
    // SetValue on a radio button sends no event, so the one a click would cause is made here for
    // the dialog to act on.
    const auto choose = [&](int id) {
        auto *radio = wxDynamicCast(dialog.FindWindow(id), wxRadioButton);
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(event);
    };
    const int result = guitest::RunModal(dialog, [&] {
        auto *count = wxDynamicCast(dialog.FindWindow(CTrackDlg::TargetCount), wxChoice);
        EXPECT_EQ(count->GetStringSelection(), L"8");
        EXPECT_TRUE(count->IsEnabled());
        EXPECT_TRUE(wxDynamicCast(dialog.FindWindow(CTrackDlg::Gapless), wxCheckBox)->GetValue());
        choose(CTrackDlg::AutoDetect);
        // The count matters only to the user-assisted mode, so the other two modes grey the box
        // and going back enables it again.
        EXPECT_FALSE(count->IsEnabled());
        choose(CTrackDlg::RemoveAll);
        EXPECT_FALSE(count->IsEnabled());
        choose(CTrackDlg::UserAssisted);
        EXPECT_TRUE(count->IsEnabled());
        count->SetSelection(0);
        guitest::SaveScreenshot(&dialog, "rescan-tracks");
        guitest::ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // The mode is stored as the id of the chosen radio button.
    EXPECT_EQ(dialog.mode, CTrackDlg::UserAssisted);
    EXPECT_EQ(dialog.GetWanted(), 2);
}
