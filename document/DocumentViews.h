#pragma once
// What the document asks of its views, the main frame and the application. The GUI implements it over
// its windows; tests fake it. The document runs without one (nothing is then shown or told). Changes
// that need no answer go out as notices through Notify; the calls below ask something or give the GUI
// an order.
#include "document/DocumentChange.h"
#include "foundation/Progress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DocumentViews {
public:
    virtual ~DocumentViews() = default;

    // Something the views show has changed.
    virtual void Notify(const DocumentChange &change) { (void)change; }

    // The views are made after the document at start-up; until they exist, clearing the document
    // touches none of them.
    virtual bool HasViews() const = 0;

    // The waveform view.
    virtual void StopPlayback() = 0;
    // True while the user is adjusting a correction in the waveform view.
    virtual bool IsAdjusting() const = 0;
    // The waveform view inserts a cue marker at a position (the cursor is moved there first).
    virtual void InsertCueAt(int64_t position) = 0;
    // The Delete key without a block: the waveform view's Remove Current, when its rules allow it.
    virtual void DeleteCurrent() {}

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
    // The click view is busy (edits of its own are refused) while the document rewrites the block.
    virtual void SetClickViewBusy(bool busy) { (void)busy; }
    // The hourglass while the document works without a progress display.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

    // Tracks, cuts and the display.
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
