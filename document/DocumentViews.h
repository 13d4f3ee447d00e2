#pragma once
// What the document asks of its views, the main frame and the application. The GUI implements it over
// its windows; tests fake it. The document runs without one (nothing is then shown or told).
#include "foundation/Progress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One item of the Tracks menu: its command id (35000 + track) and text.
struct TracksMenuEntry {
    int id = 0;
    std::wstring text;
    bool operator==(const TracksMenuEntry &) const = default;
};

class DocumentViews {
public:
    virtual ~DocumentViews() = default;

    // The views are made after the document at start-up; until they exist, clearing the document
    // touches none of them.
    virtual bool HasViews() const = 0;

    // The waveform view.
    virtual void StopPlayback() = 0;
    // True while the user is adjusting a correction in the waveform view.
    virtual bool IsAdjusting() const = 0;
    // Whether the recording has one channel (anything but 2); the main frame offers its stereo
    // controls only for two.
    virtual void SetSourceChannels(int channels) = 0;
    // The waveform view inserts a cue marker at a position (the cursor is moved there first).
    virtual void InsertCueAt(int64_t position) = 0;
    // The Delete key without a block: the waveform view's Remove Current, when its rules allow it.
    virtual void DeleteCurrent() {}

    // Back to the state of an empty document: the scroll positions of the overview and the waveform
    // view, and the correction list's contents.
    virtual void ResetViews() = 0;
    // The main frame and the waveform view learn the end of the data (0 when nothing is open).
    virtual void SetDataEnd(int64_t end) = 0;
    // The main frame's scale bar back to waveform mode, with no pending scale value.
    virtual void ResetDisplayBar() = 0;
    // The waveform (not the track) display is chosen.
    virtual void SelectWaveDisplay() = 0;
    // The Tracks menu lists the document's tracks again.
    virtual void RebuildTracksMenu() = 0;
    // Every view redraws from the document (and the document's title is shown again).
    virtual void UpdateAllViews() = 0;

    // The application.
    virtual void AddToRecentFileList(const std::wstring &path) = 0;
    // The folder the file dialogs start in.
    virtual std::wstring GetCurrentFolder() const = 0;
    virtual void SetCurrentFolder(const std::wstring &folder) = 0;
    // A modal progress display with the title, removed when the object is destroyed; may be null.
    virtual std::unique_ptr<Progress> CreateProgressDialog(const std::wstring &title) = 0;

    // The correction list (nothing without one).
    // The list's magnitude threshold: -1 shows every record.
    virtual int GetListThreshold() const { return -1; }
    // Writes the application's "ListMag" and "ListSel" values and reloads the list's filter from them.
    virtual void SetListFilter(int magnitude, int selection) {
        (void)magnitude;
        (void)selection;
    }
    // Empties the list and prepares it for rows records.
    virtual void ResetCorrectionList(int rows) { (void)rows; }
    // Offers the record of the main array at index; the list's filter decides whether it shows.
    virtual void OfferCorrection(int index) { (void)index; }
    // The row listed under key now shows the record at index (its key may have changed).
    virtual void UpdateCorrectionRow(int64_t key, int index) {
        (void)key;
        (void)index;
    }
    // Deletes the rows of these keys, last row first, without redrawing in between.
    virtual void RemoveCorrectionRows(const std::vector<int64_t> &keys) { (void)keys; }
    // The record at index is new in the main array: it gets a row when the list's filter takes it.
    virtual void InsertCorrectionRow(int index) { (void)index; }

    // The document's current record or selected block changed: the views read them again.
    virtual void SelectionChanged() {}
    // The click view is busy (edits of its own are refused) while the document rewrites the block.
    virtual void SetClickViewBusy(bool busy) { (void)busy; }
    // The hourglass while the document works without a progress display.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // The status bar's panes: 1 the message pane, 2 the clicks pane, 3 the tracks pane.
    virtual void SetStatusPaneText(int pane, const std::wstring &text) {
        (void)pane;
        (void)text;
    }

    // Tracks, cuts and the display.
    // The Tracks menu's items (empty: none beyond the popup itself); the menu bar is redrawn.
    virtual void SetTracksMenu(const std::vector<TracksMenuEntry> &entries) {
        (void)entries;
        RebuildTracksMenu();
    }
    // The correction list scrolls to the row of key.
    virtual void ScrollCorrectionListTo(int64_t key) { (void)key; }
    // The waveform view scrolls so that the position is shown.
    virtual void ScrollClickViewTo(int64_t position) { (void)position; }
    // The click view plays, or is in noise-profile mode; the document leaves its block alone then.
    virtual bool IsPlaying() const { return false; }
    virtual bool IsNoiseProfileMode() const { return false; }
    // A long operation runs under a progress display that lets events through (the document's state
    // is then half-way through a change).
    virtual bool IsProgressRunning() const { return false; }
    // The main frame's client width in pixels (0 when unknown).
    virtual int GetClientWidth() const { return 0; }
    // The main frame's display choice ("Wave" or "Track") and its horizontal scale step.
    virtual bool IsWaveDisplaySelected() const { return true; }
    virtual void SetWaveDisplay(bool wave) { (void)wave; }
    virtual int GetHorizontalScale() const { return 0; }
    virtual void SetHorizontalScale(int step) { (void)step; }
    // The main frame's vertical scale step (a session brings its own back).
    virtual int GetVerticalScale() const { return 0; }
    virtual void SetVerticalScale(int step) { (void)step; }
    // The click view's drawing is suspended while the document rewrites the timeline.
    virtual void SuspendDrawing(bool suspend) { (void)suspend; }
    // The cut tool window goes away after a cut.
    virtual void HideCutTool() {}
    // A beep for a refused command.
    virtual void Beep() {}
};
