#pragma once
// The GUI's document: the framework's document that holds the headless CPellar3Doc and gives it its
// views, its questions and its settings. Its commands reach it through the command table.
#include "app/ApplicationSettings.h"
#include "document/CPellar3Doc.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"

#include <memory>

#include <wx/docview.h>

class AlbumLookup;
class CClickList;
class ClickViewToolHost;
class CProfileDlg;
class CEditDlg;
class CCutDlg;
class CMainFrame;
class CPellar3View;
struct CommandContext;

class GuiDocument : public wxDocument, public DocumentViews, public DocumentPrompts, public DocumentSettings {
public:
    explicit GuiDocument(ApplicationSettings &settings);
    ~GuiDocument() override;

    // The one document of the running program, or null.
    static GuiDocument *Get();

    CPellar3Doc &GetDoc() { return core_; }
    ApplicationSettings &GetAppSettings() { return settings_; }
    // The album lookup of the open recording (made at first use).
    AlbumLookup &GetAlbumLookup();
    // Another lookup (tests give one over their own service).
    void SetAlbumLookup(std::unique_ptr<AlbumLookup> lookup);
    // While set, no one is there to answer dialogs (a start that closes after opening its file): the
    // scan's album import stays away.
    void SetUnattended(bool unattended) { unattended_ = unattended; }

    // The command line's and the recent-file list's open: reuses the one document. False when it did
    // not open (the reason was shown).
    bool OpenPath(const std::wstring &path);
    // Re-Scan All of the open recording.
    bool RescanAll() { return core_.RescanAll(); }
    // The status-bar panes from the document's state.
    void RefreshStatusPanes();
    // The main frame's cursor read-out shows the current record, counted as the list counts.
    void ShowCursorReadout();
    // The lower view (overview, spectrum, spectrogram); null before the windows exist.
    CPellar3View *GetOverviewView() const;
    // The main window's correction list, attached to this document; null before the windows exist.
    CClickList *ClickList() const;
    // What the windows do on the notices that touch several of them (GuiView takes the others): back
    // to an empty document; every window redrawn from the document; the current record or block
    // followed.
    void ResetWindows();
    void RedrawWindows();
    void FollowSelection();
    // The Tracks menu's dialogs (TrackCommands.cpp): "Properties..." opens on track (0: the current
    // record's) over parent (null: the main window); "Re-Scan Tracks...".
    void OnTrackProperties(int track = 0, wxWindow *parent = nullptr);
    void OnRescanTracks();

    // wxDocument.
    bool IsModified() const override { return core_.IsModified(); }
    void Modify(bool modified) override { core_.SetModifiedFlag(modified); }
    bool OnSaveModified() override { return core_.QuerySaveModified(); }
    bool DeleteContents() override;

    // DocumentViews.
    // The notice reaches the views as the hint of wxDocument::UpdateAllViews.
    void Notify(const DocumentChange &change) override;
    bool HasViews() const override;
    // The waveform view's side (GuiDocumentViews.cpp).
    void StopPlayback() override;
    bool IsAdjusting() const override;
    void DeleteCurrent() override;
    void SuspendDrawing(bool suspend) override;
    bool IsPlaying() const override;
    bool IsProgressRunning() const override;
    bool IsWaveDisplaySelected() const override;
    void SetWaveDisplay(bool wave) override;
    int GetHorizontalScale() const override;
    void SetHorizontalScale(int step) override;
    int GetClientWidth() const override;
    void InsertCueAt(int64_t position) override;
    void AddToRecentFileList(const std::wstring &path) override;
    std::wstring GetCurrentFolder() const override;
    void SetCurrentFolder(const std::wstring &folder) override;
    std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int GetListThreshold() const override;
    void SetListFilter(int magnitude, int selection) override;

    // DocumentPrompts.
    bool AskOpenPath(const std::wstring &folder, std::wstring &path, int &errorCode) override;
    bool AskRecordPath(const std::wstring &folder, std::wstring &path) override;
    int AskSaveModified() override;
    bool RunMergeDialog(bool asTracks, MergeRequest &request) override;
    RecordResult RunRecordDialog(RecordOptions &options, File &file) override;
    bool RunScanOptionsDialog() override;
    bool RunBlockScanDialog(BlockScanRequest &request) override;
    bool RunSaveTracksDialog(SaveTracksRequest &request) override;
    bool ConfirmOverwrite(const std::wstring &list) override;
    // The session, path and encoder questions and commands (GuiDocumentSession.cpp).
    bool AskLocateWaveFile(const std::wstring &stored, std::wstring &chosen) override;
    bool AskSessionPath(const std::wstring &proposed, std::wstring &path) override;
    bool AskSessionPropertiesPath(std::wstring &path) override;
    void ShowStatus(const std::wstring &text, const std::wstring &caption) override;
    bool ImportAlbumAfterScan(AlbumInfo &album, CTrackArray &tracks, bool allowSearch,
                              const std::wstring &recordingPath) override;
    int GetVerticalScale() const override;
    void SetVerticalScale(int step) override;
    // "Load Settings..." and "Save Settings...".
    void OnLoadSettings();
    void OnSaveSettings();
    void OnPaths();
    void OnExternalEncoders();
    // The start-up search of the encoder folder and $PATH.
    void FindCommandLineEncoders();
    // "Configure..." of the save-tracks dialog.
    bool ConfigureOutput(wxWindow *parent, ExternalEncoders &encoders, OutputOptions &output);

    // DocumentSettings.
    void Load() override;
    GlobalOptions &GetGlobalOptions() override { return settings_.options.Global; }
    ViewOptions &GetViewOptions() override { return settings_.options.View; }
    TrackOptions &GetTrackOptions() override { return settings_.options.Track; }
    RecordOptions &GetRecordOptions() override { return settings_.options.Recording; }
    FilterOptions &GetFilterOptions() override { return settings_.options.Settings.Filter; }
    bool GetMergeAsTracks() override;
    void SetMergeAsTracks(bool asTracks) override;
    int GetExternalEncoderProfileValue() override;

    // The lower view shows the document's display (0 overview, 1 spectrum, 2 spectrogram).
    void ShowLowerDisplay(int mode);
    void OnSignature();
    // The control bar's "Wave" and "Track" radios.
    void OnDisplayRadio(bool waveChecked);
    void OnSwitchDisplay();
    void OnStatus();
    void OnEditNoiseProfile();
    void EnsureToolWindows();
    void OnNormalise();
    // The context the update handlers judge by: the waveform view's state.
    CommandContext MakeCommandContext() const;

private:
    // Exposes the scan to the GUI.
    class Core : public CPellar3Doc {
    public:
        using CPellar3Doc::CPellar3Doc;
        using CPellar3Doc::RescanAll;
        using CPellar3Doc::SaveSession;
    };

    // The lower view, attached and told the span the waveform view shows, repainted.
    void RefreshLowerView();
    // The waveform view follows the document's current record and block (GuiDocumentViews.cpp).
    void RefreshClickView();
    void LoadSettingsFile();
    void SaveSettingsFile();

    ApplicationSettings &settings_;
    Core core_;
    // The modeless tool windows beside the waveform view (noise profile, correction edit, cut and
    // splice), made once the view is there; children of the main window.
    std::unique_ptr<ClickViewToolHost> profileHost_;
    CProfileDlg *profileWindow_ = nullptr;
    CEditDlg *editWindow_ = nullptr;
    CCutDlg *cutWindow_ = nullptr;
    std::unique_ptr<AlbumLookup> albumLookup_;
    bool unattended_ = false;
    int waitCursor_ = 0;
};
