#pragma once
// The main window's menus, accelerators and tool bar as data: the numeric command ids (which double
// as tool-tip and help ids), the texts and the keys. Menu labels hold no shortcut of their own: the
// key a label mentions is shown beside it in a form wx does not bind, and keys come only from the
// accelerator table.
#include <string>
#include <vector>

enum class MenuKind { Normal, Check, Separator, Submenu, RecentFiles, TracksList };

struct MenuItemDef {
    int id = 0;
    // The text without the shortcut.
    const wchar_t *text = L"";
    // The shortcut the label mentions ("Ctrl+O"), or empty.
    const wchar_t *shortcut = L"";
    MenuKind kind = MenuKind::Normal;
    std::vector<MenuItemDef> items;
};

struct MenuDef {
    const wchar_t *title;
    std::vector<MenuItemDef> items;
};

// Modifier flags as wx's accelerator flags.
struct AcceleratorDef {
    int flags;
    int keyCode;
    int id;
};

struct ToolDef {
    // 0 is a separator.
    int id;
    // The tool tip, also shown in the status bar while the pointer is over the button.
    const wchar_t *tip;
    // The picture's file name in resources/gui/toolbar/, without ".svg".
    const char *picture = "";
};

// The menu the user works with (the document's menu).
const std::vector<MenuDef> &GetDocumentMenus();
// The frame's own menu, for when no document is shown.
const std::vector<MenuDef> &GetFrameMenus();
// Every key of the main window, first entry first (a key listed twice keeps its first command).
const std::vector<AcceleratorDef> &GetAccelerators();
const std::vector<ToolDef> &GetToolBarButtons();

// wx takes menu ids below 0x7fff only: commands from 0x8000 up are moved down to 6000 and up, past
// the ids wx keeps for itself (4999-5999), and moved back when their events arrive.
int WxIdOf(int command);
int CommandOf(int wxId);

// The label shown for an item: its text, and its shortcut set apart by wide spaces.
std::wstring MenuLabel(const MenuItemDef &item);
// Every command id of the menus, the tool bar and the keys, once each.
std::vector<int> GetMenuCommandIds();
// The keys without the repeats that would not take effect.
std::vector<AcceleratorDef> EffectiveAccelerators();

// Command ids used by the frame and the application.
namespace cmd {
enum : int {
    TipOfTheDay = 115,
    SuperScanClicks = 188,
    BatchOpen = 190,
    SkipBack = 196,
    LeftChannel = 200,
    RightChannel = 201,
    AutoSave = 204,
    ReScanAll = 32773,
    AutoScanOptions = 32775,
    AuditionOriginal = 32778,
    AuditionCorrected = 32780,
    Grid = 32783,
    Scale = 32784,
    CancelPlayback = 32792,
    PlayFromStart = 32798,
    PlayFromCursor = 32799,
    RemoveCurrent = 32804,
    AdjustInsert = 32815,
    NextTrackMarker = 32818,
    PreviousTrackMarker = 32819,
    MergeTracks = 32820,
    SaveAndClose = 32826,
    AuditionBoundary = 32850,
    FindNext = 32853,
    FindPrevious = 32854,
    InsertCue = 32857,
    Signature = 32860,
    RemoveCorrections = 32865,
    BlockReScan = 32866,
    BlockSuperScan = 32867,
    RecordNew = 32868,
    ReScanClicks = 32871,
    ReScanTracks = 32872,
    Normalise = 32887,
    RemoveFiltering = 32889,
    GotoMaxSample = 32890,
    HideNormalisation = 32891,
    Filters = 32896,
    EditNoiseProfile = 32898,
    ChannelBalance = 32899,
    Status = 32900,
    Spectrum = 32905,
    FineLineTrace = 32906,
    Paths = 32907,
    SplitTrack = 32908,
    List = 32912,
    Find = 32913,
    Properties = 32918,
    Delete = 32921,
    UndoCut = 32923,
    SpliceFirst = 32926,
    SpliceLast = 32928,
    OnlineSupport = 32929,
    FadeLinear = 32930,
    FadeLogarithmic = 32931,
    PlayBlockOriginal = 32932,
    PlayBlockCorrected = 32933,
    CutBlock = 32937,
    Gapless = 32938,
    MergeTracksInBlock = 32939,
    BackgroundClassic = 32942,
    BackgroundWhite = 32943,
    BackgroundGrey = 32944,
    Pause = 32946,
    PauseKey = 32948,
    Devices = 32972,
    ShrinkCorrection = 32979,
    CueMarkersToTracks = 32996,
    CancelBlock = 32997,
    SessionProperties = 32999,
    MergeOpen = 33010,
    ExternalEncoders = 33013,
    UndoVolume = 33015,
    Spectrogram = 33019,
    Overview = 33020,
    SplashScreen = 33022,
    CutAndSplice = 33023,
    LoadSettings = 33038,
    SaveSettings = 33039,
    ShowTrackTimes = 33040,
    PlayBlockNoise = 33042,
    AuditionNoise = 33044,
    SaveSession = 33051,
    ZoomIn = 33054,
    ZoomOut = 33055,
    ZoomToSelection = 33056,
    SwitchDisplay = 33064,
    AutoTrackView = 33068,
    Amplify = 33070,
    TrackItemFirst = 35000,
    TrackItemLast = 35500,
    FileOpen = 57600,
    RestoreSession = 57601,
    FileSave = 57603,
    SaveSessionAs = 57604,
    RecentFile1 = 57616,
    Exit = 57665,
    About = 57664,
    HelpTopics = 57667,
    ContextHelp = 57669,
    Help = 57670,
    ToolBar = 59392,
    StatusBar = 59393,
    // The waveform view's own steps, reached by keys (and the play button) rather than menus.
    PlayButton = 9999,
    ZoomOutStep = 32861,
    ZoomInStep = 32862,
    VerticalFiner = 32863,
    VerticalCoarser = 32864,
    SpeedFaster = 32976,
    SpeedSlower = 32978,
};
} // namespace cmd
