#pragma once
// The main window with a generated recording open in the waveform view, and the helpers its tests
// share: centring the view, drawing it into a bitmap, probing and counting pixels, and simulated mouse
// and key events sent to the view.
#include "app/frame/CChildFrame.h"
#include "app/views/CClickView.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaveWriter.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace guitest {

// A key press as the toolkit delivers it: a first press, or the auto-repeat of a held key (wx leaves
// the repeat flag of an event made in code unset).
class KeyPress : public wxKeyEvent {
public:
    KeyPress(int code, wxWindow *target, bool repeat = false) : wxKeyEvent(wxEVT_KEY_DOWN) {
        m_keyCode = code;
        m_isRepeat = repeat;
        SetEventObject(target);
    }
};

class ClickViewTest : public guitest::ShellWindowTest {
protected:
    // A 100 Hz sine; spikes adds that many clicks, one a second from the second second on.
    void OpenSine(int seconds, int spikes = 0) {
        const int rate = 44100;
        std::vector<uint8_t> audio;
        audio.reserve(size_t(rate) * seconds * 4);
        for (int i = 0; i < rate * seconds; ++i) {
            auto v = static_cast<int16_t>(12000 * std::sin(i * 2 * M_PI / 441.0));
            const int into = i % rate;
            if (i / rate >= 1 && i / rate <= spikes && into >= 1000 && into < 1003)
                v = static_cast<int16_t>(into == 1001 ? -30000 : 30000);
            for (int ch = 0; ch < 2; ++ch) {
                audio.push_back(uint8_t(v & 0xFF));
                audio.push_back(uint8_t((v >> 8) & 0xFF));
            }
        }
        path_ = folder_ / "sine.wav";
        ASSERT_TRUE(test_support::WriteWaveFile(path_, 1, 2, rate, 16, audio));
        ASSERT_TRUE(doc_->GetDoc().OpenAudioFile(path_.wstring()));
        ASSERT_TRUE(doc_->RescanAll());
        view_ = dynamic_cast<CClickView *>(frame_->GetWaveFrame()->GetView());
        ASSERT_NE(view_, nullptr);
    }
    void CentreOn(int64_t position, int32_t width = 20 << 2) {
        CPellar3Doc &doc = doc_->GetDoc();
        doc.GetSelection().GetFreeCursor().position = position;
        doc.GetSelection().GetFreeCursor().offset = 0;
        doc.GetSelection().GetFreeCursor().width = width;
        doc.GetSelection().SetCurrentRecord(-1);
    }
    wxImage Draw(int64_t fpd) {
        view_->SetFramesPerDivision(fpd);
        view_->SetVerticalValue(500);
        wxBitmap bitmap;
        view_->Render(bitmap, wxSize(800, 400));
        return bitmap.ConvertToImage();
    }
    // What a window that draws itself through Render(dc, size) shows at its client size.
    template <class Window> static wxImage Rendered(Window &window) {
        const wxSize size = window.GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            window.Render(dc, size);
        }
        return bitmap.ConvertToImage();
    }
    static wxColour At(const wxImage &image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    // Pixels of a colour in a column range.
    static int Count(const wxImage &image, int x0, int x1, const wxColour &colour) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < image.GetHeight(); ++y)
                n += At(image, x, y) == colour;
        return n;
    }

    // Pixels where blue dominates (the hatch's lines may be smoothed).
    static int Bluish(const wxImage &image, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < image.GetHeight(); ++y)
                n += image.GetBlue(x, y) > image.GetRed(x, y) + 60 &&
                     image.GetBlue(x, y) > image.GetGreen(x, y) + 60;
        return n;
    }

    // Events as the toolkit delivers them to the view.
    void Mouse(wxEventType type, int x, bool down, bool shift = false, int y = 100) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = down;
        event.SetShiftDown(shift);
        event.SetEventObject(view_);
        view_->GetEventHandler()->ProcessEvent(event);
    }
    void Drag(int from, int to) {
        Mouse(wxEVT_LEFT_DOWN, from, true);
        Mouse(wxEVT_MOTION, (from + to) / 2, true);
        Mouse(wxEVT_MOTION, to, true);
        Mouse(wxEVT_LEFT_UP, to, false);
    }
    void Key(int code, bool shift = false, bool ctrl = false) {
        KeyPress event(code, view_);
        event.SetShiftDown(shift);
        event.SetControlDown(ctrl);
        view_->GetEventHandler()->ProcessEvent(event);
    }
    // Two tracks split at 15 seconds, with their boundary records.
    void SplitTracks() {
        CPellar3Doc &doc = doc_->GetDoc();
        doc.RebuildTrackList();
        ASSERT_TRUE(doc.SplitTrackAt(44100 * 4 * 15));
        doc.RebuildTrackMarkers();
    }
    // Makes the boundary record of a width word current (-2i start, -2i - 1 end of track i).
    void SelectTrackMarker(int32_t width) {
        CPellar3Doc &doc = doc_->GetDoc();
        ClickArray &clicks = doc.GetRecords().Clicks();
        for (int i = 1; i < clicks.GetCount() - 1; ++i)
            if (clicks[i].width == width)
                doc.GoToClick(i);
        ASSERT_EQ(doc.GetSelection().Current().get()->width, width);
    }
    // The view at a known size, drawn once so that its commands count it as painted.
    void Settle(int64_t fpd = 50) {
        view_->SetFramesPerDivision(fpd);
        view_->SetSize(800, 400);
        Draw(fpd);
    }

    test_support::TempFolder folder_{"quorvane-view"};
    std::filesystem::path path_;
    CClickView *view_ = nullptr;
};

} // namespace guitest
