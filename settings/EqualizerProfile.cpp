#include "settings/EqualizerProfile.h"

#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The session header flag under which every record writes its version first.
constexpr int kRecordVersionsFlag = 0x800;
constexpr int kVersion = 1;
// A last record whose gain x 10 is above this is the rate trailer, not a point.
constexpr int kTrailerThreshold = 40000;
constexpr int kLowestTrailerRate = 8000;

void AppendRecord(std::vector<uint8_t> &bytes, const Fix &fix) {
    const auto gain = static_cast<uint16_t>(fix.gain);
    bytes.push_back(fix.position);
    bytes.push_back(fix.reserved);
    bytes.push_back(static_cast<uint8_t>(gain & 0xFF));
    bytes.push_back(static_cast<uint8_t>(gain >> 8));
}

Fix ParseRecord(const uint8_t *p) {
    Fix fix;
    fix.position = p[0];
    fix.reserved = p[1];
    fix.gain = static_cast<int16_t>(static_cast<uint16_t>(p[2] | p[3] << 8));
    return fix;
}

// Below 40 kHz the trailer's gain is no larger than a point's could be; it is still known by its place:
// a record at position 0 after the curve's closing point at 255, holding a rate of at least 8 kHz.
bool IsLowRateTrailer(const FixArray &points) {
    const size_t n = points.size();
    return n >= 3 && points[n - 1].position == 0 && points[n - 2].position == 255 &&
           points[n - 1].gain * 10 >= kLowestTrailerRate;
}

// The positions of points drawn at rate from placed at rate to: at most 255, the points pressed
// against 255 collapsed into one, and a curve that ends short of 255 carried on to it. At least two
// points.
void MovePositions(FixArray &points, int from, int to) {
    for (Fix &fix : points)
        fix.position = static_cast<uint8_t>(std::min<int64_t>(255, int64_t(fix.position) * to / from));
    while (points.size() >= 2 && points[points.size() - 2].position == 255)
        points.pop_back();
    if (points.back().position < 255)
        points.push_back(Fix{255, 0, points.back().gain});
}

} // namespace

void FixArray::SetFlat() {
    assign({Fix{0, 0, 0}, Fix{255, 0, 0}});
}

std::vector<uint8_t> FixArray::ToBytes() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(size() * 4);
    for (const Fix &fix : *this)
        AppendRecord(bytes, fix);
    return bytes;
}

FixArray FixArray::FromBytes(const uint8_t *bytes, size_t count) {
    FixArray points;
    points.clear();
    for (size_t i = 0; i + 4 <= count; i += 4)
        points.push_back(ParseRecord(bytes + i));
    return points;
}

void FixArray::Serialize(ArchiveHelper &ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(size());
        std::vector<uint8_t> bytes = ToBytes();
        if (!bytes.empty())
            ar.Write(bytes.data(), bytes.size());
        return;
    }
    const uint64_t count = ar.ReadCount(4);
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
    if (!bytes.empty() && ar.Read(bytes.data(), bytes.size()) != bytes.size())
        throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
    *this = FromBytes(bytes.data(), bytes.size());
}

EqualizerProfile::EqualizerProfile() {
    UpdateTable();
}

EqualizerProfile::EqualizerProfile(const EqualizerProfile &other) : EqualizerProfile() {
    *this = other;
}

EqualizerProfile &EqualizerProfile::operator=(const EqualizerProfile &other) {
    if (this == &other)
        return *this;
    rateInUse_ = other.rateInUse_;
    TakeCurve(other);
    return *this;
}

void EqualizerProfile::TakeCurve(const EqualizerProfile &other) {
    if (this == &other)
        return;
    name_ = other.name_;
    sampleRate_ = other.sampleRate_;
    tableMode_ = other.tableMode_;
    if (tableMode_) {
        table_ = other.table_;
    } else {
        points_ = other.points_;
        UpdateTable();
    }
}

EqualizerProfile::~EqualizerProfile() = default;

bool EqualizerProfile::operator==(const EqualizerProfile &other) const {
    return name_ == other.name_ && sampleRate_ == other.sampleRate_ && tableMode_ == other.tableMode_ &&
           std::memcmp(table_.data(), other.table_.data(), sizeof(float) * TableSize) == 0;
}

void EqualizerProfile::UpdateTable() {
    if (!tableMode_)
        InterpolatePoints(table_.data(), TableSize, 1);
}

void EqualizerProfile::InterpolatePoints(float *values, int n, int scale) const {
    if (n <= 0)
        return;
    if (points_.size() < 2) {
        std::fill_n(values, n, 0.0f);
        return;
    }
    const FixArray points = GetPointsInUse();
    const float s = static_cast<float>(scale);
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const Fix &p = points[k];
        const Fix &q = points[k + 1];
        const int64_t a = int64_t(n) * p.position / 512;
        const int64_t b = int64_t(n) * q.position / 512;
        if (b <= a)
            continue;
        const float rise = static_cast<float>(q.gain - p.gain);
        const float run = static_cast<float>(b - a);
        for (int64_t j = a; j < b; ++j)
            values[j] = (static_cast<float>(j - a) * rise / run + static_cast<float>(p.gain)) * s;
    }
    values[n - 1] = static_cast<float>(points.back().gain) * s;
}

void EqualizerProfile::GetDbCurve(float *values, int n) const {
    if (!tableMode_) {
        InterpolatePoints(values, n, -1);
        return;
    }
    for (int i = 0; i < n; ++i)
        values[i] = -table_[static_cast<size_t>(int64_t(i) * TableSize / n)];
}

void EqualizerProfile::Reset() {
    tableMode_ = false;
    points_.SetFlat();
    UpdateTable();
}

void EqualizerProfile::SetPoints(const BinaryValue &value) {
    if (value.IsEmpty()) {
        points_.SetFlat();
    } else {
        const auto count = static_cast<size_t>(value.GetCount());
        if (count < 4) {
            points_.clear();
            throw InvalidArgException();
        }
        points_ = FixArray::FromBytes(value.GetData(), count);
        // The points were drawn at the trailer's rate: they are taken as they are and the profile takes
        // that rate; the rate in use places them where the curve is drawn and applied. (Moving them
        // from the profile's own rate to the stored one made a filter drift up each time it was stored
        // and read at any rate but 44.1 kHz.) A value without a trailer keeps the profile's rate.
        const int trailerRate = points_.back().gain * 10;
        if (trailerRate > kTrailerThreshold || IsLowRateTrailer(points_)) {
            points_.pop_back();
            sampleRate_ = trailerRate;
        }
    }
    tableMode_ = false;
    UpdateTable();
}

void EqualizerProfile::SavePoints(BinaryValue &value) const {
    std::vector<uint8_t> bytes = points_.ToBytes();
    AppendRecord(bytes, Fix{0, 0, static_cast<int16_t>(sampleRate_ / 10)});
    value.Assign(bytes);
}

void EqualizerProfile::RescalePositions(int rate) {
    // Without a rate of its own (or to move to) there is nothing to scale the positions by.
    if (tableMode_ || sampleRate_ <= 0 || rate <= 0 || rate == sampleRate_) {
        sampleRate_ = rate;
        return;
    }
    if (points_.size() < 2)
        throw InvalidArgException();
    MovePositions(points_, sampleRate_, rate);
    sampleRate_ = rate;
}

bool EqualizerProfile::PointsMove() const {
    return !tableMode_ && sampleRate_ > 0 && GetRateInUse() != sampleRate_ && points_.size() >= 2;
}

FixArray EqualizerProfile::GetPointsInUse() const {
    FixArray points = points_;
    if (PointsMove())
        MovePositions(points, sampleRate_, GetRateInUse());
    return points;
}

void EqualizerProfile::AdoptRateInUse() {
    if (tableMode_)
        return;
    points_ = GetPointsInUse();
    sampleRate_ = GetRateInUse();
}

void EqualizerProfile::SetRateInUse(int rate) {
    rateInUse_ = rate < 88200 ? rate : rate / 2;
    if (sampleRate_ <= 0)
        sampleRate_ = rateInUse_;
    UpdateTable();
}

void EqualizerProfile::Serialize(ArchiveHelper &ar) {
    const bool versioned = (ar.GetFlags() & kRecordVersionsFlag) != 0;
    int version = kVersion;
    if (ar.IsStoring()) {
        if (versioned)
            ar.SerializeVersion(version, kVersion);
        ar.WriteString(name_);
        ar.WriteInt(static_cast<int32_t>(sampleRate_));
        points_.Serialize(ar);
        if (versioned) {
            ar.WriteBool(tableMode_);
        } else {
            const uint8_t flag = tableMode_ ? 1 : 0;
            ar.Write(&flag, 1);
        }
        return;
    }

    if (versioned)
        ar.SerializeVersion(version, kVersion);
    std::wstring name;
    int32_t rate = 0;
    FixArray points;
    bool tableMode = false;
    ar.ReadString(name);
    ar.ReadInt(rate);
    points.Serialize(ar);
    if (versioned) {
        ar.ReadBool(tableMode);
    } else {
        uint8_t flag = 0;
        ar.ReadByte(flag);
        tableMode = flag != 0;
    }
    name_ = std::move(name);
    sampleRate_ = rate;
    points_ = std::move(points);
    tableMode_ = tableMode;
}

void EqualizerProfile::Swap(EqualizerProfile &other) noexcept {
    std::swap(sampleRate_, other.sampleRate_);
    std::swap(rateInUse_, other.rateInUse_);
    std::swap(binCount_, other.binCount_);
    name_.swap(other.name_);
    table_.swap(other.table_);
    points_.swap(other.points_);
    std::swap(tableMode_, other.tableMode_);
}
