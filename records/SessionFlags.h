#pragma once
// The content flags in the header word of a session file: which sections and record layouts the
// file holds. Records read them from the ArchiveHelper (GetFlags) to pick their layout.
enum SessionFlags : int {
    SessionFlagAppliedFilters = 0x8,
    SessionFlagOldTrackLayout = 0x10,
    SessionFlagCutBlocks = 0x20,
    SessionFlagGraphicProfile = 0x40,
    SessionFlagTrackLayout = 0x80,
    SessionFlagPassNumbers = 0x100,
    SessionFlagFadeType = 0x200,
    SessionFlagAlbumRecord = 0x400,
    SessionFlagRecordVersions = 0x800,
    // Every flag: what this version writes.
    SessionFlagsCurrent = 0xFF8,
};
