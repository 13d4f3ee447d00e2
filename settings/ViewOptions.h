#pragma once
// How the views draw the recording, what Find Next/Previous look for, which corrections the list
// shows, and the main window's placement (group "View"; the placement's values stand beside the view
// values in the same store).
#include "settings/Options.h"
#include "settings/WindowPlacement.h"

enum class ViewBackground : int { Classic = 0, White = 1, Grey = 2 };
template <> const EnumNameTable<ViewBackground> &EnumNameTable<ViewBackground>::Get();

// Which corrections the correction list shows (its dialog's radio button ids).
enum class ListSelectionMode : int { User = 1165, View15 = 1164, View30 = 1163, All = 1149 };
template <> const EnumNameTable<ListSelectionMode> &EnumNameTable<ListSelectionMode>::Get();

// What the find looks for (its dialog's radio button ids).
enum class FindSelectionMode : int {
    User = 1146,
    Mag15 = 1145,
    Mag30 = 1144,
    Timed = 1168,
    Cut = 1150,
    Manual = 1148,
    Cue = 1149
};
template <> const EnumNameTable<FindSelectionMode> &EnumNameTable<FindSelectionMode>::Get();

class ViewOptions : public Options {
public:
    ViewOptions();
    explicit ViewOptions(std::shared_ptr<OptionsStore> store);
    ViewOptions(const ViewOptions &other);
    ViewOptions &operator=(const ViewOptions &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const ViewOptions &other) const;
    bool operator!=(const ViewOptions &other) const { return !(*this == other); }

    // The lowest magnitude the correction list shows (-1: all).
    int GetClickListMinMagnitude() const;
    // The correction class the find looks for: a magnitude, or a marker type (-1 cue, -2 manual
    // correction, -7 timed jump, -8 cut).
    int GetFindMagnitude() const;

    WindowPlacement Placement;
    ViewBackground Background = ViewBackground::Classic;
    bool ThinTrace = false;
    bool Scale = true;
    bool ShowTrackTimes = true;
    bool Signature = true;
    int WaveScale = 4;
    int TrackScale = 4;
    bool AutoScale = false;
    int TraceSep = 100;
    FindSelectionMode FindSelection = FindSelectionMode::Mag30;
    int FindMagnitude = 5;
    double FindTime = 0;
    int ClickListMagnitude = 0;
    ListSelectionMode ClickListSelection = ListSelectionMode::User;
    bool AutoSwitchToTrackView = false;
};
