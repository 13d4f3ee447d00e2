/*
 * Holds the main window's commands as constant tables and derives from them what the window code
 * needs. The menus, keys and tool bar are each built on the first call of their getter and then
 * shared by reference. GetMenuCommandIds gathers the ids from all three, and EffectiveAccelerators
 * thins out the key table. MenuLabel turns one menu entry into its visible text. WxIdOf and
 * CommandOf translate ids on the way into wx and back, since the tables themselves hold the
 * untranslated command numbers.
 */
#include "app/base/CommandTables.h"

#include <set>
#include <utility>

#include <wx/accel.h>
#include <wx/defs.h>

namespace {

// The entry keeps the two pointers and not the characters, so pass string literals or other text
// that lives as long as the tables. The shortcut may be empty but not null, because MenuLabel
// reads its first character. It is only shown: a new key also needs a line in GetAccelerators.
MenuItemDef Item(int id, const wchar_t *text, const wchar_t *shortcut = L"") {
    return {id, text, shortcut, MenuKind::Normal, {}};
}
// Differs from Item in the kind alone; CollectIds counts both kinds as commands.
MenuItemDef Check(int id, const wchar_t *text, const wchar_t *shortcut = L"") {
    return {id, text, shortcut, MenuKind::Check, {}};
}
// Id 0 stands for no command, and the kind keeps it out of CollectIds.
MenuItemDef Separator() {
    return {0, L"", L"", MenuKind::Separator, {}};
}
// The heading has no command of its own, hence id 0; the commands sit in the nested items, which
// CollectIds reaches by recursion.
MenuItemDef Submenu(const wchar_t *text, std::vector<MenuItemDef> items) {
    return {0, text, L"", MenuKind::Submenu, std::move(items)};
}
// Marks the place of the recent files with the first id of their range. Because of its own kind,
// CollectIds passes over it, so GetMenuCommandIds does not report RecentFile1.
MenuItemDef RecentFiles() {
    return {cmd::RecentFile1, L"Recent File", L"", MenuKind::RecentFiles, {}};
}

} // namespace

// The same command may stand in several menus: CancelPlayback is under both Corrections and
// Tracks. The shortcut texts are not checked against the key table and can name a key that sends
// another id: "Del" is shown beside RemoveCurrent, while the Delete key sends cmd::Delete. The
// last Tracks entry is a placeholder with the first track id and an empty text, and like the
// recent files it is not collected as a command.
const std::vector<MenuDef> &GetDocumentMenus() {
    static const std::vector<MenuDef> menus = {
        {L"&File",
         {Item(cmd::FileOpen, L"Open...", L"Ctrl+O"),
          Item(cmd::MergeOpen, L"Merge Open...", L"Ctrl+M"),
          Item(cmd::BatchOpen, L"Batch Open...", L"Ctrl+B"),
          Separator(),
          Item(cmd::FileSave, L"Save...", L"Ctrl+S"),
          Item(cmd::SaveAndClose, L"Save && Close..."),
          Separator(),
          Item(cmd::RestoreSession, L"Restore Session..."),
          Item(cmd::SaveSession, L"Save Session..."),
          Item(cmd::SaveSessionAs, L"Save Session As ..."),
          Check(cmd::AutoSave, L"AutoSave"),
          Item(cmd::SessionProperties, L"Session File Properties..."),
          Separator(),
          Item(cmd::RecordNew, L"Record New Wave File...", L"Ctrl+R"),
          Separator(),
          Item(cmd::Paths, L"Paths..."),
          Item(cmd::Devices, L"Devices..."),
          Item(cmd::ExternalEncoders, L"External Encoders..."),
          Item(cmd::LoadSettings, L"Load Settings..."),
          Item(cmd::SaveSettings, L"Save Settings..."),
          Separator(),
          RecentFiles(),
          Separator(),
          Item(cmd::Exit, L"E&xit")}},
        {L"&View",
         {Check(cmd::Overview, L"Overview", L"F6"),
          Check(cmd::Spectrum, L"Spectrum", L"F7"),
          Check(cmd::Spectrogram, L"Spectrogram", L"F8"),
          Check(cmd::Signature, L"Signature"),
          Separator(),
          Check(cmd::Grid, L"Grid"),
          Check(cmd::Scale, L"Scale"),
          Check(cmd::ShowTrackTimes, L"Show Track Times"),
          Submenu(L"Background",
                  {Check(cmd::BackgroundClassic, L"Classic"), Check(cmd::BackgroundWhite, L"White"),
                   Check(cmd::BackgroundGrey, L"Grey")}),
          Check(cmd::FineLineTrace, L"Fine-Line Trace"),
          Check(cmd::HideNormalisation, L"Hide Normalisation"),
          Check(cmd::AutoTrackView, L"Auto track view"),
          Separator(),
          Item(cmd::ZoomIn, L"Zoom in", L"Ctrl++"),
          Item(cmd::ZoomOut, L"Zoom out", L"Ctrl+-"),
          Item(cmd::ZoomToSelection, L"Zoom to Selection", L"Ctrl+*"),
          Separator(),
          Check(cmd::ToolBar, L"Toolbar"),
          Check(cmd::StatusBar, L"Status Bar"),
          Check(cmd::SplashScreen, L"Splash Screen")}},
        {L"Waveform",
         {Item(cmd::UndoCut, L"Undo Cut"), Separator(), Item(cmd::ReScanClicks, L"Re-Scan Clicks..."),
          Item(cmd::SuperScanClicks, L"Super-Scan Clicks..."), Item(cmd::ReScanTracks, L"Re-Scan Tracks..."),
          Item(cmd::ReScanAll, L"Re-Scan All..."), Item(cmd::AutoScanOptions, L"Auto-Scan Options..."),
          Separator(), Item(cmd::UndoVolume, L"Undo Volume Changes"),
          Item(cmd::GotoMaxSample, L"Goto Max Sample"), Item(cmd::Amplify, L"Amplify..."),
          Item(cmd::Normalise, L"Normalise..."), Item(cmd::ChannelBalance, L"Channel Balance..."),
          Separator(), Item(cmd::RemoveFiltering, L"Remove Filtering"), Item(cmd::Filters, L"Filters..."),
          Item(cmd::EditNoiseProfile, L"Edit Noise Profile..."), Separator(),
          Item(cmd::Status, L"Status...")}},
        {L"Corrections",
         {Item(cmd::RemoveCurrent, L"Remove Current", L"Del"),
          Submenu(L"Stereo",
                  {Check(cmd::LeftChannel, L"Left Channel"), Check(cmd::RightChannel, L"Right Channel")}),
          Item(cmd::AdjustInsert, L"Adjust/Insert", L"Ins"), Item(cmd::ShrinkCorrection, L"Shrink", L"Pg Dn"),
          Item(cmd::CutAndSplice, L"Cut and Splice"), Item(cmd::InsertCue, L"Insert Cue", L"TAB"),
          Separator(), Item(cmd::Find, L"Find..."), Item(cmd::FindNext, L"Find Next", L"F3"),
          Item(cmd::FindPrevious, L"Find Previous", L"F2"), Item(cmd::List, L"List..."), Separator(),
          Submenu(L"Audition", {Item(cmd::AuditionOriginal, L"Audition Original", L"NUM 1"),
                                Item(cmd::AuditionCorrected, L"Audition Corrected", L"NUM 3"),
                                Item(cmd::AuditionNoise, L"Audition Noise", L"NUM 5")}),
          Item(cmd::CancelPlayback, L"Cancel Playback", L"Esc")}},
        {L"Tracks",
         {Item(cmd::NextTrackMarker, L"Next Track Marker"),
          Item(cmd::PreviousTrackMarker, L"Previous Track Marker"),
          Separator(),
          Item(cmd::SplitTrack, L"Split Track"),
          Item(cmd::MergeTracks, L"Merge Tracks"),
          Item(cmd::CueMarkersToTracks, L"Cue Markers -> Tracks"),
          Separator(),
          Submenu(L"Play Track", {Item(cmd::PlayFromStart, L"Play FromStart", L"P"),
                                  Item(cmd::PlayFromCursor, L"Play From Cursor", L"SPACE")}),
          Item(cmd::AuditionBoundary, L"Audition Track Boundary"),
          Item(cmd::Pause, L"Pause", L"SPACE"),
          Item(cmd::SkipBack, L"Skip Back", L"BACKSPACE"),
          Item(cmd::CancelPlayback, L"Cancel Playback", L"Esc"),
          Separator(),
          Submenu(L"Fade Type",
                  {Check(cmd::FadeLinear, L"Linear"), Check(cmd::FadeLogarithmic, L"Logarithmic")}),
          Check(cmd::Gapless, L"Gapless (use Disc-at-Once)"),
          Item(cmd::Properties, L"Properties..."),
          Separator(),
          {cmd::TrackItemFirst, L"", L"", MenuKind::TracksList, {}}}},
        {L"Block",
         {Item(cmd::RemoveCorrections, L"Remove Corrections"), Item(cmd::BlockReScan, L"Re-Scan Clicks..."),
          Item(cmd::BlockSuperScan, L"Super-Scan Clicks..."),
          Item(cmd::MergeTracksInBlock, L"Merge Tracks in Block"),
          Item(cmd::CutAndSplice, L"Cut and Splice", L"Ctrl+X"), Separator(),
          Item(cmd::PlayBlockOriginal, L"Play Block - Original"),
          Item(cmd::PlayBlockCorrected, L"Play Block - Corrected"),
          Item(cmd::PlayBlockNoise, L"Play Block - Noise"), Separator(),
          Item(cmd::CancelBlock, L"Cancel Block", L"Q")}},
        {L"&Help",
         {Item(cmd::TipOfTheDay, L"Tip of the Day..."), Separator(), Item(cmd::HelpTopics, L"&Help Topics"),
          Item(cmd::OnlineSupport, L"On-line support"), Separator(),
          Item(cmd::About, L"&About Quorvane...")}},
    };
    return menus;
}

// Reuses command ids of the document's menus, sometimes under another text: FileOpen reads
// "Open..." there and "Load New Wave File..." here. GetMenuCommandIds does not walk this table, so
// a command added only here would be absent from its result.
const std::vector<MenuDef> &GetFrameMenus() {
    static const std::vector<MenuDef> menus = {
        {L"&File",
         {Item(cmd::FileOpen, L"Load New Wave File..."), Item(cmd::SaveAndClose, L"Save && Close..."),
          Item(cmd::RestoreSession, L"Restore Session..."), Item(cmd::SaveSessionAs, L"Save Session..."),
          Separator(), RecentFiles(), Separator(), Item(cmd::Exit, L"E&xit")}},
        {L"&View",
         {Check(cmd::Grid, L"Grid"), Check(cmd::Scale, L"Scale"), Check(cmd::ToolBar, L"Toobar"),
          Check(cmd::StatusBar, L"Status Bar")}},
    };
    return menus;
}

// Order matters where a key and its modifiers occur twice, since EffectiveAccelerators keeps the
// earlier entry: numpad 9 without a modifier stays with SpeedFaster and not VerticalFiner. The
// same key under another modifier is a separate entry, as with F1 for Help and Shift+F1 for
// ContextHelp. Some keys send an id of their own instead of the menu's: Space sends PauseKey,
// while the Pause item sends Pause, so a handler has to know both.
const std::vector<AcceleratorDef> &GetAccelerators() {
    static const std::vector<AcceleratorDef> keys = {
        {wxACCEL_NORMAL, 'Q', cmd::CancelBlock},
        {wxACCEL_NORMAL, WXK_NUMPAD_ADD, cmd::InsertCue},
        {wxACCEL_NORMAL, WXK_TAB, cmd::InsertCue},
        {wxACCEL_NORMAL, WXK_ESCAPE, cmd::CancelPlayback},
        {wxACCEL_NORMAL, WXK_NUMPAD0, cmd::CancelPlayback},
        {wxACCEL_NORMAL, WXK_F3, cmd::FindNext},
        {wxACCEL_NORMAL, WXK_INSERT, cmd::AdjustInsert},
        {wxACCEL_NORMAL, WXK_NUMPAD1, cmd::AuditionOriginal},
        {wxACCEL_NORMAL, 'P', cmd::PlayFromStart},
        {wxACCEL_SHIFT, 'P', cmd::PlayFromStart},
        {wxACCEL_SHIFT, WXK_SPACE, cmd::PlayFromCursor},
        {wxACCEL_NORMAL, WXK_NUMPAD3, cmd::AuditionCorrected},
        {wxACCEL_NORMAL, WXK_NUMPAD5, cmd::AuditionNoise},
        {wxACCEL_NORMAL, WXK_F2, cmd::FindPrevious},
        {wxACCEL_NORMAL, WXK_DELETE, cmd::Delete},
        {wxACCEL_SHIFT, WXK_F1, cmd::ContextHelp},
        {wxACCEL_CTRL, 'B', cmd::BatchOpen},
        {wxACCEL_CTRL, 'M', cmd::MergeOpen},
        {wxACCEL_CTRL, 'O', cmd::FileOpen},
        {wxACCEL_CTRL, 'R', cmd::RecordNew},
        {wxACCEL_CTRL, 'S', cmd::FileSave},
        {wxACCEL_NORMAL, WXK_F1, cmd::Help},
        {wxACCEL_NORMAL, WXK_NUMPAD6, cmd::ZoomInStep},
        {wxACCEL_NORMAL, WXK_NUMPAD4, cmd::ZoomOutStep},
        {wxACCEL_NORMAL, WXK_NUMPAD7, cmd::SpeedSlower},
        {wxACCEL_NORMAL, WXK_NUMPAD9, cmd::SpeedFaster},
        {wxACCEL_NORMAL, WXK_NUMPAD_DECIMAL, cmd::PauseKey},
        {wxACCEL_NORMAL, WXK_SPACE, cmd::PauseKey},
        {wxACCEL_NORMAL, WXK_BACK, cmd::SkipBack},
        {wxACCEL_NORMAL, WXK_RETURN, cmd::SkipBack},
        {wxACCEL_NORMAL, WXK_F6, cmd::Overview},
        {wxACCEL_NORMAL, WXK_F8, cmd::Spectrogram},
        {wxACCEL_NORMAL, WXK_F7, cmd::Spectrum},
        {wxACCEL_NORMAL, WXK_F5, cmd::SwitchDisplay},
        {wxACCEL_CTRL, WXK_NUMPAD_ADD, cmd::ZoomIn},
        {wxACCEL_CTRL, WXK_NUMPAD_SUBTRACT, cmd::ZoomOut},
        {wxACCEL_CTRL, WXK_NUMPAD_MULTIPLY, cmd::ZoomToSelection},
        {wxACCEL_NORMAL, WXK_NUMPAD9, cmd::VerticalFiner},
        {wxACCEL_NORMAL, WXK_NUMPAD2, cmd::VerticalCoarser},
        {wxACCEL_CTRL, 'X', cmd::CutAndSplice},
        // The main keyboard's "=+" and "-_" keys.
        {wxACCEL_NORMAL, '=', cmd::ZoomIn},
        {wxACCEL_NORMAL, '-', cmd::ZoomOut},
    };
    return keys;
}

namespace {
// Adds to the set and never clears it, so one set can gather several menus in turn.
void CollectIds(const std::vector<MenuItemDef> &items, std::set<int> &ids) {
    for (const MenuItemDef &item : items) {
        // Separators and submenu headings carry id 0, and the two list placeholders carry the
        // first id of a range; none of them is a single command.
        if (item.kind == MenuKind::Normal || item.kind == MenuKind::Check)
            ids.insert(item.id);
        // For an entry without nested items the list is empty, which ends the recursion.
        CollectIds(item.items, ids);
    }
}
} // namespace

// The result is in ascending order without repeats, whatever the order of the tables, because the
// ids pass through a std::set. They are command numbers, not wx ids: use WxIdOf before handing one
// to wx.
std::vector<int> GetMenuCommandIds() {
    std::set<int> ids;
    for (const MenuDef &menu : GetDocumentMenus())
        CollectIds(menu.items, ids);
    // This adds ContextHelp, which has a button but no menu entry; the separators with id 0 are
    // left out.
    for (const ToolDef &tool : GetToolBarButtons())
        if (tool.id != 0)
            ids.insert(tool.id);
    // Reads the full key table and not the effective one, so VerticalFiner is reported although
    // its only key goes to an earlier entry.
    for (const AcceleratorDef &key : GetAccelerators())
        ids.insert(key.id);
    return {ids.begin(), ids.end()};
}

// Keeps the table's order and drops later repeats, so an entry added at the end for a key already
// taken has no effect.
std::vector<AcceleratorDef> EffectiveAccelerators() {
    std::vector<AcceleratorDef> result;
    // The modifier flags belong to the key: 'P' and Shift+'P' are two different pairs and both
    // stay.
    std::set<std::pair<int, int>> seen;
    // insert reports true only for a pair not seen before, so the first entry for a key is the one
    // copied.
    for (const AcceleratorDef &key : GetAccelerators())
        if (seen.insert({key.flags, key.keyCode}).second)
            result.push_back(key);
    return result;
}

// Buttons appear in this order, and an entry with id 0 parts two groups; it leaves the picture at
// its default, an empty name. The ids are command numbers, as in the menus.
const std::vector<ToolDef> &GetToolBarButtons() {
    static const std::vector<ToolDef> tools = {
        {cmd::FileOpen, L"Open", "open"},
        {cmd::RecordNew, L"Record", "record"},
        {0, L""},
        {cmd::ReScanClicks, L"Re-Scan Clicks", "rescan-clicks"},
        {cmd::AutoScanOptions, L"Auto-Scan Options", "autoscan-options"},
        {0, L""},
        {cmd::Find, L"Find", "find"},
        {cmd::FindPrevious, L"Find Previous", "find-previous"},
        {cmd::FindNext, L"Find Next", "find-next"},
        {0, L""},
        {cmd::AuditionOriginal, L"Audition Original", "audition-original"},
        {cmd::AuditionCorrected, L"Audition Corrected", "audition-corrected"},
        {cmd::AuditionNoise, L"Audition Noise", "audition-noise"},
        {0, L""},
        {cmd::RemoveCurrent, L"Remove Current", "remove-current"},
        {cmd::AdjustInsert, L"Adjust/Insert", "adjust-insert"},
        {0, L""},
        {cmd::CutAndSplice, L"Cut and Splice", "cut-splice"},
        {0, L""},
        {cmd::Filters, L"Filters", "filters"},
        {0, L""},
        {cmd::PlayFromStart, L"Play From Start", "play-from-start"},
        {cmd::PlayFromCursor, L"Play From Cursor", "play-from-cursor"},
        {0, L""},
        {cmd::Pause, L"Pause", "pause"},
        {cmd::CancelPlayback, L"Cancel Playback", "cancel-playback"},
        {0, L""},
        {cmd::SplitTrack, L"Split Track", "split-track"},
        {cmd::MergeTracks, L"Merge Tracks", "merge-tracks"},
        {cmd::AuditionBoundary, L"Audition Track Boundary", "audition-boundary"},
        {cmd::Properties, L"Properties", "track-properties"},
        {cmd::PreviousTrackMarker, L"Previous Track Marker", "previous-marker"},
        {cmd::NextTrackMarker, L"Next Track Marker", "next-marker"},
        {0, L""},
        {cmd::HelpTopics, L"Help Topics", "help-topics"},
        {cmd::ContextHelp, L"Context Help", "context-help"},
    };
    return tools;
}

// For FileOpen the result is "Open...", two em spaces and "Ctrl+O"; an entry without a shortcut
// gives its text alone. Ampersands are left in, since wx reads a single one as the mnemonic mark
// and a double one as a literal "&".
std::wstring MenuLabel(const MenuItemDef &item) {
    std::wstring label = item.text;
    if (*item.shortcut) {
        // Em spaces: a tab would make wx bind the key a second time.
        label += L"\u2003\u2003";
        label += item.shortcut;
    }
    return label;
}

namespace {
constexpr int kHighCommands = 0x8000;
// Raising this base uses up room at the top: the highest command, StatusBar at 59393, becomes
// 32625, and CommandOf moves back ids only up to 32766.
constexpr int kHighBase = 6000;
} // namespace

// FileOpen, 57600, becomes 57600 - 32768 + 6000 = 30832. A command below 0x8000, such as BatchOpen
// at 190, is passed on unchanged.
int WxIdOf(int command) {
    return command >= kHighCommands ? command - kHighCommands + kHighBase : command;
}

// Undoes WxIdOf for commands below 6000 and for those from 0x8000 to 59534: 30832 comes back as
// 57600.
int CommandOf(int wxId) {
    // The base cancels out in the upper bound, which leaves 0x7fff itself as the first id not
    // moved.
    return wxId >= kHighBase && wxId < kHighBase + 0x7fff - kHighBase ? wxId - kHighBase + kHighCommands
                                                                      : wxId;
}
