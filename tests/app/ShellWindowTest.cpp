// The main window as the program makes it: menus, keys, tool bar and the states its menus show for an
// empty, an opened and a scanned recording; a WAVE and a FLAC file opened and scanned as from the
// command line.
#include "app/ApplicationCommands.h"
#include "app/base/CommandTables.h"
#include "app/controls/CQuorvBar.h"
#include "app/dialogs/CDevicesDlg.h"
#include "app/frame/CChildFrame.h"
#include "app/frame/DocumentCommandState.h"
#include "app/progress/ProgressBusy.h"
#include "platform/Registry.h"
#include "platform/audio/FakeAudioBackend.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

#include "document/PublishedFormat.h"

#include <map>

#include <wx/bmpbndl.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace {

using guitest::ShellWindowTest;

// Rows of the menus as the resources give them: id, text, the shortcut the label shows.
struct MenuRow {
    // The command's own number. It is put through WxIdOf before any lookup in the menu bar, since
    // numbers such as 32773 (0x8005) lie above the range the wx ids are kept in.
    int id;
    // The label in wx's notation: one & marks the underlined letter, && stands for a printed
    // ampersand, as in "Save && Close...".
    const wchar_t *text;
    // Empty, not null, for an item without a shortcut, because Expected dereferences it.
    const wchar_t *shortcut;
};

// The order of the rows is free, as each is looked up by its id. The shortcut is only what the
// label shows, not what the key runs: Del stands beside 32804 here while the key table further
// down gives the Delete key to 32921. "Cancel Playback" (32792) has no row, since it sits in two
// menus and is looked up in each of them separately.
const MenuRow kMenuRows[] = {
    {57600, L"Open...", L"Ctrl+O"},
    {33010, L"Merge Open...", L"Ctrl+M"},
    {190, L"Batch Open...", L"Ctrl+B"},
    {57603, L"Save...", L"Ctrl+S"},
    {32826, L"Save && Close...", L""},
    {57601, L"Restore Session...", L""},
    {33051, L"Save Session...", L""},
    {57604, L"Save Session As ...", L""},
    {204, L"AutoSave", L""},
    {32999, L"Session File Properties...", L""},
    {32868, L"Record New Wave File...", L"Ctrl+R"},
    {32907, L"Paths...", L""},
    {32972, L"Devices...", L""},
    {33013, L"External Encoders...", L""},
    {33038, L"Load Settings...", L""},
    {33039, L"Save Settings...", L""},
    {57665, L"E&xit", L""},
    {33020, L"Overview", L"F6"},
    {32905, L"Spectrum", L"F7"},
    {33019, L"Spectrogram", L"F8"},
    {32860, L"Signature", L""},
    {32783, L"Grid", L""},
    {32784, L"Scale", L""},
    {33040, L"Show Track Times", L""},
    {32942, L"Classic", L""},
    {32943, L"White", L""},
    {32944, L"Grey", L""},
    {32906, L"Fine-Line Trace", L""},
    {32891, L"Hide Normalisation", L""},
    {33068, L"Auto track view", L""},
    {33054, L"Zoom in", L"Ctrl++"},
    {33055, L"Zoom out", L"Ctrl+-"},
    {33056, L"Zoom to Selection", L"Ctrl+*"},
    {59392, L"Toolbar", L""},
    {59393, L"Status Bar", L""},
    {33022, L"Splash Screen", L""},
    {32923, L"Undo Cut", L""},
    {32871, L"Re-Scan Clicks...", L""},
    {188, L"Super-Scan Clicks...", L""},
    {32872, L"Re-Scan Tracks...", L""},
    {32773, L"Re-Scan All...", L""},
    {32775, L"Auto-Scan Options...", L""},
    {33015, L"Undo Volume Changes", L""},
    {32890, L"Goto Max Sample", L""},
    {33070, L"Amplify...", L""},
    {32887, L"Normalise...", L""},
    {32899, L"Channel Balance...", L""},
    {32889, L"Remove Filtering", L""},
    {32896, L"Filters...", L""},
    {32898, L"Edit Noise Profile...", L""},
    {32900, L"Status...", L""},
    {32804, L"Remove Current", L"Del"},
    {200, L"Left Channel", L""},
    {201, L"Right Channel", L""},
    {32815, L"Adjust/Insert", L"Ins"},
    {32979, L"Shrink", L"Pg Dn"},
    {32857, L"Insert Cue", L"TAB"},
    {32913, L"Find...", L""},
    {32853, L"Find Next", L"F3"},
    {32854, L"Find Previous", L"F2"},
    {32912, L"List...", L""},
    {32778, L"Audition Original", L"NUM 1"},
    {32780, L"Audition Corrected", L"NUM 3"},
    {33044, L"Audition Noise", L"NUM 5"},
    {32818, L"Next Track Marker", L""},
    {32819, L"Previous Track Marker", L""},
    {32908, L"Split Track", L""},
    {32820, L"Merge Tracks", L""},
    {32996, L"Cue Markers -> Tracks", L""},
    {32798, L"Play FromStart", L"P"},
    {32799, L"Play From Cursor", L"SPACE"},
    {32850, L"Audition Track Boundary", L""},
    {32946, L"Pause", L"SPACE"},
    {196, L"Skip Back", L"BACKSPACE"},
    {32930, L"Linear", L""},
    {32931, L"Logarithmic", L""},
    {32938, L"Gapless (use Disc-at-Once)", L""},
    {32918, L"Properties...", L""},
    {32865, L"Remove Corrections", L""},
    {32866, L"Re-Scan Clicks...", L""},
    {32867, L"Super-Scan Clicks...", L""},
    {32939, L"Merge Tracks in Block", L""},
    {32932, L"Play Block - Original", L""},
    {32933, L"Play Block - Corrected", L""},
    {33042, L"Play Block - Noise", L""},
    {32997, L"Cancel Block", L"Q"},
    {115, L"Tip of the Day...", L""},
    {57667, L"&Help Topics", L""},
    {32929, L"On-line support", L""},
    {57664, L"&About Quorvane...", L""},
};

// Joins text and shortcut with two em spaces, so {57600, "Open...", "Ctrl+O"} gives "Open...", two
// em spaces, "Ctrl+O". A change to how the labels are built has to be matched here.
std::wstring Expected(const MenuRow &row) {
    std::wstring label = row.text;
    // An empty shortcut ends at its first character, so the label is the bare text with no
    // trailing spaces.
    if (*row.shortcut)
        label += std::wstring(L"\u2003\u2003") + row.shortcut;
    return label;
}

// Goes through the menu bar in three passes: the titles by position, the rows of kMenuRows by id,
// and last the mapping between command numbers and wx ids for the whole command list. The trace
// names the row's id when a check fails.
TEST_F(ShellWindowTest, EveryMenuItemHasItsIdTextAndShortcutWithoutATab) {
    wxMenuBar *bar = frame_->GetMenuBar();
    // Fatal, because the loop below and the numbered menus further on index up to 6.
    ASSERT_EQ(bar->GetMenuCount(), 7u);
    // Compared with the & still in place, so a lost or moved access key fails as well as a changed
    // word.
    const wchar_t *titles[] = {L"&File",  L"&View", L"Waveform", L"Corrections",
                               L"Tracks", L"Block", L"&Help"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
    for (const MenuRow &row : kMenuRows) {
        SCOPED_TRACE(row.id);
        wxMenuItem *item = bar->FindItem(WxIdOf(row.id));
        // The item is dereferenced on the next lines, so a missing one has to end the test here.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemLabel().ToStdWstring(), Expected(row));
        // wx would bind whatever follows a tab a second time.
        EXPECT_EQ(item->GetItemLabel().Find(L'\t'), wxNOT_FOUND);
        // With no tab in the label wx finds no accelerator of its own, which leaves the keys to
        // the accelerator table tested below.
        EXPECT_EQ(item->GetAccel(), nullptr);
    }
    // Two items carry "Re-Scan Clicks..." and "Cancel Playback": the Waveform and the Block menu, the
    // Corrections and the Tracks menu.
    EXPECT_NE(bar->GetMenu(2)->FindItem(WxIdOf(32871)), nullptr);
    EXPECT_NE(bar->GetMenu(5)->FindItem(WxIdOf(32866)), nullptr);
    // The same id is wanted in both menus. A search from the bar could stop at the first of them
    // and not notice that the other is gone, so each menu is asked by itself.
    EXPECT_NE(bar->GetMenu(3)->FindItem(WxIdOf(32792)), nullptr);
    EXPECT_NE(bar->GetMenu(4)->FindItem(WxIdOf(32792)), nullptr);
    // Ids from 0x8000 up travel through wx moved down, and come back unchanged.
    for (int id : GetMenuCommandIds()) {
        // 0x7fff is the largest signed 16-bit number, the upper bound for the ids a program may
        // give to wx.
        EXPECT_LT(WxIdOf(id), 0x7fff);
        // The span from wxID_LOWEST to wxID_HIGHEST belongs to wx's stock items; a command mapped
        // into it could pick up a stock label or meaning.
        EXPECT_TRUE(WxIdOf(id) < wxID_LOWEST || WxIdOf(id) > wxID_HIGHEST) << id;
        EXPECT_EQ(CommandOf(WxIdOf(id)), id);
    }
}

// GetAccelerators is the raw table, in which a key may occur twice; EffectiveAccelerators is that
// table with only the first entry for a key kept. The test compares the reduced table with the
// list below and then checks that the raw one is longer by exactly one entry.
TEST_F(ShellWindowTest, AcceleratorsAreTheTablesFirstEntryForEachKey) {
    struct Key {
        int flags, code, id;
    };
    const Key keys[] = {
        {wxACCEL_NORMAL, 'Q', 32997},
        {wxACCEL_NORMAL, WXK_NUMPAD_ADD, 32857},
        {wxACCEL_NORMAL, WXK_TAB, 32857},
        {wxACCEL_NORMAL, WXK_ESCAPE, 32792},
        {wxACCEL_NORMAL, WXK_NUMPAD0, 32792},
        {wxACCEL_NORMAL, WXK_F3, 32853},
        {wxACCEL_NORMAL, WXK_INSERT, 32815},
        {wxACCEL_NORMAL, WXK_NUMPAD1, 32778},
        {wxACCEL_NORMAL, 'P', 32798},
        {wxACCEL_SHIFT, 'P', 32798},
        {wxACCEL_SHIFT, WXK_SPACE, 32799},
        {wxACCEL_NORMAL, WXK_NUMPAD3, 32780},
        {wxACCEL_NORMAL, WXK_NUMPAD5, 33044},
        {wxACCEL_NORMAL, WXK_F2, 32854},
        {wxACCEL_NORMAL, WXK_DELETE, 32921},
        {wxACCEL_SHIFT, WXK_F1, 57669},
        {wxACCEL_CTRL, 'B', 190},
        {wxACCEL_CTRL, 'M', 33010},
        {wxACCEL_CTRL, 'O', 57600},
        {wxACCEL_CTRL, 'R', 32868},
        {wxACCEL_CTRL, 'S', 57603},
        {wxACCEL_NORMAL, WXK_F1, 57670},
        {wxACCEL_NORMAL, WXK_NUMPAD6, 32862},
        {wxACCEL_NORMAL, WXK_NUMPAD4, 32861},
        {wxACCEL_NORMAL, WXK_NUMPAD7, 32978},
        {wxACCEL_NORMAL, WXK_NUMPAD9, 32976},
        {wxACCEL_NORMAL, WXK_NUMPAD_DECIMAL, 32948},
        {wxACCEL_NORMAL, WXK_SPACE, 32948},
        {wxACCEL_NORMAL, WXK_BACK, 196},
        {wxACCEL_NORMAL, WXK_RETURN, 196},
        {wxACCEL_NORMAL, WXK_F6, 33020},
        {wxACCEL_NORMAL, WXK_F8, 33019},
        {wxACCEL_NORMAL, WXK_F7, 32905},
        {wxACCEL_NORMAL, WXK_F5, 33064},
        {wxACCEL_CTRL, WXK_NUMPAD_ADD, 33054},
        {wxACCEL_CTRL, WXK_NUMPAD_SUBTRACT, 33055},
        {wxACCEL_CTRL, WXK_NUMPAD_MULTIPLY, 33056},
        {wxACCEL_NORMAL, WXK_NUMPAD2, 32864},
        {wxACCEL_CTRL, 'X', 33023},
        {wxACCEL_NORMAL, '=', 33054},
        {wxACCEL_NORMAL, '-', 33055},
    };
    // Keyed by modifier and key code together, so that plain P and Shift+P count as two keys
    // although both run 32798.
    std::map<std::pair<int, int>, int> effective;
    // insert reports false for a key already present, so this loop also proves that no key is left
    // twice.
    for (const AcceleratorDef &key : EffectiveAccelerators())
        EXPECT_TRUE(effective.insert({{key.flags, key.keyCode}, key.id}).second);
    // Equal sizes here and a match for each listed key below mean the two sets are the same: an
    // extra key fails this line, a missing one the loop.
    EXPECT_EQ(effective.size(), std::size(keys));
    for (const Key &key : keys)
        EXPECT_EQ(effective[std::make_pair(key.flags, key.code)], key.id) << key.code;
    // The second numeric-pad 9 (32863) never takes effect.
    EXPECT_EQ(GetAccelerators().size(), std::size(keys) + 1);
}

// Walks the bar once and compares its buttons with the list in order, skipping the separators,
// which are only counted. For each button it checks the command, both help texts and the picture.
TEST_F(ShellWindowTest, ToolBarHasItsButtonsInOrderWithTheirTips) {
    const std::pair<int, const wchar_t *> tools[] = {
        {57600, L"Open"},
        {32868, L"Record"},
        {32871, L"Re-Scan Clicks"},
        {32775, L"Auto-Scan Options"},
        {32913, L"Find"},
        {32854, L"Find Previous"},
        {32853, L"Find Next"},
        {32778, L"Audition Original"},
        {32780, L"Audition Corrected"},
        {33044, L"Audition Noise"},
        {32804, L"Remove Current"},
        {32815, L"Adjust/Insert"},
        {33023, L"Cut and Splice"},
        {32896, L"Filters"},
        {32798, L"Play From Start"},
        {32799, L"Play From Cursor"},
        {32946, L"Pause"},
        {32792, L"Cancel Playback"},
        {32908, L"Split Track"},
        {32820, L"Merge Tracks"},
        {32850, L"Audition Track Boundary"},
        {32918, L"Properties"},
        {32819, L"Previous Track Marker"},
        {32818, L"Next Track Marker"},
        {57667, L"Help Topics"},
        {57669, L"Context Help"},
    };
    wxToolBar *bar = frame_->GetToolBar();
    ASSERT_NE(bar, nullptr);
    // Position in the expected list. It runs apart from i, which counts separators too.
    size_t next = 0;
    int separators = 0;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase *tool = bar->GetToolByPos(static_cast<int>(i));
        if (tool->IsSeparator()) {
            ++separators;
            continue;
        }
        // Guards the index into the list when the bar has more buttons than expected; too few are
        // caught by the comparison after the loop.
        ASSERT_LT(next, std::size(tools));
        EXPECT_EQ(CommandOf(tool->GetId()), tools[next].first);
        EXPECT_EQ(tool->GetShortHelp(), tools[next].second);
        // The status bar says the same while the pointer rests on the button.
        EXPECT_EQ(tool->GetLongHelp(), tools[next].second);
        // Every button has its own picture, drawn from its SVG at the screen's scale.
        const wxBitmapBundle picture = tool->GetNormalBitmapBundle();
        ASSERT_TRUE(picture.IsOk()) << tools[next].first;
        // The default size times the scale asks for 24 and 48 pixels, as on a screen at 96 and at
        // 192 dpi.
        for (double scale : {1.0, 2.0}) {
            const wxBitmap bitmap = picture.GetBitmap(picture.GetDefaultSize() * scale);
            ASSERT_TRUE(bitmap.IsOk()) << tools[next].first;
            EXPECT_EQ(bitmap.GetWidth(), int(24 * scale));
            // Not blank: some pixels are drawn.
            const wxImage image = bitmap.ConvertToImage();
            // Counts the pixels that are more than half opaque. An image without an alpha channel
            // has no transparent pixels, so all of its pixels count.
            int drawn = 0;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    drawn += !image.HasAlpha() || image.GetAlpha(x, y) > 128;
            // A twentieth of the area must be covered: more than 28 of 576 pixels at the small
            // size, more than 115 of 2304 at the large one.
            EXPECT_GT(drawn, image.GetWidth() * image.GetHeight() / 20) << tools[next].first;
        }
        ++next;
    }
    EXPECT_EQ(next, std::size(tools));
    EXPECT_EQ(separators, 10);
}

// Measures how much wider the bar's best size is than the client area, after the window has been
// set to 1100 pixels. The second half draws a sheet of the pictures for a screenshot and has no
// expectations of its own.
TEST_F(ShellWindowTest, ToolBarFitsAWindow1100PixelsWideButForHelp) {
    frame_->SetSize(frame_->FromDIP(wxSize(1100, 700)));
    // The window system may apply a new size later than the call, so the test pumps events until
    // the frame reports it.
    ASSERT_TRUE(guitest::PumpUntil([&] { return frame_->GetSize().x == frame_->FromDIP(1100); }));
    // The tool bar's own layout pass follows the frame's.
    for (int i = 0; i < 20; ++i) {
        guitest::Pump();
        wxMilliSleep(10);
    }
    wxToolBar *bar = frame_->GetToolBar();
    ASSERT_NE(bar, nullptr);
    // GTK moves the buttons that do not fit into its overflow menu: at most the last two, the least
    // used (help topics and context help, which F1, Shift+F1 and the Help menu also give).
    const wxToolBarToolBase *last = bar->GetToolByPos(int(bar->GetToolsCount()) - 1);
    const wxToolBarToolBase *before = bar->GetToolByPos(int(bar->GetToolsCount()) - 2);
    ASSERT_EQ(CommandOf(last->GetId()), 57669);
    // The overflow takes buttons from the end, so the width allowed below is only meaningful while
    // these two are the last.
    ASSERT_EQ(CommandOf(before->GetId()), 57667);
    // Two buttons and their separator, less the overflow arrow's room, in pixels at 96 dpi.
    EXPECT_LT(bar->GetBestSize().x - frame_->GetClientSize().x, frame_->FromDIP(60));
    guitest::SaveScreenshot(frame_, "main-window-1100");
    // Each picture side by side at 96 and 192 dpi, for the eye.
    std::vector<wxBitmapBundle> pictures;
    // Collects the bundles, not finished bitmaps, so that the paint handler can ask each for two
    // sizes.
    for (size_t i = 0; i < bar->GetToolsCount(); ++i)
        if (const wxToolBarToolBase *tool = bar->GetToolByPos(static_cast<int>(i)); !tool->IsSeparator()) {
            pictures.push_back(tool->GetNormalBitmapBundle());
        }
    // The 26 buttons fill two rows of 13. Cells are 56 by 86 pixels, which with the 8-pixel margin
    // makes a sheet of 736 by 180; a 27th button would start a third row below the edge.
    constexpr int columns = 13;
    auto *sheet = new wxFrame(frame_, wxID_ANY, L"Tool bar pictures", wxDefaultPosition,
                              wxSize(columns * 56 + 8, 2 * 86 + 8));
    sheet->SetBackgroundColour(*wxWHITE);
    // The handler holds references to the local sheet and pictures, so the window must be gone
    // before this test returns.
    sheet->Bind(wxEVT_PAINT, [&](wxPaintEvent &) {
        wxPaintDC dc(sheet);
        for (int i = 0; i < int(pictures.size()); ++i) {
            // Picture 14 falls in column 1 of row 1 and is drawn from x = 8 + 56 = 64, y = 8 + 86
            // = 94.
            const int x = 8 + i % columns * 56, y = 8 + i / columns * 86;
            // As images, so the larger one is drawn at its own pixel size.
            const wxImage one = pictures[size_t(i)].GetBitmap(wxSize(24, 24)).ConvertToImage();
            const wxImage two = pictures[size_t(i)].GetBitmap(wxSize(48, 48)).ConvertToImage();
            // The 12 pixels centre the 24-pixel picture above the 48-pixel one, which starts 30
            // pixels lower.
            dc.DrawBitmap(wxBitmap(one), x + 12, y, true);
            dc.DrawBitmap(wxBitmap(two), x, y + 30, true);
        }
    });
    sheet->Show();
    guitest::PumpUntil([&] { return sheet->IsShownOnScreen(); });
    sheet->Refresh();
    // Paints at once rather than at some later pass, so that the screenshot has the pictures in
    // it.
    sheet->Update();
    guitest::Pump();
    guitest::SaveScreenshot(sheet, "toolbar-pictures");
    // wx deletes a top-level window on a later idle pass, not in this call; the pump that follows
    // gives it the chance while the captured locals still exist.
    sheet->Destroy();
    guitest::Pump();
}

TEST_F(ShellWindowTest, EmptyWindowShowsItsPanesAndSaysWaveNotLoaded) {
    guitest::Pump();
    wxStatusBar *status = frame_->GetStatusBar();
    EXPECT_EQ(status->GetStatusText(1), L" Wave Not Loaded");
    EXPECT_EQ(status->GetStatusText(2), L"Clicks: 0");
    EXPECT_EQ(status->GetStatusText(3), L"Tracks: 0");
    // Waveform above, the 128-pixel band below it, the list on the right.
    const wxRect wave = frame_->GetWaveFrame()->GetRect();
    const wxRect lower = frame_->GetLowerFrame()->GetRect();
    const wxRect list = frame_->GetListFrame()->GetRect();
    EXPECT_EQ(lower.height, 128);
    // GetBottom is the last row inside the rectangle, so one more means that the two panes touch
    // with neither gap nor overlap. GetRight works the same way for the list below.
    EXPECT_EQ(lower.y, wave.GetBottom() + 1);
    EXPECT_EQ(list.x, wave.GetRight() + 1);
    EXPECT_GT(wave.width, list.width);
    EXPECT_NE(frame_->GetWaveFrame()->GetScrollBar(), nullptr);
    guitest::SaveScreenshot(frame_, "main-window-empty");
}

// The enabled state of a menu item after the update-UI pass.
bool IsEnabled(wxMenuBar *bar, int id) {
    // Sends the update-UI events now; without this the item would report the state left by an
    // earlier pass.
    bar->UpdateMenus();
    return bar->FindItem(WxIdOf(id))->IsEnabled();
}

// Takes one document through three stages and checks the same table at each, asking
// GetDocumentCommandState directly. A few commands are also read from the real menu bar, to show
// that the rules reach it.
TEST_F(ShellWindowTest, UpdateStatesFollowTheDocumentEmptyOpenedAndScanned) {
    test_support::TempFolder folder("quorvane-shell");
    const auto wave = folder / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));

    // One command with its expected enabled state at stage 0, 1 and 2.
    struct Row {
        int id;
        bool empty, opened, scanned;
    };
    // enabled for: no file / opened, not scanned / scanned and repaired.
    const Row rows[] = {
        {32773, false, true, true},   // Re-Scan All
        {32871, false, true, true},   // Re-Scan Clicks
        {188, false, true, true},     // Super-Scan Clicks
        {32872, false, true, true},   // Re-Scan Tracks
        {32913, false, true, true},   // Find
        {32865, false, false, false}, // Remove Corrections: no block
        {32939, false, false, false}, // Merge Tracks in Block
        {32868, true, true, true},    // Record
        {57603, false, true, true},   // Save: nothing to save without a file
        {32889, false, false, false}, // Remove Filtering
        {32898, false, false, true},  // Edit Noise Profile: state >= 3
        {32887, false, false, true},  // Normalise: state >= 2
        {32896, false, false, true},  // Filters
        {32899, false, false, true},  // Channel Balance (stereo)
        {33015, false, false, false}, // Undo Volume Changes: gains 1.0
        {32923, false, false, false}, // Undo Cut
        {32996, false, false, false}, // Cue Markers -> Tracks
        {32938, false, false, true},  // Gapless: state > 1
        {32930, true, true, true},    // Linear
        {33068, true, true, true},    // Auto track view
        {33020, true, true, true},    // Overview
    };
    CommandContext context;
    context.view = &settings_->options.View;
    // An ASSERT inside the lambda leaves only the lambda: the rest of the table is skipped for
    // that stage, but the test goes on to the next one.
    auto check = [&](int stage) {
        context.doc = &doc_->GetDoc();
        for (const Row &row : rows) {
            const bool expected = stage == 0 ? row.empty : stage == 1 ? row.opened : row.scanned;
            // An empty result means that the document has no rule for the command, which is a
            // different answer from "disabled".
            std::optional<CommandState> state = GetDocumentCommandState(context, row.id);
            ASSERT_TRUE(state.has_value()) << row.id;
            EXPECT_EQ(state->enabled, expected) << "command " << row.id << " at stage " << stage;
        }
        std::optional<CommandState> overview = GetDocumentCommandState(context, 33020);
        EXPECT_TRUE(overview->checked.value_or(false));
        EXPECT_FALSE(GetDocumentCommandState(context, 57665).has_value()); // Exit is the frame's
    };
    check(0);
    // The menus show what the handled commands' rules say; commands without their windows yet stay off.
    EXPECT_FALSE(IsEnabled(frame_->GetMenuBar(), 32773));
    EXPECT_TRUE(IsEnabled(frame_->GetMenuBar(), 57600));
    EXPECT_FALSE(IsEnabled(frame_->GetMenuBar(), 32896));

    // Opened through the document itself rather than OpenStartFile, which would also scan and so
    // pass over the stage wanted here.
    ASSERT_TRUE(doc_->GetDoc().OpenAudioFile(wave.wstring()));
    // Sets the state by hand, so that the second column is checked against a known one.
    doc_->GetDoc().SetProcessingState(StateWaveNotScanned);
    check(1);
    EXPECT_TRUE(IsEnabled(frame_->GetMenuBar(), 32773));

    ASSERT_TRUE(doc_->RescanAll());
    EXPECT_GE(doc_->GetDoc().GetProcessingState(), StateWaveNotCorrected);
    check(2);
    // A FLAC or APE source cannot be re-scanned as a whole while the waveform view exists.
    EXPECT_TRUE(IsEnabled(frame_->GetMenuBar(), 32773));
}

// Opens two recordings one after the other in the same window, so the FLAC file also replaces a
// document that is already scanned. Each must show a progress dialog on the way and end ready to
// save with its clicks counted.
TEST_F(ShellWindowTest, CommandLineWaveAndFlacOpenScanAndRepairWithProgress) {
    test_support::TempFolder folder("quorvane-shell");
    const auto wave = folder / "side A.wav";
    // The capitals in the extension check that ClassifyStartFile ignores case, as "x.SES" does for
    // sessions.
    const auto flac = folder / "side B.FLAC";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(guitest::ConvertToFlac(wave, flac));
    EXPECT_EQ(ClassifyStartFile(flac.wstring()), StartFileKind::Audio);
    EXPECT_EQ(ClassifyStartFile(L"x.mp3"), StartFileKind::None);
    EXPECT_EQ(ClassifyStartFile(L"x.SES"), StartFileKind::Session);
    EXPECT_EQ(ClassifyStartFile(L"x.bak"), StartFileKind::Session);

    for (const auto &path : {wave, flac}) {
        SCOPED_TRACE(path.string());
        bool progressShown = false;
        wxTimer probe;
        // OpenStartFile does not return until the scan is over, so the dialog has to be noticed
        // from inside it. The timer can fire because events are still handled while the progress
        // shows; it looks for any visible dialog among the top-level windows.
        probe.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
            for (wxWindow *w : wxTopLevelWindows)
                if (w->IsShown() && dynamic_cast<wxDialog *>(w))
                    progressShown = true;
        });
        probe.Start(20);
        ASSERT_TRUE(OpenStartFile(*doc_, path.wstring()));
        probe.Stop();
        EXPECT_TRUE(progressShown);
        EXPECT_EQ(doc_->GetDoc().GetProcessingState(), StateReadyToSave);
        guitest::Pump();
        wxStatusBar *status = frame_->GetStatusBar();
        EXPECT_EQ(status->GetStatusText(1), L" Ready to Save");
        long clicks = 0;
        // Takes what follows the first space, so "Clicks: 12" gives 12; text that is not a number
        // ends the test.
        ASSERT_TRUE(status->GetStatusText(2).AfterFirst(L' ').ToLong(&clicks)) << status->GetStatusText(2);
        EXPECT_GE(clicks, 5);
        EXPECT_NE(frame_->GetDataEnd(), 0);
    }
    guitest::SaveScreenshot(frame_, "main-window-open");
}

// While the scan of an opened recording runs, the status bar says so and shows no counts (its progress
// display lets idle passes through, which must not put the state read-out back); afterwards the
// read-out returns.
TEST_F(ShellWindowTest, StatusBarSaysScanningWhileTheScanRuns) {
    test_support::TempFolder folder("quorvane-scanstatus");
    const auto wave = folder / "side A.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    wxStatusBar *status = frame_->GetStatusBar();
    // One entry for each idle pass during the scan, holding the texts of panes 1, 2 and 3 in that
    // order.
    std::vector<std::vector<wxString>> seen;
    const auto watch = [&](wxIdleEvent &event) {
        // Idle passes before the work starts or after it ends show the normal read-out and must
        // not be recorded.
        if (ProgressBusy::IsActive())
            seen.push_back({status->GetStatusText(1), status->GetStatusText(2), status->GetStatusText(3)});
        // Lets the frame's other idle handlers run too; without it the watcher would hide the very
        // updates it is there to catch.
        event.Skip();
    };
    // The handler is a named object because Unbind finds it again by identity; a second, equal
    // lambda would not match.
    frame_->Bind(wxEVT_IDLE, watch);
    const bool opened = OpenStartFile(*doc_, wave.wstring());
    // Removed before the first ASSERT. A failing one returns from the test, and the frame would be
    // left with a handler that refers to dead locals.
    frame_->Unbind(wxEVT_IDLE, watch);
    ASSERT_TRUE(opened);
    ASSERT_FALSE(seen.empty()) << "the progress display let no idle pass through";
    EXPECT_EQ(seen.front(), (std::vector<wxString>{L"Scanning...", L"", L""}));
    // Later steps post their own texts; the state read-out never shows through while they run.
    for (const std::vector<wxString> &panes : seen)
        EXPECT_TRUE(panes[0] == L"Scanning..." || panes[0] == L"Making Corrections...") << panes[0];
    guitest::Pump();
    EXPECT_EQ(status->GetStatusText(1), L" Ready to Save");
}

// Sends the track list to the frame first as a bare notification, with made-up entries, then
// through a real scan, and compares the end of the menu both times.
TEST_F(ShellWindowTest, TracksMenuListsTheDocumentsTracksAfterItsFixedItems) {
    wxMenu *tracks = frame_->GetTracksMenu();
    ASSERT_NE(tracks, nullptr);
    // The count before any track is listed; track entries are expected from this position on.
    const size_t fixed = tracks->GetMenuItemCount();
    doc_->Notify(change::TracksChanged{{{35001, L"1 First"}, {35002, L"2 Second"}}});
    ASSERT_EQ(tracks->GetMenuItemCount(), fixed + 2);
    EXPECT_EQ(tracks->FindItemByPosition(fixed + 1)->GetItemLabel(), L"2 Second");
    EXPECT_EQ(CommandOf(tracks->FindItemByPosition(fixed)->GetId()), 35001);
    // An empty list must take the earlier entries away and leave the fixed items alone.
    doc_->Notify(change::TracksChanged{});
    EXPECT_EQ(tracks->GetMenuItemCount(), fixed);

    // After a scan the menu is what the document lists.
    test_support::TempFolder folder("quorvane-shell");
    const auto wave = folder / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(OpenStartFile(*doc_, wave.wstring()));
    // The reference is taken after the scan, so it shows the entries the menu should have been
    // filled from.
    const std::vector<TracksMenuEntry> &entries = doc_->GetDoc().GetTrackList().GetTracksMenu();
    ASSERT_EQ(tracks->GetMenuItemCount(), fixed + entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(tracks->FindItemByPosition(fixed + i)->GetItemLabel(), entries[i].text);
}

TEST_F(ShellWindowTest, HorizontalScaleIsCappedByFramesNotBytes) {
    // 3 seconds of 44100 Hz: 132300 frames, 529200 position units.
    frame_->SetDataEnd(4 * 132300);
    // A division is 50 pixels wide, so a view of 1000 pixels has 20 of them.
    const int divisions = frame_->GetWaveFrame()->GetViewClientSize().x / 50;
    ASSERT_GT(divisions, 0);
    // The cap is the first zoom step at which the whole view holds more than the recording. With
    // 20 divisions that is the first step above 132300 / 20 = 6615 frames; the two checks below
    // pin it from both sides.
    const int cap = frame_->GetHorizontalScaleCap();
    const auto &table = published_format::GetWaveZoomSteps();
    EXPECT_GT(int64_t(divisions) * table[cap], 132300);
    EXPECT_LE(int64_t(divisions) * table[cap - 1], 132300);
    // A spin up from the cap is refused, while one from the step below is accepted and lands on
    // the cap.
    EXPECT_FALSE(frame_->OnHorizontalSpin(cap, 1));
    EXPECT_TRUE(frame_->OnHorizontalSpin(cap - 1, 1));
    EXPECT_EQ(frame_->GetHorizontalScaleIndex(), cap);
    // With no data there is nothing to zoom, so even a low step is refused.
    frame_->SetDataEnd(0);
    EXPECT_FALSE(frame_->OnHorizontalSpin(4, 1));
}

// Sets steps from each part of the zoom table and reads the unit and number shown in the control
// bar, then does the same for the vertical scale and the trace separation, including their limits.
TEST_F(ShellWindowTest, ScaleReadoutUnitsFollowTheStep) {
    // One hour at 44100 Hz with four position units to a frame, 635040000 units in all.
    frame_->SetDataEnd(4 * int64_t(44100) * 3600);
    // The tables are shared and depend on the sample rate, so they are loaded for this rate before
    // any step is set.
    published_format::LoadZoomTables(44100);
    frame_->SetHorizontalScale(4, true);
    EXPECT_EQ(frame_->GetControlBar()->horizontalUnit->GetLabel(), L"H Smp/Div");
    EXPECT_EQ(frame_->GetControlBar()->horizontalValue->GetValue(), L"50");
    frame_->SetHorizontalScaleStep(13);
    EXPECT_EQ(frame_->GetControlBar()->horizontalUnit->GetLabel(), L"H Sec/Div");
    EXPECT_EQ(frame_->GetControlBar()->horizontalValue->GetValue(), L"1.0");
    frame_->SetHorizontalScaleStep(20);
    EXPECT_EQ(frame_->GetControlBar()->horizontalUnit->GetLabel(), L"H Min/Div");
    EXPECT_EQ(frame_->GetControlBar()->horizontalValue->GetValue(), L"5.0");
    EXPECT_EQ(settings_->options.View.WaveScale, 20);
    // Vertical: refused with Auto S. or beyond the table.
    EXPECT_TRUE(frame_->OnVerticalSpin(5, 1));
    // The accepted spin from 5 gives a value of 1000; the next one, from 6, is refused.
    EXPECT_EQ(frame_->GetVerticalScaleValue(), 1000);
    EXPECT_FALSE(frame_->OnVerticalSpin(6, 1));
    // Trace separation: the up arrow lowers it, within 0-8.
    frame_->OnTraceSpin(2, 1);
    EXPECT_EQ(frame_->GetControlBar()->traceSep->GetValue(), L"1");
    // The setting is kept in units of 50 for each step of the control, so 1 is stored as 50, and
    // the 200 set below comes back as 4.
    EXPECT_EQ(settings_->options.View.TraceSep, 50);
    // Already at the lower limit, so the up arrow leaves it at 0.
    frame_->OnTraceSpin(0, 1);
    EXPECT_EQ(frame_->GetControlBar()->traceSep->GetValue(), L"0");
    // Switching the display puts the spin back on the view's separation.
    settings_->options.View.TraceSep = 200;
    doc_->GetDoc().SetWaveDisplay(false);
    EXPECT_EQ(frame_->GetControlBar()->traceSpin->GetValue(), 4);
    EXPECT_EQ(frame_->GetControlBar()->traceSep->GetValue(), L"4");
    EXPECT_FALSE(frame_->IsWaveMode());
}

TEST_F(ShellWindowTest, CursorReadoutCountsFromTheTimeOrigin) {
    published_format::LoadZoomTables(44100);
    // The origin is given in frames, here one second into the recording, while ShowCursorPosition
    // takes position units, four to a frame.
    frame_->SetTimeOrigin(44100);
    // 11025 frames before the origin are a quarter of a second: minus sign, minutes, seconds, then
    // 250 thousandths.
    frame_->ShowCursorPosition(4 * (44100 - 11025), false);
    EXPECT_EQ(frame_->GetControlBar()->cursor->GetValue(), L"-00:00:250");
    // 61 seconds and 441 frames after the origin; 441 / 44100 is 10 thousandths, which is padded
    // to three digits.
    frame_->ShowCursorPosition(4 * (44100 + 44100 * 61 + 441), false);
    EXPECT_EQ(frame_->GetControlBar()->cursor->GetValue(), L"01:01:010");
}

TEST_F(ShellWindowTest, EnableControlsTogglesToolBarPanesAndTheFirstSixMenus) {
    frame_->EnableControls(false);
    wxMenuBar *bar = frame_->GetMenuBar();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FALSE(bar->IsEnabledTop(i));
    // Help, the seventh menu, stays usable while the others are off.
    EXPECT_TRUE(bar->IsEnabledTop(6));
    EXPECT_FALSE(frame_->GetToolBar()->IsEnabled());
    EXPECT_FALSE(frame_->GetListFrame()->IsEnabled());
    frame_->EnableControls(true);
    EXPECT_TRUE(bar->IsEnabledTop(0));
    EXPECT_TRUE(frame_->GetLowerFrame()->IsEnabled());
}

// Runs the Devices command from its menu event to the saved settings, with two made-up inputs in
// place of real hardware. The second is chosen, and it must be found again as an index, as a name,
// and by a fresh settings object.
TEST_F(ShellWindowTest, DevicesCommandStoresTheChoiceByIndexAndName) {
    FakeAudioBackend backend;
    backend.AddDevice(AudioDirection::Input, {L"Line In", 2, {}, {}});
    backend.AddDevice(AudioDirection::Input, {L"Phono Preamp", 2, {}, {}});
    ApplicationCommands::SetAudioBackend(&backend);
    // Answers the modal dialog once it shows: the phono input, then OK.
    bool answered = false;
    wxTimer answer;
    // The command below blocks in the dialog's modal loop, so the answer has to come from a timer
    // that fires inside that loop.
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        for (wxWindow *w : wxTopLevelWindows)
            if (auto *dialog = dynamic_cast<CDevicesDlg *>(w); dialog && dialog->IsModal() && !answered) {
                // Set before anything else, so that a further tick during the screenshot or the
                // closing does not answer twice.
                answered = true;
                guitest::SaveScreenshot(dialog, "devices-from-menu");
                // Entry 2 of the choice is stored as device 1, the second input added: the list
                // has one entry ahead of the devices.
                dialog->GetRecordChoice()->SetSelection(2);
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(dialog->FindWindow(wxID_OK));
                dialog->GetEventHandler()->ProcessEvent(ok);
            }
    });
    answer.Start(50);
    wxCommandEvent devices(wxEVT_MENU, WxIdOf(32972));
    frame_->GetEventHandler()->ProcessEvent(devices);
    answer.Stop();
    // The backend is a local object, so the pointer to it is withdrawn before any check can end
    // the test.
    ApplicationCommands::SetAudioBackend(nullptr);
    EXPECT_TRUE(answered);
    EXPECT_EQ(settings_->options.Global.InputDevice, 1);
    // The name is stored next to the index, and both must point at the same device.
    EXPECT_EQ(ApplicationCommands::GetRegistry()->GetString(L"Settings", L"InputDeviceName", L""),
              L"Phono Preamp");
    // The group was saved: a fresh settings object reads it back.
    ApplicationSettings reread;
    reread.options.Load(*reread.root);
    EXPECT_EQ(reread.options.Global.InputDevice, 1);
}

// Calls the static ScrollTarget alone, so it needs neither a window nor the fixture.
TEST(CChildFrameTest, ScrollTargetsMoveByDivisionsOrToTheThumb) {
    struct Row {
        wxEventType code;
        int64_t expected;
    };
    // From these two numbers a line moves by 4 * 100 = 400 and a page by five times that, 2000.
    // Dragging the thumb ignores the old position and gives 1000 * 4 = 4000, and the "top" event
    // leaves the position as it was.
    const int64_t p = 400000, s = 100;
    const Row rows[] = {
        {wxEVT_SCROLL_LINEUP, p - 400},      {wxEVT_SCROLL_LINEDOWN, p + 400},
        {wxEVT_SCROLL_PAGEUP, p - 2000},     {wxEVT_SCROLL_PAGEDOWN, p + 2000},
        {wxEVT_SCROLL_THUMBTRACK, 1000 * 4}, {wxEVT_SCROLL_TOP, p},
    };
    for (const Row &row : rows)
        EXPECT_EQ(CChildFrame::ScrollTarget(row.code, p, s, 1000, 1000), row.expected);
}

} // namespace
