#pragma once
// The main window: menus, accelerators, tool bar, the control bar on the left, the status bar, and the
// document's three views tiled in its client area (waveform view above, the 128-pixel lower view
// below it, the correction list as a column on the right), with the fade editor and time-scale
// strips over the waveform view. It keeps the display state the views share: display mode, scale
// steps, cursor read-out, time origin and the end of the data.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/progress/ModelessHost.h"
#include "app/views/ViewHost.h"

#include <wx/docview.h>
#include <wx/weakref.h>

class ApplicationCommands;
class DialogHelpKeys;
class HelpBook;
class NormalPlacement;
class ViewOptions;
struct CommandTargets;
class ViewFocus;
struct TracksMenuEntry;
class CChildFrame;
class CClickList;
class CClickView;
class CPellar3View;
class CFaderButton;
class CQuorvBar;
class CScaleButton;
class wxDocManager;
class wxListBox;
class wxMenu;
class wxHelpEvent;
class wxSpinEvent;
class wxToolBar;

class CMainFrame : public wxDocParentFrame, public ViewHost, public ModelessHost {
public:
    enum : int { kListBoxId = 1000, kListCaptionId = 1014, kLowerBand = 128 };

    CMainFrame(wxDocManager *manager, const wxString &title);
    ~CMainFrame() override;

    // The program's main frame, or null before it is made and after it is gone.
    static CMainFrame *Get();
    // Gives the frame its size before it first shows (see SizeBeforeFirstShow).
    bool Show(bool show = true) override;

    // The modeless dialog open beside the main window (progress, batch or record dialog), shown again
    // when the main window is restored; null when none is open. Dialogs opened over one another are
    // all remembered, so that when the newest goes the one beneath it is the open one again.
    void SetModelessDialog(wxWindow *dialog) override;
    wxWindow *GetModelessDialog() const override;
    void ForgetModelessDialog(const wxWindow *dialog) override;

    // A frame for one of the views, in the client area.
    CChildFrame *MakeViewFrame(int id, const wxString &name);
    // Takes the three view frames and lays them out (once, at start-up).
    void ArrangeViews(CChildFrame *lower, CChildFrame *list, CChildFrame *wave);
    // Tiles the views over the client area.
    void LayoutViews();
    CChildFrame *GetWaveFrame() const { return waveFrame_; }
    CChildFrame *GetListFrame() const { return listFrame_; }
    CChildFrame *GetLowerFrame() const { return lowerFrame_; }
    CClickList *GetClickList() const override { return listBox_; }
    wxWindow *GetListCaption() const { return listCaption_; }
    CPellar3View *GetLowerView() const override { return lowerView_; }
    // The waveform view, or null before it is made.
    CClickView *GetClickView() const override;
    CFaderButton *GetFaderStrip() const override { return fader_; }
    CScaleButton *GetScaleStrip() const override { return scaleStrip_; }
    CQuorvBar *GetControlBar() const override { return bar_; }
    wxToolBar *GetMainToolBar() const;

    // Tool bar, lower view, list and the first six menus; off while a modeless tool window is up.
    void EnableControls(bool enable) override;
    bool AreControlsEnabled() const { return controlsEnabled_; }
    // The channel buttons, the trace separation and the Corrections menu's "Stereo" item.
    void EnableStereoControls(bool enable);

    // Horizontal scale.
    void SetHorizontalScale(int step, bool waveMode) override;
    void SetHorizontalScaleStep(int step) override;
    void RefreshScale(bool reset);
    int GetHorizontalScaleIndex() const override { return horizontalStep_; }
    int GetMaxHorizontalScaleIndex() const override { return waveMode_ ? 20 : 7; }
    // The first step whose screen span exceeds the recording (at most 20).
    int GetHorizontalScaleCap() const;
    // The horizontal spin: refused (false) outside its range or without a recording.
    bool OnHorizontalSpin(int position, int delta);
    int64_t GetFramesPerDivision() const override { return framesPerDivision_; }
    int GetVisibleFrames() const;
    bool IsWaveMode() const { return waveMode_; }
    // The display mode and its radios, without changing the scale.
    void SetWaveMode(bool wave);
    // The trace-separation spin and its box show a ViewOptions TraceSep value (50 a step).
    void ShowTraceSeparation(int traceSep);

    // Vertical scale.
    int GetVerticalScaleIndex() const override;
    void SetVerticalScaleIndex(int step) override;
    void SetVerticalScaleValue(int millivolts);
    int GetVerticalScaleValue() const override { return verticalValue_; }
    bool OnVerticalSpin(int position, int delta);
    bool OnTraceSpin(int position, int delta);

    // The cursor read-out (position in position units, 4 a frame).
    void ShowCursorPosition(int64_t position, bool centre) override;
    void SetTimeOrigin(int64_t frames) override { timeOrigin_ = frames; }
    void SetDataEnd(int64_t end) { dataEnd_ = end; }
    int64_t GetDataEnd() const { return dataEnd_; }
    // Shows or hides the scale strip and puts both strips over the waveform view; the view calls it as
    // it paints, so the view frames keep their layout.
    void PlaceScaleStrip(bool show) override;
    // Applies the saved placement unless none was saved; whether it applied one.
    bool RestorePlacement();
    // Reads the window's placement (its normal rectangle even while maximised) into the View settings
    // and saves them; closing does it.
    void SavePlacement();

    // The Tracks menu's list of tracks, as the document gives it.
    void SetTracksMenu(const std::vector<TracksMenuEntry> &entries);
    wxMenu *GetTracksMenu() const { return tracksMenu_; }

    // Automatic session saves in idle time: the time of the last one, in seconds since the epoch.
    void SetLastAutoSave(int64_t seconds) { lastAutoSave_ = seconds; }
    int64_t GetLastAutoSave() const { return lastAutoSave_; }
    // Five minutes must have passed, counted in whole seconds.
    static bool IsAutoSaveDue(int64_t last, int64_t now) { return last + 300 < now; }

    // The recent-file list, kept in the profile between runs (4 entries).
    static constexpr int kRecentFiles = 4;
    void LoadRecentFiles();
    void SaveRecentFiles();

    // The help topic last asked for (after its redirection), 0 before any.
    uint32_t GetLastHelpContext() const { return lastHelpContext_; }

    // The idle passes since a view scrolled.
    void ResetIdleCounter() override { idleCounter_ = 0; }
    int GetIdleCounter() const { return idleCounter_; }

    // The waveform view's display flags the frame's commands toggle.
    bool IsGridOn() const override { return grid_; }
    bool IsLeftChannelOn() const override { return leftChannel_; }
    bool IsRightChannelOn() const override { return rightChannel_; }

    // The frame's own commands (the command table names them).
    void ToggleGrid();
    void ToggleScale();
    void ToggleTrackTimes();
    void ToggleFineLineTrace();
    // Shows or hides the tool bar or the status bar and lays the window out again.
    void ToggleBar(wxWindow *bar);
    // "Help Topics" opens the help on its contents; F1 on the topic of the focused window; context
    // help on the topic of the window or tool bar button clicked next.
    void ShowHelp(int command);
    // Opens the help on the topic of a context (redirected as the frame's help contexts are), beside
    // the window that asked (a window inside it; null for the main window).
    void ShowHelpContext(uint32_t context, wxWindow *asker = nullptr);
    // The help book, loaded at its first use (null before).
    HelpBook *GetHelpBook() const { return helpBook_.get(); }
    // Where the help book is read from: beside the program unless set (tests read another file).
    void SetHelpBookFile(const std::filesystem::path &file) { helpBookFile_ = file; }
    // The view settings of the document's application, or null without a document.
    const ViewOptions *GetViewOptions() const;
    ApplicationCommands *GetApplicationCommands() const { return appCommands_.get(); }

    // ViewHost and ModelessHost: what the views and the windows beside the main window ask of it.
    wxFrame *GetHostWindow() override { return this; }
    [[nodiscard]] bool ShowsDocument(const CPellar3Doc &doc) const override;
    void MinimiseHost() override { Iconize(true); }
    void RestoreHost() override;
    wxStatusBar *GetHostStatusBar() const override { return GetStatusBar(); }
    void AcceptDroppedFiles(bool accept) override { DragAcceptFiles(accept); }
    void RunHostCommand(int windowId) override;

    // The support page "On-line support" opens.
    static constexpr const wchar_t *kSupportPage = L"https://www.halcyra.example/support.html";

private:
    void CreateMenus();
    void CreateMainToolBar();
    void CreateStatusPanes();
    void CreateAccelerators();
    void OnClose(wxCloseEvent &event);
    void OnHelpEvent(wxHelpEvent &event);
    // The help context of a window of the main window; for the tool bar, of its button `tool`.
    uint32_t HelpContextOf(wxWindow *window, int tool = wxID_ANY) const;
    // The help book, read at the first call; null (after saying so) when it cannot be read.
    HelpBook *OpenHelpBook();
    void OnIconize(wxIconizeEvent &event);
    void OnClientSize(wxSizeEvent &event);
    // The fader and scale strips over the waveform view, where it lies now.
    void PlaceStrips();
    void OnIdle(wxIdleEvent &event);
    // The objects the command table's handlers work on, as they are now.
    CommandTargets GetCommandTargets();
    void OnCommand(wxCommandEvent &event);
    void OnUpdateCommand(wxUpdateUIEvent &event);
    void OnSpin(wxSpinEvent &event);
    void OnAutoScale(wxCommandEvent &event);
    void OnChannel(wxCommandEvent &event);
    void OnDisplayRadio(wxCommandEvent &event);
    void OnRecentFile(wxCommandEvent &event);
    void IdleAutoSave();
    void SaveViewOptions();
    void OnMaximize(wxMaximizeEvent &event);

    // The window's normal rectangle, the one to save.
    std::unique_ptr<NormalPlacement> placement_;
    // Oldest first; a dialog destroyed without being forgotten leaves an empty reference.
    std::vector<wxWeakRef<wxWindow>> modelessDialogs_;
    std::unique_ptr<ApplicationCommands> appCommands_;
    std::unique_ptr<ViewFocus> viewFocus_;
    wxWindow *client_ = nullptr;
    CQuorvBar *bar_ = nullptr;
    CChildFrame *waveFrame_ = nullptr;
    CChildFrame *listFrame_ = nullptr;
    CChildFrame *lowerFrame_ = nullptr;
    CClickList *listBox_ = nullptr;
    wxWindow *listCaption_ = nullptr;
    CPellar3View *lowerView_ = nullptr;
    CFaderButton *fader_ = nullptr;
    CScaleButton *scaleStrip_ = nullptr;
    wxMenu *tracksMenu_ = nullptr;
    int tracksMenuFixedItems_ = 0;

    int64_t timeOrigin_ = 0;
    int64_t dataEnd_ = 0;
    bool waveMode_ = true;
    int horizontalStep_ = 4;
    int64_t framesPerDivision_ = 50;
    int verticalValue_ = 500;
    int64_t cursorFrame_ = 0;
    bool autoScale_ = false;
    bool grid_ = false;
    bool leftChannel_ = true;
    bool rightChannel_ = true;
    bool controlsEnabled_ = true;
    bool scaleStripShown_ = true;
    int idleCounter_ = 0;
    int64_t lastAutoSave_ = 0;
    uint32_t lastHelpContext_ = 0;
    std::unique_ptr<HelpBook> helpBook_;
    std::filesystem::path helpBookFile_;
    std::unique_ptr<DialogHelpKeys> dialogHelpKeys_;
};
