#pragma once
// One correction, marker, track boundary or cut marker of the recording. Every one of them lives in
// the same five-field record, kept in position order in a ClickArray.
//
// Positions are document positions: 4 units per sample frame whatever the sample format, counted
// from the data origin of the working copy.
#include <cstdint>
#include <string>

class ArchiveHelper;

// The negative Type values. A positive Type is a click's magnitude; 0 is a track-boundary marker or a
// default record.
enum ClickType : int {
    ClickTypeClick = 0,
    ClickTypeCue = -1,
    ClickTypeUser = -2,
    ClickTypePreset = -3,
    ClickTypeTemp = -4,
    ClickTypeBlock = -5,
    ClickTypeMarker = -6,
    ClickTypeTimed = -7,
    ClickTypeExcludeBlock = -8,
};

// The name of a Type: "Click" for a magnitude or 0, the type's name for -1 .. -8, an empty text for
// anything else (hidden corrections included).
std::wstring GetClickTypeName(int type);

class Click {
public:
    // Width bits 0-8: the width code.
    static constexpr int32_t WidthCodeMask = 0x1ff;
    // Width flags: the correction touches one channel only.
    static constexpr int32_t RightChannelOnly = 0x1000;
    static constexpr int32_t LeftChannelOnly = 0x2000;
    // A correction inside a cut block keeps its place in the list with this much taken off its Type.
    static constexpr int32_t HiddenTypeOffset = 10000;
    // Types at or below this are hidden corrections.
    static constexpr int32_t HiddenTypeLimit = -9000;
    // Magnitude from which an old session's click belongs to the first pass.
    static constexpr int32_t FirstPassMagnitude = 30;

    // The correction pass: corrections are applied in rank order.
    int32_t rank = 1;
    // Subtracted from the position to give the base position.
    int32_t offset = 0;
    int64_t position = 0;
    // >= 0: width code and flags; < 0: track-boundary marker, -2i start and -2i - 1 end of track i.
    int32_t width = 0;
    // > 0: magnitude; 0: track-boundary marker or default record; < 0: a ClickType.
    int32_t type = 0;

    // A default record: rank 1, every other field 0.
    Click() = default;
    Click(int64_t position, int32_t width, int32_t type, int32_t rank = 1)
        : rank(rank), position(position), width(width), type(type) {}

    bool IsTrackMarker() const { return width < 0; }
    // Width >= 0 and not a cut marker; cue, preset and temporary markers count as corrections here.
    bool IsCorrection() const { return width >= 0 && type != ClickTypeExcludeBlock; }
    bool IsHidden() const { return type <= HiddenTypeLimit; }

    int32_t GetWidthCode() const { return width & WidthCodeMask; }
    // The flag bits of the width; a track-boundary marker has none.
    int32_t GetChannelFlags() const { return width < 0 ? 0 : width & ~WidthCodeMask; }
    // Frames rewritten by the repair: 0 for a track-boundary marker.
    int GetRepairLength() const;
    // Half the span that re-application, removal and editing treat as this record's.
    int64_t GetHalfExtent() const;
    int64_t GetExtentStart() const { return position - GetHalfExtent() - 4; }
    int64_t GetExtentEnd() const { return position + GetHalfExtent(); }
    int64_t GetBasePosition() const { return position - offset; }
    // The colour class of the correction list and the overview: 0 track boundary, 1-3 click by
    // magnitude, 4 user correction, 5 cut marker, 6 other markers.
    int GetListCategory() const;

    // The session form; which fields are present depends on the archive's session flags. Positions are
    // kept as their low 32 bits, so storing a position outside 0 .. 2^32 - 1 raises ArchiveException.
    void Serialize(ArchiveHelper &ar);

    bool operator==(const Click &) const = default;
};
