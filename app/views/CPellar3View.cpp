/*
 * Draws the panel under the waveform as one of three pictures: levels along the recording or one
 * track, the spectrum at the current record, or a spectrogram lined up with the waveform. Setters
 * and mouse handlers change members and ask for a repaint; OnPaint passes to Render, which picks
 * the drawing routine. Mouse x values become positions in the timeline with cuts taken out, and
 * are converted to file positions before they reach the document or the waveform view. Spectrogram
 * columns are kept between repaints, so scrolling computes only the new ones.
 */
#include "app/views/CPellar3View.h"

#include "app/base/CommandTables.h"
#include "app/base/DpiApi.h"
#include "app/playback/DisplaySamples.h"
#include "app/views/CClickView.h"
#include "app/views/ViewHost.h"
#include "document/CPellar3Doc.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

using namespace lowerview;

namespace {

// OnRadio tells the two buttons apart by this id. The same pair means all tracks or one in the
// overview, original or corrected elsewhere.
constexpr int kRadioAll = 1250;
constexpr int kRadioOne = 1312;
constexpr int kGainSlider = 1468;

} // namespace

// Null without a host or when the host has no waveform view, so callers test it before use.
CClickView *CPellar3View::WaveView() const {
    return host_ ? host_->GetClickView() : nullptr;
}

COverviewDlg::COverviewDlg(wxWindow *parent) : wxPanel(parent, 235) {
    // Opaque over the dark drawing, so that its captions read.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    // wxRB_GROUP opens the group that the next button joins, so choosing one clears the other.
    all_ = new wxRadioButton(this, kRadioAll, L"All Tracks", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    one_ = new wxRadioButton(this, kRadioOne, L"Track 1");
    sizer->Add(all_, 0, wxLEFT | wxRIGHT, 4);
    sizer->Add(one_, 0, wxLEFT | wxRIGHT, 4);
    gainLabel_ = new wxStaticText(this, wxID_ANY, L"Gain/Colour");
    sizer->Add(gainLabel_, 0, wxLEFT | wxTOP, 4);
    // The slider works in tenths: 5 to 15 stands for a gain of 0.5 to 1.5, starting at 1.0.
    gain_ = new wxSlider(this, kGainSlider, 10, 5, 15);
    sizer->Add(gain_, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    SetSizerAndFit(sizer);
}

void COverviewDlg::ShowGain(bool show) {
    // Hidden rather than cut off by a short panel: GTK cannot lay out a slider squeezed to nothing.
    gainLabel_->Show(show);
    gain_->Show(show);
}

// Track 0, meaning all tracks, is captioned as track 1, the one a switch to a single track would
// show at the least. With one track or none there is nothing to choose between, so both radios are
// disabled.
void COverviewDlg::SetTrackNumber(int n, int tracks) {
    n = std::max(n, 1);
    if (n != number_) {
        number_ = n;
        one_->SetLabel(wxString::Format(L"Track %d", n));
        Refresh();
    }
    all_->Enable(tracks > 1);
    one_->Enable(tracks > 1);
}

CPellar3View::CPellar3View(wxWindow *parent) : wxPanel(parent, wxID_ANY) {
    // wxAutoBufferedPaintDC needs this style, and it keeps the background from being erased before
    // each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    panel_ = new COverviewDlg(this);
    Bind(wxEVT_PAINT, &CPellar3View::OnPaint, this);
    Bind(wxEVT_SIZE, &CPellar3View::OnSize, this);
    panel_->Bind(wxEVT_RADIOBUTTON, &CPellar3View::OnRadio, this);
    panel_->GetGain()->Bind(wxEVT_SLIDER, &CPellar3View::OnGain, this);
    Bind(wxEVT_LEFT_DOWN, &CPellar3View::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CPellar3View::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CPellar3View::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CPellar3View::OnDoubleClick, this);
    Bind(wxEVT_MOUSEWHEEL, &CPellar3View::OnWheel, this);
    Bind(wxEVT_LEAVE_WINDOW, &CPellar3View::OnLeave, this);
    Bind(wxEVT_SET_CURSOR, &CPellar3View::OnSetCursor, this);
    Bind(wxEVT_CONTEXT_MENU, &CPellar3View::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPellar3View::OnCaptureLost, this);
    LayoutControlPanel();
}

// Values outside the three displays are pulled to the nearest: 7 becomes 2. The document is
// written only when it differs, and the panel is laid out again because its captions and slider
// depend on the display.
void CPellar3View::SetDisplay(int display) {
    display_ = std::clamp(display, 0, 2);
    // The document keeps the display, so its menu items show it.
    if (doc_ && doc_->Flags().lowerViewMode != display_) {
        doc_->SetSpectrogram(display_ == kSpectrogram);
        doc_->Flags().lowerViewMode = display_;
    }
    LayoutControlPanel();
    Refresh();
}

// Takes the waveform window's width in pixels and its length in frames. A width of 0 makes the
// spectrogram use its own width; a length of 0 leaves the span box out of the overview.
void CPellar3View::SetShownSpan(int width, int64_t frames) {
    shownWidth_ = width;
    shownFrames_ = frames;
    Refresh();
}

void CPellar3View::SetGain(double gain) {
    gain_ = gain;
    // A gain of 1.25 puts the slider at 13, but gain_ keeps 1.25: setting the slider from code
    // sends no event back.
    panel_->GetGain()->SetValue(int(std::lround(gain * 10)));
    Refresh();
}

void CPellar3View::OnGain(wxCommandEvent &event) {
    gain_ = event.GetInt() / 10.0;
    Refresh();
}

void CPellar3View::OnRadio(wxCommandEvent &event) {
    const bool all = event.GetId() == kRadioAll;
    // Outside the overview the pair only chooses which sound is analysed; the current track stays
    // as it is.
    if (display_ != kOverview) {
        showOriginal_ = all;
    } else if (doc_ && doc_->GetSelection().Current().get()) {
        // A current record that lies before the first track counts as track 1, since 0 would mean
        // all tracks.
        const int track =
            all ? 0 : std::max(1, doc_->GetTrackAt(doc_->GetSelection().Current().get()->position));
        doc_->GetTrackList().SetCurrentTrack(track);
        // The cursor read-out counts from the start of the track shown.
        if (ViewHost *frame = host_) {
            const CTrackArray &tracks = doc_->GetTrackList().Tracks();
            const int64_t start = track > 0 && track < tracks.GetCount() ? tracks[track].start : 0;
            // The origin is counted in frames, four bytes each. For all tracks it is 0.
            frame->SetTimeOrigin(start / 4);
            frame->ShowCursorPosition(
                doc_->FileToSplicedPosition(doc_->GetSelection().Current().get()->position), false);
        }
        LayoutControlPanel();
    }
    Refresh();
}

// Gives the first position and the scale of the overview: the whole recording for track 0, else
// the current track's stretch. PositionFromX and the cursor code rely on this matching what
// DrawOverview works out, or clicks would land beside the picture. The document must be set.
void CPellar3View::OverviewScale(int width, int64_t &start, double &bytesPerPixel) const {
    const CTrackArray &tracks = doc_->GetTrackList().Tracks();
    const int t = std::clamp(doc_->GetTrackList().GetCurrentTrack(), 0, std::max(0, tracks.GetCount() - 1));
    start = t > 0 ? tracks[t].start : doc_->GetRecording().start;
    const int64_t end = t > 0 ? tracks[t].end : doc_->GetRecording().end;
    bytesPerPixel = BytesPerPixel(end - start, std::max(1, width));
}

int64_t CPellar3View::PositionFromX(int x) const {
    if (!doc_)
        return 0;
    int64_t position;
    if (display_ == kSpectrogram) {
        const CClickView *view = WaveView();
        position =
            view ? doc_->FileToSplicedPosition(view->FilePositionFromX(x)) : doc_->GetRecording().start;
    } else {
        int64_t start;
        double bpp;
        OverviewScale(GetClientSize().x, start, bpp);
        position = start + int64_t(std::floor(x * bpp));
    }
    // Whole frames, counted from the data start.
    const int64_t offset = position - doc_->GetRecording().start;
    // Rounds down to a frame on both sides of the start: an offset of 10 becomes 8 and -3 becomes
    // -4. The second modulo is there because the remainder of a negative number is negative in
    // C++.
    return doc_->GetRecording().start + offset - ((offset % 4) + 4) % 4;
}

// A negative position puts the line at the current record. The position is stored before the
// display is checked, so an overview shown later draws the line in the right place.
void CPellar3View::SetCursorPosition(int64_t displayPosition, bool updateBox) {
    if (displayPosition == cursorPosition_ && !updateBox)
        return;
    cursorPosition_ = displayPosition;
    if (display_ != kOverview || !doc_ || !doc_->GetSelection().Current().get())
        return;
    // A column holds seconds of a side: the overview is drawn again only when the line moves.
    int64_t start;
    double bpp;
    OverviewScale(GetClientSize().x, start, bpp);
    const int64_t at = displayPosition >= 0
                           ? displayPosition
                           : doc_->FileToSplicedPosition(doc_->GetSelection().Current().get()->position);
    const int x = int(std::floor((at - start) / bpp));
    // updateBox forces the repaint even when the line stays in its column, because the span box
    // may have moved with the current record.
    if (x != cursorX_ || updateBox)
        Refresh(false);
    cursorX_ = x;
}

void CPellar3View::MarkCue(int64_t displayPosition) {
    if (display_ != kOverview || !doc_)
        return;
    int64_t start;
    double bpp;
    OverviewScale(GetClientSize().x, start, bpp);
    const int x = int(std::floor((displayPosition - start) / bpp));
    // Only the strip of correction ticks around the cue is invalidated: rows 100 to 115, one pixel
    // to spare on each side of a one-pixel tick.
    RefreshRect(wxRect(x - 1, 100, 3, 16), false);
}

// The spectrogram's own paint reaches this through UpdateOverviewRange. Without the test for equal
// values each paint would ask for another, without end.
void CPellar3View::SetDataRange(int left, int right) {
    if (left == dataLeft_ && right == dataRight_)
        return;
    dataLeft_ = left;
    dataRight_ = right;
    if (display_ == kSpectrogram)
        Refresh(false);
}

// A negative position takes the green marker away, as DrawOverview draws it only from 0 up.
void CPellar3View::SetStopMarker(int64_t displayPosition) {
    stopMarker_ = displayPosition;
    Refresh();
}

// Entry 0 of the track list is not a track, so it gives an empty tip, as does an index left over
// from a longer list.
wxString CPellar3View::GetToolTipText() const {
    if (!doc_ || hoveredTrack_ <= 0 || hoveredTrack_ >= doc_->GetTrackList().Tracks().GetCount())
        return {};
    return doc_->GetTrackList().Tracks()[hoveredTrack_].GetLabel(hoveredTrack_);
}

// The caller owns the menu; wxWidgets does not delete a popup menu once it has closed.
wxMenu *CPellar3View::CreateContextMenu() {
    auto *menu = new wxMenu;
    menu->AppendCheckItem(WxIdOf(cmd::Overview), L"Overview");
    menu->AppendCheckItem(WxIdOf(cmd::Spectrum), L"Spectrum");
    menu->AppendCheckItem(WxIdOf(cmd::Spectrogram), L"Spectrogram");
    menu->AppendSeparator();
    menu->AppendCheckItem(WxIdOf(cmd::Signature), L"Show Signature");
    menu->AppendSeparator();
    menu->Append(WxIdOf(cmd::PlayFromStart), L"Play Track From Start");
    menu->Append(WxIdOf(cmd::PlayFromCursor), L"Play Track From Cursor");
    menu->Append(WxIdOf(cmd::SplitTrack), L"Split Track");
    menu->AppendSeparator();
    menu->Append(WxIdOf(cmd::Properties), L"Properties...");
    return menu;
}

void CPellar3View::OnLeftDown(wxMouseEvent &event) {
    event.Skip();
    if (display_ == kSpectrum || !doc_ || !doc_->GetSelection().Current().get())
        return;
    dragging_ = true;
    // Both ends start equal, so no band is drawn until the mouse moves.
    dragLeft_ = dragRight_ = event.GetX();
    // With the mouse captured, the drag goes on and its release arrives even outside the view.
    if (!HasCapture())
        CaptureMouse();
}

void CPellar3View::OnMotion(wxMouseEvent &event) {
    event.Skip();
    if (!doc_ || !doc_->GetSelection().Current().get())
        return;
    int hovered = 0;
    if (display_ != kSpectrum) {
        const int64_t position =
            std::clamp(PositionFromX(event.GetX()), doc_->GetRecording().start, doc_->GetRecording().end);
        doc_->Flags().hoverPosition = position;
        // Tracks are named under the mouse only while all are shown and there are at least two: a
        // count above 2, as entry 0 is not one.
        if (display_ == kOverview && doc_->GetTrackList().GetCurrentTrack() == 0 &&
            doc_->GetTrackList().Tracks().GetCount() > 2)
            hovered = std::max(0, doc_->GetTrackAt(doc_->SplicedToFilePosition(position)));
    }
    if (hovered != hoveredTrack_) {
        hoveredTrack_ = hovered;
        // A new tip, so that it shows the new text.
        UnsetToolTip();
        if (hovered > 0)
            SetToolTip(GetToolTipText());
    }
    // Compared by x alone, so a purely vertical move causes no repaint.
    if (dragging_ && event.LeftIsDown() && event.GetX() != dragRight_) {
        dragRight_ = event.GetX();
        Refresh();
    }
}

// The system has taken the mouse away, so no button-up will follow: the drag is dropped and no
// block is made.
void CPellar3View::OnCaptureLost(wxMouseCaptureLostEvent &) {
    dragging_ = false;
    Refresh();
}

void CPellar3View::OnLeftUp(wxMouseEvent &event) {
    event.Skip();
    if (HasCapture())
        ReleaseMouse();
    if (!dragging_)
        return;
    // Cleared before the checks below, so that an early return cannot leave a band on the screen.
    dragging_ = false;
    Refresh();
    if (display_ == kSpectrum || !doc_ || !doc_->GetSelection().Current().get())
        return;
    const int width = GetClientSize().x;
    // A drag may go either way and end outside the view; the ends are put in order and held to its
    // edges.
    const int left = std::clamp(std::min(dragLeft_, event.GetX()), 0, width);
    const int right = std::clamp(std::max(dragLeft_, event.GetX()), 0, width);
    CClickView *view = WaveView();
    // Up to 3 pixels is a click: from 100 to 103 selects the record nearby, from 100 to 104 makes
    // a block. A block stops playback first, while a click during playback does nothing and leaves
    // moving it to the double click.
    if (right - left > 3) {
        if (view && view->IsPlaying())
            view->StopPlayback();
        // Positions from x keep the data start's frame phase.
        const int64_t a = PositionFromX(left), b = PositionFromX(right);
        doc_->SetBlockAndZoom(doc_->SplicedToFilePosition(a), doc_->SplicedToFilePosition(b));
    } else if (view && !view->IsPlaying())
        view->SelectNear(doc_->SplicedToFilePosition(PositionFromX(event.GetX())));
}

// Moves a running playback to the point clicked; RestartPlaybackAt may still turn down a target
// past its range or outside the block being played.
void CPellar3View::OnDoubleClick(wxMouseEvent &event) {
    event.Skip();
    CClickView *view = WaveView();
    if (!doc_ || display_ == kSpectrum || !view || !view->IsPlaying())
        return;
    view->RestartPlaybackAt(doc_->SplicedToFilePosition(PositionFromX(event.GetX())));
}

void CPellar3View::OnWheel(wxMouseEvent &event) {
    CClickView *view = WaveView();
    if (display_ != kSpectrogram || !view) {
        event.Skip();
        return;
    }
    // The spectrogram zooms with the waveform view above it.
    wxMouseEvent copy(event);
    // The copy takes the waveform view's identity so that it is handled as that view's own event.
    // Its coordinates stay as they are: x is the same moment in both views, y is not carried over.
    copy.SetEventObject(view);
    copy.SetId(view->GetId());
    view->GetEventHandler()->ProcessEvent(copy);
}

void CPellar3View::OnLeave(wxMouseEvent &event) {
    event.Skip();
    if (doc_)
        doc_->Flags().hoverPosition = 0;
}

void CPellar3View::OnContextMenu(wxContextMenuEvent &event) {
    ViewHost *frame = host_;
    if (!frame)
        return;
    wxPoint at = event.GetPosition();
    // From the keyboard: just inside the top-left corner.
    at = at == wxDefaultPosition ? ClientToScreen(wxPoint(5, 5)) : at;
    if (doc_ && doc_->GetCurrentIndex() != 0)
        doc_->SelectClick(doc_->GetCurrentIndex());
    // PopupMenu returns only when the menu has closed, so the pointer keeps it alive long enough
    // and frees it afterwards.
    std::unique_ptr<wxMenu> menu(CreateContextMenu());
    // The frame's window opens the menu because menu commands go to the window that pops it up.
    // The position is in screen coordinates and is converted for that window.
    wxWindow *owner = frame->GetHostWindow();
    owner->PopupMenu(menu.get(), owner->ScreenToClient(at));
}

void CPellar3View::OnSize(wxSizeEvent &event) {
    LayoutControlPanel();
    Refresh();
    event.Skip();
}

// Sets captions, the chosen radio, size and place from the display and the document. It must run
// after any change of display or current track; without a document it shows no tracks to choose
// from.
void CPellar3View::LayoutControlPanel() {
    if (!panel_)
        return;
    const int tracks = doc_ ? doc_->GetTrackList().Tracks().GetCount() - 1 : 0;
    const bool overview = display_ == kOverview;
    panel_->GetAll()->SetLabel(overview ? L"All Tracks" : L"Original");
    if (overview) {
        panel_->SetTrackNumber(doc_ ? doc_->GetTrackList().GetCurrentTrack() : 1, tracks);
        (doc_ && doc_->GetTrackList().GetCurrentTrack() != 0 ? panel_->GetOne() : panel_->GetAll())
            ->SetValue(true);
    } else {
        panel_->GetOne()->SetLabel(L"Corrected");
        panel_->GetAll()->Enable();
        panel_->GetOne()->Enable();
        (showOriginal_ ? panel_->GetAll() : panel_->GetOne())->SetValue(true);
    }
    panel_->ShowGain(display_ == kSpectrogram);
    // The captions change with the display: the panel is measured again.
    panel_->InvalidateBestSize();
    panel_->GetAll()->InvalidateBestSize();
    panel_->GetOne()->InvalidateBestSize();
    panel_->Layout();
    const wxSize best = panel_->GetSizer()->GetMinSize();
    // Collapsed to its radios (23 dialog units) but for the spectrogram, whose gain slider shows.
    panel_->SetSize(best);
    WindowSizeToggle toggle;
    toggle.AttachDialogUnits(panel_, 23, WindowSizeToggle::CollapseHeight);
    toggle.SetExpanded(display_ == kSpectrogram);
    // In the overview the panel sits a little lower, clear of the span bar along the top. It stays
    // at the right edge, or at the left one when the view is narrower than the panel.
    const int top = overview ? ScaleValue(this, 5) : 0;
    panel_->Move(std::max(0, GetClientSize().x - best.x), top);
}

void CPellar3View::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc, GetClientSize());
}

void CPellar3View::Render(wxDC &dc, const wxSize &size) {
    dc.SetBackground(wxBrush(wxColour(32, 32, 32)));
    dc.Clear();
    if (!doc_)
        return;
    // The spectrum and the spectrogram lie beside their control panel, not under it.
    wxSize picture = size;
    // At least one pixel wide, so a view narrower than its panel never gives the drawing code a
    // width of 0 or less.
    if (panel_ && panel_->IsShown())
        picture.x = std::max(1, size.x - panel_->GetSize().x);
    switch (display_) {
    case kSpectrum:
        DrawSpectrum(dc, picture);
        break;
    case kSpectrogram:
        DrawSpectrogram(dc, picture);
        break;
    default: {
        // The block band and the cursor line are the inverse of what lies under them: drawn into a
        // picture of its own, whose pixels can be turned over.
        wxBitmap picture(std::max(1, size.x), std::max(1, size.y), 24);
        // DrawOverview fills this list again on each paint; leftovers would turn over the places
        // of old cursors and blocks.
        inverted_.clear();
        {
            // The memory DC lives in its own scope because it must let go of the bitmap before the
            // bitmap is converted to an image below.
            wxMemoryDC memory(picture);
            // Crisp one-pixel lines in their exact colours.
            if (wxGraphicsContext *gc = memory.GetGraphicsContext())
                gc->SetAntialiasMode(wxANTIALIAS_NONE);
            memory.SetBackground(wxBrush(wxColour(32, 32, 32)));
            memory.Clear();
            DrawOverview(memory, size);
        }
        wxImage image = picture.ConvertToImage();
        for (const wxRect &rect : inverted_) {
            // Cut to the image, as the cursor line is 150 rows high however short the view is, and
            // setting pixels outside would be an error. Where the cursor crosses the block band
            // the pixels are turned over twice and show their old colour.
            const wxRect box = rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
            for (int y = box.GetTop(); y <= box.GetBottom() && !box.IsEmpty(); ++y)
                for (int x = box.GetLeft(); x <= box.GetRight(); ++x)
                    image.SetRGB(x, y, 255 - image.GetRed(x, y), 255 - image.GetGreen(x, y),
                                 255 - image.GetBlue(x, y));
        }
        dc.DrawBitmap(wxBitmap(image), 0, 0);
        break;
    }
    }
    if (dragging_ && dragRight_ != dragLeft_) {
        // The band being dragged, drawn inverted.
        dc.SetLogicalFunction(wxINVERT);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(std::min(dragLeft_, dragRight_), 0, std::abs(dragRight_ - dragLeft_),
                         display_ == kSpectrogram ? 128 : 100);
        dc.SetLogicalFunction(wxCOPY);
    }
}

// Layers are drawn in order: levels, the signature line, the ticks, the span bar and the stop
// marker. The block and the cursor are only noted in inverted_, since Render turns them over when
// all the rest is there.
void CPellar3View::DrawOverview(wxDC &dc, const wxSize &size) {
    CPellar3Doc &doc = *doc_;
    const Click *current = doc.GetSelection().Current().get();
    if (!current || doc.GetRecording().end <= doc.GetRecording().start)
        return;
    const int width = std::max(1, size.x);
    const CTrackArray &tracks = doc.GetTrackList().Tracks();
    const int t = std::clamp(doc.GetTrackList().GetCurrentTrack(), 0, std::max(0, tracks.GetCount() - 1));
    const int64_t start = t > 0 ? tracks[t].start : doc.GetRecording().start;
    const int64_t end = t > 0 ? tracks[t].end : doc.GetRecording().end;
    const double bpp = BytesPerPixel(end - start, width);
    auto xOf = [&](int64_t position) { return int(std::floor((position - start) / bpp)); };

    // Levels: per pixel column the loudest 4096-byte block it covers, in its track's colour.
    const std::vector<int> &levels = doc.GetRecording().blockLevels;
    const int64_t dataStart = doc.GetRecording().start;
    auto trackAt = [&](int64_t position) {
        for (int k = 1; k < tracks.GetCount(); ++k)
            if (position >= tracks[k].start && position < tracks[k].end)
                return k;
        return 0;
    };
    for (int x = 0; x < width && !levels.empty(); ++x) {
        const int64_t from = start + int64_t(x * bpp);
        const int64_t to = std::min(end, start + int64_t((x + 1) * bpp));
        if (from >= end)
            break;
        int level = 0;
        // Starts at the block that holds the column's first byte: 10000 goes back to 8192. The
        // lower limit of from + 1 makes at least one pass, so a column narrower than a block still
        // gets its level.
        for (int64_t p = from - from % 4096; p < std::max(to, from + 1); p += 4096) {
            const int64_t block = (doc.SplicedToFilePosition(p) - dataStart) / 4096;
            if (block >= 0 && block < int64_t(levels.size()))
                level = std::max(level, levels[size_t(block)]);
        }
        // Silence is left blank with all tracks shown; a single track keeps its shortest line
        // there.
        if (level == 0 && t == 0)
            continue;
        const int o = std::max(230, int(std::trunc(40 * std::log10(std::max(1, level)))));
        const int k = t != 0 ? t : trackAt(from);
        // Odd and even tracks alternate in colour so that neighbours can be told apart; grey lies
        // outside the tracks.
        const wxColour colour =
            k == 0 ? wxColour(128, 128, 128) : (k % 2 ? wxColour(255, 160, 160) : wxColour(160, 160, 255));
        dc.SetPen(wxPen(colour));
        dc.DrawLine(x, 92, x, 92 - (o - 228));
    }

    // Signature: the corrections per 0x40000 positions as a red line, high where they are many.
    if (doc.Flags().signature && !doc.GetRecording().clickCounts.empty()) {
        const std::vector<int> &counts = doc.GetRecording().clickCounts;
        const int64_t block =
            doc.GetRecording().clickCountBlockSize > 0 ? doc.GetRecording().clickCountBlockSize : 0x40000;
        // Three corrections raise the line by one pixel from row 40: 30 give row 30, and 105 or
        // more stay at row 5. An index outside the counts reads as 0.
        auto yOf = [&](int64_t filePosition) {
            const int64_t index = filePosition / block;
            const int count = index >= 0 && index < int64_t(counts.size()) ? counts[size_t(index)] : 0;
            return count / 3 < 35 ? 40 - count / 3 : 5;
        };
        const int64_t blocks = doc.FileToSplicedPosition(doc.GetRecording().end) / block + 1;
        dc.SetPen(wxPen(wxColour(255, 0, 0)));
        wxPoint previous(0, yOf(0));
        for (int64_t i = 1; i <= blocks; ++i) {
            // Counts are kept by file position but x follows the timeline without cuts, hence the
            // conversion for the look-up. Each point stands at the end of the block whose count it
            // shows.
            const wxPoint point(xOf(i * block), yOf(doc.SplicedToFilePosition((i - 1) * block)));
            dc.DrawLine(previous, point);
            previous = point;
        }
    }

    // Correction ticks.
    const ClickArray &clicks = doc.GetRecords().Clicks();
    const wxColour colours[5] = {wxColour(0, 0, 0), wxColour(0, 255, 0), wxColour(255, 255, 0),
                                 wxColour(255, 0, 0), wxColour(192, 192, 255)};
    // One pass for each list category, so that later ones lie on top of earlier ones; the fifth
    // draws the cues in white, which is why the colour table ends at 4.
    for (int pass = 1; pass <= 5; ++pass) {
        int previous = -1;
        for (int i = 1; i + 1 < clicks.GetCount(); ++i) {
            const Click &click = clicks[i];
            // A negative width marks a track boundary, as BuildRange decodes it, so only the
            // others of this type are cues.
            const bool cue = click.type == -1 && click.width >= 0;
            if (pass == 5 ? !cue : click.GetListCategory() != pass)
                continue;
            const int x = xOf(doc.FileToSplicedPosition(click.position));
            // In the first pass, ticks that fall on the column just drawn are skipped, which saves
            // much drawing when many corrections share a pixel.
            if (x < 0 || x >= width || (pass == 1 && x == previous))
                continue;
            previous = x;
            dc.SetPen(wxPen(pass == 5 ? *wxWHITE : colours[pass], pass == 1 ? 2 : 1));
            dc.DrawLine(x, 100, x, 116);
        }
    }

    // The block, the span shown above and the cursor.
    if (doc.GetSelection().HasBlock()) {
        const int a = xOf(doc.FileToSplicedPosition(doc.GetSelection().GetBlockStart()));
        const int b = xOf(doc.FileToSplicedPosition(doc.GetSelection().GetBlockEnd()));
        // At least one pixel wide, so that a very short block can still be seen.
        inverted_.emplace_back(std::min(a, b), 90, std::max(1, std::abs(b - a)), 30);
    }
    const int64_t here = doc.FileToSplicedPosition(current->position);
    ShowVisibleSpan(dc, width, xOf(here), bpp);
    // The cursor line, inverted; right of the panel it starts below the panel.
    const int cursor = xOf(cursorPosition_ >= 0 ? cursorPosition_ : here);
    const int panelLeft = panel_ && panel_->IsShown() ? panel_->GetPosition().x : size.x;
    const int top = cursor >= panelLeft ? 45 : 0;
    inverted_.emplace_back(cursor, top, 1, 150 - top);
    if (stopMarker_ >= 0) {
        dc.SetPen(wxPen(wxColour(0, 255, 0)));
        const int x = xOf(stopMarker_);
        dc.DrawLine(x, 0, x, 150);
    }
    if (doc.Flags().spectrogram) {
        dc.SetTextForeground(wxColour(255, 0, 255));
        dc.SetTextBackground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        dc.DrawText(L"The Spectrogram cannot be displayed at this scale.", 50, 5);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    }
}

// Draws the bar along the top and in it a white box for the stretch the waveform shows, centred on
// the current record.
void CPellar3View::ShowVisibleSpan(wxDC &dc, int width, int currentX, double bytesPerPixel) const {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, width, 5);
    if (shownFrames_ > 0) {
        // A frame is four bytes, so half the span is two bytes for each frame: 100000 frames at
        // 2000 bytes a pixel reach 100 pixels to either side.
        const int half = int(2 * shownFrames_ / bytesPerPixel);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(currentX - half, 0, std::max(1, 2 * half), 5);
    }
}

void CPellar3View::ReadFrames(int64_t position, std::vector<int16_t> &samples) {
    const int n = kTransformPoints;
    // Zeros stand for what lies outside the recording, so a window that hangs over either end is
    // analysed with silence there.
    samples.assign(size_t(2 * n), 0);
    CPellar3Doc &doc = *doc_;
    int64_t from = std::max<int64_t>(position, doc.GetRecording().start);
    const int64_t to = std::min<int64_t>(position + 4 * n, doc.GetRecording().end);
    if (to <= from)
        return;
    from = doc.GetRecording().start + ((from - doc.GetRecording().start) / 4) * 4;
    // The gap in bytes halved is the gap in samples: when the data begins 400 bytes after the
    // position, its first sample goes to index 200.
    const int64_t skip = (from - position) / 2;
    doc.GetReader().ReadSamples16(samples.data() + skip, from, to - from, showOriginal_ ? 0 : 1);
}

// Gives n / 2 magnitudes for one channel of the interleaved samples. It works in the shared
// transform_ buffer, so results are copied out before the next channel is done.
void CPellar3View::ChannelMagnitudes(const std::vector<int16_t> &samples, int channel,
                                     std::vector<double> &magnitudes) {
    const int n = kTransformPoints;
    // The buffer still holds the last transform's result, and the loop below writes only its first
    // n values.
    std::fill(transform_.buffer.begin(), transform_.buffer.end(), 0.0);
    for (int k = 0; k < n; ++k)
        transform_.buffer[size_t(k)] = samples[size_t(2 * k + channel)] * (1 - std::cos(2 * M_PI * k / n));
    transform_.Transform(1);
    magnitudes.resize(size_t(n / 2));
    for (int i = 0; i < n / 2; ++i)
        magnitudes[size_t(i)] = transform_.GetMagnitude(2 * i);
}

void CPellar3View::DrawSpectrum(wxDC &dc, const wxSize &size) {
    const int width = std::max(1, size.x);
    const int rate = int(doc_->GetReader().GetFormat().sampleRate);
    // The axis ends at half the sample rate in whole kHz, 22 for 44100. It is at least 1 because
    // the label positions divide by it.
    const int c = std::max(1, rate > 48000 ? rate / 4000 : rate / 2000);
    dc.SetPen(wxPen(wxColour(0, 200, 200), 1, wxPENSTYLE_DOT));
    dc.SetFont(wxFont(wxFontInfo(8).FaceName(L"Arial")));
    dc.SetTextForeground(wxColour(0, 200, 200));
    for (int i = 0; i <= c; i += 2) {
        const int x = i * width / c;
        dc.DrawLine(x, 0, x, 128);
        dc.DrawText(wxString::Format(L"%d", i), x, 108);
    }
    dc.DrawText(L"kHz", width - 30, 108);
    for (int y = 20; y <= 100; y += 20)
        dc.DrawLine(0, y, width, y);
    const Click *current = doc_->GetSelection().Current().get();
    if (!current)
        return;
    std::vector<int16_t> samples;
    // The n points span 4n bytes, so starting 2n earlier puts the current record in the middle of
    // the window.
    ReadFrames(current->position - 2 * kTransformPoints, samples);
    std::vector<double> magnitudes;
    for (int channel = 0; channel < 2; ++channel) {
        ChannelMagnitudes(samples, channel, magnitudes);
        dc.SetPen(wxPen(channel == 0 ? wxColour(0, 255, 0) : wxColour(255, 0, 0)));
        wxPoint previous(0, 100);
        for (int i = 0; i < kTransformPoints / 2; ++i) {
            const wxPoint point(i * width / 256, SpectrumY(magnitudes[size_t(i)]));
            dc.DrawLine(previous, point);
            previous = point;
        }
    }
}

void CPellar3View::ReadDisplayFrames(int64_t position, std::vector<int16_t> &samples) {
    const int n = kTransformPoints;
    samples.assign(size_t(2 * n), 0);
    CPellar3Doc &doc = *doc_;
    // The spectrogram lies under the waveform view: it reads the timeline with the cuts taken out.
    const int64_t first = doc.FileToSplicedPosition(doc.GetRecording().start);
    const int64_t last = doc.FileToSplicedPosition(doc.GetRecording().end);
    int64_t from = std::max<int64_t>(position, first);
    const int64_t to = std::min<int64_t>(position + 4 * n, last);
    // Rounds up, so that the first frame is never before the position and the index into the
    // buffer cannot be negative: an offset of 5 becomes 8. ReadDisplayFrames gives up below when
    // less than one whole frame remains.
    from = first + ((from - first + 3) / 4) * 4;
    if (to - from < 4)
        return;
    const int64_t skip = (from - position) / 2;
    ::ReadDisplaySamples(doc, showOriginal_ ? 0 : 1, samples.data() + skip, from, (to - from) / 4 * 4);
}

// Bit 1 is the left channel and bit 2 the right, so 3 means both. The right one needs a recording
// with two source channels; without a host both switches count as on.
int CPellar3View::ShownChannels() const {
    ViewHost *frame = host_;
    const bool left = !frame || frame->IsLeftChannelOn();
    const bool right =
        (!frame || frame->IsRightChannelOn()) && doc_ && doc_->GetRecording().sourceChannels >= 2;
    return (left ? 1 : 0) | (right ? 2 : 0);
}

// Returns the kept column for a position or computes it. It reads columnsChannels_, so
// DrawSpectrogram must bring that up to date first. The reference points into the map and holds
// only until that entry is removed.
const CPellar3View::Column &CPellar3View::ColumnAt(int64_t position) {
    auto found = columns_.find(position);
    if (found != columns_.end())
        return found->second;
    std::vector<int16_t> samples;
    ReadDisplayFrames(position, samples);
    double sums[128] = {};
    std::vector<double> magnitudes;
    int used = 0;
    for (int channel = 0; channel < 2; ++channel) {
        if ((columnsChannels_ & (1 << channel)) == 0)
            continue;
        ++used;
        ChannelMagnitudes(samples, channel, magnitudes);
        // Two neighbouring magnitudes share a row, and the channels shown are added on top;
        // SpectrogramByte is told how many channels went in.
        for (int i = 0; i < kTransformPoints / 2; ++i)
            sums[i / 2] += std::trunc(Decibels(magnitudes[size_t(i)]));
    }
    Column column;
    // With both channels off the column is all zeros and SpectrogramByte is not called with a
    // count of 0.
    for (int j = 0; j < 128; ++j)
        column.bytes[j] = used == 0 ? 0 : SpectrogramByte(sums[j], used);
    ++columnsComputed_;
    return columns_.emplace(position, column).first->second;
}

void CPellar3View::DrawSpectrogram(wxDC &dc, const wxSize &size) {
    const Click *current = doc_->GetSelection().Current().get();
    if (!current)
        return;
    // The waveform's width rather than this view's own sets the scale, so that both put the
    // current record at the same x.
    const int g = shownWidth_ > 0 ? shownWidth_ : size.x;
    const int64_t h = shownFrames_;
    const int64_t f = FramesPerPixel(h, g);
    refused_ = SpectrogramRefused(h, f);
    if (refused_) {
        dc.SetTextForeground(wxColour(255, 0, 255));
        dc.DrawText(L"The Spectrogram cannot be displayed at this scale.", 50, 50);
        return;
    }
    // The map is keyed by position alone, so whatever else shapes a column has to empty it. The
    // gain does not: it is applied when the colours are picked, and moving its slider computes
    // nothing again.
    if (columnsOriginal_ != showOriginal_ || columnsChannels_ != ShownChannels()) {
        columns_.clear();
        columnsOriginal_ = showOriginal_;
        columnsChannels_ = ShownChannels();
    }
    const int m = ColumnWidth(f);
    const int64_t centre = doc_->FileToSplicedPosition(current->position);
    if (CClickView *view = WaveView())
        view->UpdateOverviewRange();
    // Columns kept from the last repaints that this one does not use are let go.
    std::map<int64_t, Column> used;
    // Column for column under the waveform (the same x is the same moment), over the width beside
    // the panel.
    const int w = std::max(1, std::min(g, size.x));
    wxImage image(w, 128);
    image.SetRGB(wxRect(0, 0, w, 128), 32, 32, 32);
    // Starts so that one column falls exactly on the centre line: a width of 810 with columns of 4
    // begins at 1 and passes through 405.
    for (int x = (g / 2) % m; x < w; x += m) {
        if (x < dataLeft_ || x > dataRight_)
            continue;
        // Each pixel is f frames of four bytes, so with f at 10 a column 3 pixels right of the
        // centre lies 120 bytes on. The last term moves back half a window, so that the moment
        // sits in the middle of what is analysed.
        const int64_t position = centre + 4 * f * (x - g / 2) - 2 * kTransformPoints;
        const Column &column = ColumnAt(position);
        // Copied, not moved: the reference still points into columns_, which is replaced only
        // after the loop.
        used.emplace(position, column);
        for (int j = 0; j < 128; ++j) {
            const Rgb c = SpectrogramPalette()[size_t(PaletteIndex(column.bytes[j], gain_))];
            // The lowest frequencies go to the bottom row.
            const int y = 127 - j;
            // The column is painted m pixels wide around its x and cut at the image's edges.
            for (int dx = std::max(0, x - m / 2); dx < std::min(w, x - m / 2 + m); ++dx)
                image.SetRGB(dx, y, c.r, c.g, c.b);
        }
    }
    columns_.swap(used);
    dc.DrawBitmap(wxBitmap(image), 0, 0);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(g / 2, 0, g / 2, size.y);
}
