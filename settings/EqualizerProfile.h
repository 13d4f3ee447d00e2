#pragma once
// The graphic equaliser's curve: points on a 0..255 frequency axis (position p stands for p/512 of the
// sample rate) with gains in whole dB of attenuation, joined by straight lines, and the 256-entry
// table the curve is drawn into. It is a settings record (saved filters keep it as a binary value,
// sessions archive it), so it lives with the settings; the signal processing reads its dB curve.
//
// The points keep the rate they were drawn at (GetSampleRate). The rate of the recordings in use
// (SetRateInUse) only moves the curve where it is drawn and applied: moving the stored points themselves
// would round and clamp them, and a curve would lose points from one recording to the next.
#include "settings/BinaryValue.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ArchiveHelper;

// One point: 4 bytes as stored (position, a reserved byte, gain as little-endian int16).
struct Fix {
    uint8_t position = 0;
    uint8_t reserved = 0;
    int16_t gain = 0; // dB; positive cuts, negative lifts

    bool operator==(const Fix &other) const = default;
};

// The points in ascending position order; starts as the flat curve (0, 0), (255, 0).
class FixArray : public std::vector<Fix> {
public:
    FixArray() { SetFlat(); }

    void SetFlat();
    // The element count, then the 4-byte records.
    void Serialize(ArchiveHelper &ar);

    // The records as stored, and back (a trailing part of less than 4 bytes is ignored).
    std::vector<uint8_t> ToBytes() const;
    static FixArray FromBytes(const uint8_t *bytes, size_t count);
};

class EqualizerProfile {
public:
    static constexpr int TableSize = 256;

    // Point mode, flat, rate 0, table 0.
    EqualizerProfile();
    // Copies and assignments take everything, the rate in use included: a copy serves the recordings
    // its source serves. Loading another curve into a profile that keeps serving its own recordings is
    // TakeCurve.
    EqualizerProfile(const EqualizerProfile &other);
    EqualizerProfile &operator=(const EqualizerProfile &other);
    virtual ~EqualizerProfile();

    virtual void SetBinCount(int count) { binCount_ = count; }
    int GetBinCount() const { return binCount_; }
    // The rate the points were drawn at: the rate their positions refer to, stored with them.
    int GetSampleRate() const { return sampleRate_; }
    // The curve is used for recordings at rate (rate / 2 from 88200 Hz up) from now on: the table, the
    // dB curve and GetPointsInUse follow, the points stay. 0 uses the curve at its points' own rate. A
    // profile whose points have no rate yet takes this one for them.
    void SetRateInUse(int rate);
    // The rate the table and the dB curve are for: the one set last, else the points' own.
    int GetRateInUse() const { return rateInUse_ > 0 ? rateInUse_ : sampleRate_; }

    // Names, rates, table modes and the table bytes; the points are not compared.
    bool operator==(const EqualizerProfile &other) const;
    bool operator!=(const EqualizerProfile &other) const { return !(*this == other); }

    // In point mode the table follows the points; nothing in table mode.
    void UpdateTable();
    // The curve at the rate in use over n values, times scale; values that no segment covers keep what
    // they held.
    void InterpolatePoints(float *values, int n, int scale) const;
    // The curve over n bins in dB of gain (attenuation with its sign turned).
    void GetDbCurve(float *values, int n) const;
    // Point mode, flat.
    void Reset();

    // The stored form of a saved filter: the point records and a trailer holding rate / 10. SetPoints
    // keeps the positions and takes the trailer's rate (a value without one keeps the profile's rate).
    // SetPoints raises InvalidArgException for a value of 1 to 3 bytes (the points are then empty) and
    // when it must rescale fewer than two points.
    void SetPoints(const BinaryValue &value);
    void SavePoints(BinaryValue &value) const;
    // Positions become position x rate / current rate (at most 255), ending with a point at 255.
    // Raises InvalidArgException for fewer than two points when positions must move.
    void RescalePositions(int rate);
    // The points as the rate in use places them (RescalePositions' positions, the points untouched).
    FixArray GetPointsInUse() const;
    // Before the user edits the curve as it is shown: the points become those of the rate in use.
    void AdoptRateInUse();
    // Name, points' rate, table mode and the table or the points of another curve; the rate in use
    // stays this profile's. For loading a saved curve where this one is used.
    void TakeCurve(const EqualizerProfile &other);

    // The archive form of sessions: version (with record versions), name, rate, points, table mode.
    // Reading does not rebuild the table.
    void Serialize(ArchiveHelper &ar);

    void Swap(EqualizerProfile &other) noexcept;

    const std::wstring &GetName() const { return name_; }
    void SetName(const std::wstring &name) { name_ = name; }
    FixArray &GetPoints() { return points_; }
    const FixArray &GetPoints() const { return points_; }
    const float *GetTable() const { return table_.data(); }
    // The session code reads the stored table into this and then switches to table mode.
    float *GetTableData() { return table_.data(); }
    bool IsTableMode() const { return tableMode_; }
    void SetTableMode(bool tableMode) { tableMode_ = tableMode; }

private:
    // The rate in use places the points elsewhere than their own rate does.
    bool PointsMove() const;

    int sampleRate_ = 0;
    // 0: none set, the points' own rate.
    int rateInUse_ = 0;
    int binCount_ = TableSize;
    std::wstring name_;
    std::array<float, TableSize> table_{};
    FixArray points_;
    bool tableMode_ = false;
};
