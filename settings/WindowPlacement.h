#pragma once
// The main window's position, size and show state between runs. Its values stand beside the view
// settings in their store (keys "Flags", "Show", "Left", "Top", "Right", "Bottom"). The main frame fills
// the record from its top-level window when it closes and applies it at start-up unless flags is all
// ones (never saved).
#include "settings/Options.h"

#include <cstdint>

// The record the window system's placement calls exchange (44 bytes).
struct WindowPlacementRecord {
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };
    struct Rect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    // Show commands: 1 normal, 2 minimised, 3 maximised.
    enum : uint32_t { ShowNormal = 1, ShowMinimized = 2, ShowMaximized = 3 };

    uint32_t length = sizeof(WindowPlacementRecord);
    uint32_t flags = 0;
    uint32_t showCmd = 0;
    Point ptMinPosition;
    Point ptMaxPosition;
    Rect rcNormalPosition;
};
static_assert(sizeof(WindowPlacementRecord) == 44);

class WindowPlacement : public Options {
public:
    WindowPlacement();
    explicit WindowPlacement(std::shared_ptr<OptionsStore> store);
    WindowPlacement(const WindowPlacement &other);
    WindowPlacement &operator=(const WindowPlacement &other);

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // The whole record, compared as its 44 bytes.
    bool operator==(const WindowPlacement &other) const;
    bool operator!=(const WindowPlacement &other) const { return !(*this == other); }

    // Takes the placement the window reports (the counterpart of reading it from the window).
    void Read(const WindowPlacementRecord &fromWindow) { record = fromWindow; }
    // Whether the record holds a saved placement that the main frame should apply.
    bool IsSet() const { return record.flags != UINT32_MAX; }

    WindowPlacementRecord record;
};
