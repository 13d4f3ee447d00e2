#pragma once
// Films top-level windows as the display shows them: a thread with its own connection to the X server
// reads the pixels of every window with a watched title each few milliseconds, from the moment the
// server maps it, and keeps each picture that differs from the one before. Unlike the toolkit's own
// paint events, this sees every frame the user could see, the window manager's first map included.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

class ScreenFilm {
public:
    struct Frame {
        std::string title;
        // When the picture was read (ms, wxGetLocalTimeMillis).
        int64_t at = 0;
        wxImage picture;
    };

    // Starts filming the windows whose title is one of titles (UTF-8).
    explicit ScreenFilm(std::vector<std::string> titles);
    // Stops filming.
    ~ScreenFilm();
    ScreenFilm(const ScreenFilm &) = delete;
    ScreenFilm &operator=(const ScreenFilm &) = delete;

    // Stops filming (waits for the thread); the frames stay.
    void Stop();
    // The frames of the window with this title, in the order they were seen.
    std::vector<Frame> FramesOf(const std::string &title);
    // Whether the filming connection could be made.
    bool Works() const { return works_; }

    // Whether a window manager runs on the display. The film reads what the display shows, so another
    // test's window over the filmed one spoils it: the suite films only in its window-manager entry,
    // which has a display of its own.
    static bool UnderWindowManager();
    // Saves the frame's picture to build/screenshots/<name>.png.
    static void Save(const Frame &frame, const std::string &name);
    // Whether the rectangle of the picture holds ink: a pixel far from the colour at its top left.
    static bool Inked(const wxImage &picture, const wxRect &area);

private:
    void Run();

    std::vector<std::string> titles_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> works_{true};
    std::mutex mutex_;
    std::vector<Frame> frames_;
    std::thread thread_;
};
