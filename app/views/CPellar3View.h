#pragma once
// The strip along the bottom of the main window: an overview of the side or of one track (levels,
// correction ticks, cursor, block and the span shown above), the spectrum around the current record,
// or a spectrogram of the span shown above. The spectrogram's columns are cached by position, so a
// repaint computes only the columns that moved onto new audio.
#include "app/views/CPellar3ViewScale.h"
#include "dsp/Transform.h"

#include <cstdint>
#include <map>
#include <vector>

#include <wx/panel.h>

class CClickView;
class CPellar3Doc;
class ViewHost;
class wxMenu;
class wxRadioButton;
class wxSlider;

// The control panel at the view's right edge: the track or source radios and the gain slider.
class COverviewDlg : public wxPanel {
public:
    explicit COverviewDlg(wxWindow *parent);
    wxRadioButton *GetAll() const { return all_; }
    wxRadioButton *GetOne() const { return one_; }
    wxSlider *GetGain() const { return gain_; }
    // The gain slider and its caption belong to the spectrogram alone.
    void ShowGain(bool show);
    void SetTrackNumber(int n, int tracks);

private:
    wxRadioButton *all_ = nullptr;
    wxRadioButton *one_ = nullptr;
    wxSlider *gain_ = nullptr;
    wxWindow *gainLabel_ = nullptr;
    int number_ = 0;
};

class CPellar3View : public wxPanel {
public:
    enum Display { kOverview = 0, kSpectrum = 1, kSpectrogram = 2 };

    explicit CPellar3View(wxWindow *parent);

    void Attach(CPellar3Doc *doc) { doc_ = doc; }
    // The main window the view lies in (null once it goes).
    void SetHost(ViewHost *host) { host_ = host; }
    // The display shown (the document's lower-view commands choose it).
    void SetDisplay(int display);
    int GetDisplay() const { return display_; }
    // The span the waveform view shows: its width in pixels and the frames over it.
    void SetShownSpan(int width, int64_t frames);
    double GetGain() const { return gain_; }
    void SetGain(double gain);
    bool GetShowOriginal() const { return showOriginal_; }
    COverviewDlg *GetPanel() const { return panel_; }
    // Columns computed by the spectrogram repaints so far (cached ones are not counted again).
    int64_t GetColumnsComputed() const { return columnsComputed_; }
    // The spectrogram refused its scale at the last repaint.
    bool WasRefused() const { return refused_; }

    // Draws the current display into dc over size (the repaint does it into a memory bitmap).
    void Render(wxDC &dc, const wxSize &size);
    void LayoutControlPanel();

    // The display position under x (a multiple of 4 from the data start; the waveform view's in the
    // spectrogram).
    int64_t PositionFromX(int x) const;
    // The overview's cursor line at a display position while playback moves it (-1: at the current
    // record); updateBox also redraws the span shown above, around the current record.
    void SetCursorPosition(int64_t displayPosition, bool updateBox);
    int64_t GetCursorPosition() const { return cursorPosition_; }
    // A cue was inserted at a display position: its tick shows at once.
    void MarkCue(int64_t displayPosition);
    // The spectrogram columns that hold data (the waveform view's x, inclusive).
    void SetDataRange(int left, int right);
    int GetDataLeft() const { return dataLeft_; }
    int GetDataRight() const { return dataRight_; }
    // Where a kept-playing stretch was stopped, drawn as a line in the overview (-1: none).
    void SetStopMarker(int64_t displayPosition);
    int64_t GetStopMarker() const { return stopMarker_; }
    // The track under the mouse in the whole-side overview (0: none) and the tool tip it shows.
    int GetHoveredTrack() const { return hoveredTrack_; }
    wxString GetToolTipText() const;
    // The band being dragged (no drag: empty).
    bool IsDragging() const { return dragging_; }
    // After a change of the horizontal scale: the spectrogram again when the document still wants it.
    void RestoreSpectrogram();
    // The context menu's items, as the view shows them.
    static wxMenu *CreateContextMenu();

private:
    struct Column {
        uint8_t bytes[128];
    };

    // The waveform view beside this one, or null.
    CClickView *WaveView() const;
    void OnPaint(wxPaintEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnRadio(wxCommandEvent &event);
    void OnGain(wxCommandEvent &event);
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnDoubleClick(wxMouseEvent &event);
    void OnWheel(wxMouseEvent &event);
    void OnLeave(wxMouseEvent &event);
    void OnSetCursor(wxSetCursorEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnCaptureLost(wxMouseCaptureLostEvent &event);
    // The overview's first position and bytes per pixel over a width.
    void OverviewScale(int width, int64_t &start, double &bytesPerPixel) const;
    void DrawOverview(wxDC &dc, const wxSize &size);
    // The strip along the overview's top edge: black, white over the span the waveform view shows
    // around the current record's x.
    void ShowVisibleSpan(wxDC &dc, int width, int currentX, double bytesPerPixel) const;
    void DrawSpectrum(wxDC &dc, const wxSize &size);
    void DrawSpectrogram(wxDC &dc, const wxSize &size);
    // The 512 frames from a display position, read from the chosen source (zeros outside the data).
    void ReadFrames(int64_t position, std::vector<int16_t> &samples);
    // The spectrum magnitudes of one channel (0 left, 1 right) of the frames read, windowed.
    void ChannelMagnitudes(const std::vector<int16_t> &samples, int channel, std::vector<double> &magnitudes);
    // The same from a display position, for the spectrogram.
    void ReadDisplayFrames(int64_t position, std::vector<int16_t> &samples);
    // The channels the waveform view shows: bit 0 left, bit 1 right.
    int ShownChannels() const;
    const Column &ColumnAt(int64_t position);

    CPellar3Doc *doc_ = nullptr;
    ViewHost *host_ = nullptr;
    COverviewDlg *panel_ = nullptr;
    int display_ = kOverview;
    bool showOriginal_ = false;
    double gain_ = 1.0;
    int shownWidth_ = 0;
    int64_t shownFrames_ = 0;
    bool refused_ = false;
    int64_t columnsComputed_ = 0;
    CTransform transform_{lowerview::kTransformPoints};
    // Spectrogram columns by the display position their window starts at, for one source.
    std::map<int64_t, Column> columns_;
    bool columnsOriginal_ = false;
    int columnsChannels_ = 3;
    // What the overview inverts once it is drawn: the block band and the cursor line.
    std::vector<wxRect> inverted_;
    bool dragging_ = false;
    int dragLeft_ = 0;
    int dragRight_ = 0;
    int hoveredTrack_ = 0;
    int64_t stopMarker_ = -1;
    int64_t cursorPosition_ = -1;
    // The column of the cursor line when it last moved.
    int cursorX_ = -1;
    int dataLeft_ = 0;
    int dataRight_ = 1 << 30;
};
