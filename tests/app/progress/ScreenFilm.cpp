/*
 * Films chosen windows of an X11 display from a background thread, so that a test can check what
 * was really on the screen and when. The thread uses its own X connection, walks the window tree,
 * copies each viewable window whose title matches exactly, and stores a timed frame if the pixels
 * changed. The frame list is shared with the test's thread under a mutex, and callers get copies
 * from it. If the display cannot be opened, the thread notes that and ends without frames.
 */
#include "tests/app/progress/ScreenFilm.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <gdk/gdkx.h>
#include <xcb/xcb.h>

namespace {

// The library allocates replies with malloc and leaves freeing them to the caller. A failed
// request gives null, for instance when the window has just gone, so each reply is tested before
// use.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> Take(T *reply) {
    return Reply<T>(reply, &std::free);
}

// Steady time, so differences hold when the system clock is changed; it cannot be compared with
// wall-clock times.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

xcb_atom_t InternAtom(xcb_connection_t *c, const char *name) {
    auto reply =
        Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Prefers the UTF-8 title and falls back to the older property when that is missing or empty. The
// length 256 counts four-byte units, so at most 1024 bytes are read.
std::string Title(xcb_connection_t *c, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8) {
    for (auto [property, type] :
         {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        auto reply =
            Take(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 256), nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                               size_t(xcb_get_property_value_length(reply.get())));
    }
    return {};
}

// The windows below window, down to depth levels (a window manager puts each client in a frame).
void Collect(xcb_connection_t *c, xcb_window_t window, int depth, std::vector<xcb_window_t> &out) {
    auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        out.push_back(children[i]);
        if (depth > 1)
            Collect(c, children[i], depth - 1, out);
    }
}

} // namespace

ScreenFilm::ScreenFilm(std::vector<std::string> titles) : titles_(std::move(titles)) {
    // Started in the body, when the members that Run uses are already constructed.
    thread_ = std::thread([this] { Run(); });
}

ScreenFilm::~ScreenFilm() {
    Stop();
}

// The round in progress is finished before the join returns. A second call, such as the
// destructor's after an explicit stop, finds nothing to join.
void ScreenFilm::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ScreenFilm::Run() {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        works_ = false;
        if (c)
            xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = InternAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = InternAtom(c, "UTF8_STRING");
    // The last picture of each window, so that only changes are kept.
    std::map<xcb_window_t, std::vector<uint8_t>> last;
    while (!stop_) {
        std::vector<xcb_window_t> windows;
        Collect(c, root, 3, windows);
        for (xcb_window_t window : windows) {
            const std::string title = Title(c, window, netName, utf8);
            if (std::find(titles_.begin(), titles_.end(), title) == titles_.end())
                continue;
            auto attributes =
                Take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
            // The server refuses to copy the contents of a window that is not viewable.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
            if (!geometry || geometry->width == 0 || geometry->height == 0)
                continue;
            // Taken before the request, so the time is never later than the copy itself.
            const int64_t at = NowMs();
            auto image = Take(xcb_get_image_reply(c,
                                                  xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                                geometry->width, geometry->height, ~0u),
                                                  nullptr));
            const size_t pixels = size_t(geometry->width) * geometry->height;
            // Four bytes a pixel are needed: a 200 by 100 window must give 80000, or the copy
            // below would read past the reply.
            if (!image || size_t(xcb_get_image_data_length(image.get())) < pixels * 4)
                continue;
            const uint8_t *data = xcb_get_image_data(image.get());
            std::vector<uint8_t> bytes(data, data + pixels * 4);
            // A window seen for the first time has an empty entry here, so its first picture is
            // always kept.
            if (last[window] == bytes)
                continue;
            last[window] = bytes;
            // Blue, green, red and a pad byte a pixel, as a 24-bit display sends them.
            wxImage picture(geometry->width, geometry->height, false);
            unsigned char *rgb = picture.GetData();
            for (size_t i = 0; i < pixels; ++i) {
                rgb[3 * i] = bytes[4 * i + 2];
                rgb[3 * i + 1] = bytes[4 * i + 1];
                rgb[3 * i + 2] = bytes[4 * i];
            }
            // Locked just for the append, so a reader does not wait for the server or the
            // conversion.
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back({title, at, std::move(picture)});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    xcb_disconnect(c);
}

std::vector<ScreenFilm::Frame> ScreenFilm::FramesOf(const std::string &title) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Frame> frames;
    // wxImage shares its pixels when assigned, hence the explicit deep copy for the caller's
    // thread.
    for (const Frame &frame : frames_)
        if (frame.title == title)
            frames.push_back({frame.title, frame.at, frame.picture.Copy()});
    return frames;
}

// Takes the area's top-left pixel as background and looks for one whose channel differences add up
// to more than 120. On white, a grey of 215 gives exactly 120 and does not count; 214 gives 123
// and does.
bool ScreenFilm::Inked(const wxImage &picture, const wxRect &area) {
    const wxRect inside = area.Intersect(wxRect(0, 0, picture.GetWidth(), picture.GetHeight()));
    if (inside.IsEmpty())
        return false;
    const int r = picture.GetRed(inside.x, inside.y), g = picture.GetGreen(inside.x, inside.y),
              b = picture.GetBlue(inside.x, inside.y);
    // The bottom and right of a wxRect are the last row and column inside it, hence the added one.
    for (int y = inside.y; y < inside.GetBottom() + 1; ++y)
        for (int x = inside.x; x < inside.GetRight() + 1; ++x)
            if (std::abs(picture.GetRed(x, y) - r) + std::abs(picture.GetGreen(x, y) - g) +
                    std::abs(picture.GetBlue(x, y) - b) >
                120)
                return true;
    return false;
}

void ScreenFilm::Save(const Frame &frame, const std::string &name) {
    const std::filesystem::path folder = QUORVANE_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    frame.picture.SaveFile((folder / (name + ".png")).string(), wxBITMAP_TYPE_PNG);
}

bool ScreenFilm::UnderWindowManager() {
    GdkScreen *screen = gdk_screen_get_default();
    // GDK reports the name "unknown" when it finds no window manager that identifies itself.
    return screen && GDK_IS_X11_SCREEN(screen) &&
           std::string(gdk_x11_screen_get_window_manager_name(screen)) != "unknown";
}
