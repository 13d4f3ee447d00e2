#pragma once
// What the document tells its views when something they show has changed. A notice asks nothing back:
// each view takes the kinds it shows and lets the others pass. Where a notice names a place on screen
// it names what the text or row is, never a window, a menu or a status-bar pane: those are the GUI's.
#include "records/Click.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// One item of the Tracks menu: its command id (35000 + track) and text.
struct TracksMenuEntry {
    int id = 0;
    std::wstring text;
    bool operator==(const TracksMenuEntry &) const = default;
};

namespace change {

// Back to the state of an empty document: the scroll positions of the overview and the waveform view,
// and the correction list's contents.
struct ViewsReset {
    bool operator==(const ViewsReset &) const = default;
};
// Anything may have changed: every view redraws from the document (and its title is shown again).
struct ViewsUpdate {
    bool operator==(const ViewsUpdate &) const = default;
};
// The current record or the selected block moved: the views read them again.
struct SelectionMoved {
    bool operator==(const SelectionMoved &) const = default;
};

// The correction list: emptied and prepared for rows records.
struct CorrectionListReset {
    int rows = 0;
    bool operator==(const CorrectionListReset &) const = default;
};
// The record of the main array at index is offered to the list; the list's filter decides whether it
// shows.
struct CorrectionOffered {
    int index = 0;
    bool operator==(const CorrectionOffered &) const = default;
};
// The row listed under key now shows the record at index (its key may have changed).
struct CorrectionRowUpdated {
    int64_t key = 0;
    int index = 0;
    bool operator==(const CorrectionRowUpdated &) const = default;
};
// The rows of these keys are gone, deleted last row first without a redraw in between.
struct CorrectionRowsRemoved {
    std::vector<int64_t> keys;
    bool operator==(const CorrectionRowsRemoved &) const = default;
};
// The row of this record is gone (the record itself may be in the array still, edited or moved).
struct CorrectionRecordRemoved {
    Click record;
    bool operator==(const CorrectionRecordRemoved &) const = default;
};
// Several rows of the correction list change together: with on, room for rows more and no redrawing
// until the notice with on false, after which the list is drawn once.
struct CorrectionListUpdating {
    bool on = false;
    int rows = 0;
    bool operator==(const CorrectionListUpdating &) const = default;
};
// The record at index is new in the main array: it gets a row when the list's filter takes it.
struct CorrectionRowInserted {
    int index = 0;
    bool operator==(const CorrectionRowInserted &) const = default;
};
// The list scrolls to the row of key.
struct CorrectionListScrolled {
    int64_t key = 0;
    bool operator==(const CorrectionListScrolled &) const = default;
};

// What a status text tells: a passing message, what the document is doing, the count of corrections,
// the count of tracks.
enum class StatusKind { Message, State, Clicks, Tracks };
struct StatusText {
    StatusKind kind = StatusKind::Message;
    std::wstring text;
    bool operator==(const StatusText &) const = default;
};

// The recording has this many channels; the stereo controls are offered only for two.
struct SourceChannelsSet {
    int channels = 2;
    bool operator==(const SourceChannelsSet &) const = default;
};
// The end of the data moved (0 when nothing is open).
struct DataEndMoved {
    int64_t end = 0;
    bool operator==(const DataEndMoved &) const = default;
};
// The tracks changed: the Tracks menu's items (empty: none beyond the popup itself).
struct TracksChanged {
    std::vector<TracksMenuEntry> menu;
    bool operator==(const TracksChanged &) const = default;
};
// The scale bar is back in waveform mode, with no pending scale value.
struct DisplayBarReset {
    bool operator==(const DisplayBarReset &) const = default;
};
// The waveform (not the track) display is chosen.
struct WaveDisplaySelected {
    bool operator==(const WaveDisplaySelected &) const = default;
};
// The waveform view scrolls so that the position is shown.
struct ClickViewScrolled {
    int64_t position = 0;
    bool operator==(const ClickViewScrolled &) const = default;
};

} // namespace change

using DocumentChange =
    std::variant<change::ViewsReset, change::ViewsUpdate, change::SelectionMoved, change::CorrectionListReset,
                 change::CorrectionOffered, change::CorrectionRowUpdated, change::CorrectionRowsRemoved,
                 change::CorrectionRecordRemoved, change::CorrectionListUpdating,
                 change::CorrectionRowInserted, change::CorrectionListScrolled, change::StatusText,
                 change::SourceChannelsSet, change::DataEndMoved, change::TracksChanged,
                 change::DisplayBarReset, change::WaveDisplaySelected, change::ClickViewScrolled>;
