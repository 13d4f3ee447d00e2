/*
 * Derives names, repair spans and list classes from a record's width and type, and moves records
 * to and from the session archive. A negative width marks a track boundary and yields 0 for span
 * and class, whatever the type. Loading must read the same fields in the same order as storing
 * writes them.
 */
#include "records/Click.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "records/SessionFlags.h"

std::wstring GetClickTypeName(int type) {
    switch (type) {
    case ClickTypeCue:
        return L"Cue";
    case ClickTypeUser:
        return L"User";
    case ClickTypePreset:
        return L"Preset";
    case ClickTypeTemp:
        return L"Temp";
    case ClickTypeBlock:
        return L"Block";
    case ClickTypeMarker:
        return L"Marker";
    case ClickTypeTimed:
        return L"Timed";
    case ClickTypeExcludeBlock:
        return L"ExcludeBlock";
    default:
        return type >= 0 ? L"Click" : L"";
    }
}

int Click::GetRepairLength() const {
    if (width < 0)
        return 0;
    // Code 10 gives 30 >> 3 = 3, so 8 frames; the result is even and at least 2.
    return ((GetWidthCode() * 3) >> 3) * 2 + 2;
}

int64_t Click::GetHalfExtent() const {
    const int64_t length = GetRepairLength();
    // 8 frames reach 92 units each way, 6 frames 48.
    return length > 7 ? 4 * length + 60 : 8 * length;
}

int Click::GetListCategory() const {
    if (width < 0)
        return 0;
    if (type == ClickTypeUser)
        return 4;
    if (type == ClickTypeExcludeBlock)
        return 5;
    if (type < 0)
        return 6;
    // Magnitudes 0 to 14 give 1, 15 to 29 give 2, and 30 upwards 3.
    const int band = type / 15;
    return band < 2 ? band + 1 : 3;
}

void Click::Serialize(ArchiveHelper &ar) {
    const int flags = ar.GetFlags();
    if (ar.IsStoring()) {
        // A truncated position would move the record silently on the next load.
        if (position < 0 || position > int64_t(UINT32_MAX))
            throw ArchiveException(ArchiveException::genericException, ar.GetFilePath());
        if (flags & SessionFlagPassNumbers)
            ar.WriteInt(rank);
        if (flags & SessionFlagCutBlocks)
            ar.WriteInt(offset);
        ar.SerializeInt64As32(position);
        ar.WriteInt(width);
        ar.WriteInt(type);
        return;
    }
    if (flags & SessionFlagPassNumbers)
        ar.ReadInt(rank);
    // With its flag clear, offset is absent and keeps the object's value.
    if (flags & SessionFlagCutBlocks)
        ar.ReadInt(offset);
    ar.SerializeInt64As32(position);
    ar.ReadInt(width);
    ar.ReadInt(type);
    // Sessions without pass numbers: the detector's first pass took the clicks of magnitude 30 and
    // above.
    if (!(flags & SessionFlagPassNumbers) && type >= FirstPassMagnitude)
        rank = 0;
}
