#pragma once
// The document's records in position order. The first and the last record are default records (a
// head and a tail) that searches and counts skip: the records proper are indices 1 .. count - 2. A
// freshly cleared document holds only the head; a scan leaves head, records, tail.
#include "records/Click.h"

#include <cstdint>
#include <vector>

class ArchiveHelper;

class ClickArray {
public:
    // Records added while scanning arrive one by one; room is made for this many at a time.
    static constexpr int ScanGrowth = 5000;

    ClickArray() = default;
    virtual ~ClickArray() = default;
    ClickArray(const ClickArray &) = default;
    ClickArray &operator=(const ClickArray &) = default;

    // Every record, head and tail included. An index outside the array raises InvalidArgException.
    int GetCount() const { return static_cast<int>(clicks_.size()); }
    bool IsEmpty() const { return clicks_.empty(); }
    Click &GetAt(int index);
    const Click &GetAt(int index) const;
    Click &operator[](int index) { return GetAt(index); }
    const Click &operator[](int index) const { return GetAt(index); }
    // Appends; returns the new record's index.
    int Add(const Click &click);
    void InsertAt(int index, const Click &click, int count = 1);
    void RemoveAt(int index, int count = 1);
    // New records are default records.
    void SetSize(int count);
    void RemoveAll() { clicks_.clear(); }
    // Room for this many more records before the next reallocation.
    void SetGrowBy(int count) { growBy_ = count > 0 ? count : 0; }

    std::vector<Click>::iterator begin() { return clicks_.begin(); }
    std::vector<Click>::iterator end() { return clicks_.end(); }
    std::vector<Click>::const_iterator begin() const { return clicks_.begin(); }
    std::vector<Click>::const_iterator end() const { return clicks_.end(); }

    // The first record proper whose position is not below the given one (count - 1 when every one
    // is below); of several records at one position, the first.
    int FindPosition(int64_t position) const;
    // Records proper that are corrections (width >= 0, not a cut marker).
    int CountCorrections() const;
    bool HasCorrections() const;

    // The session form: the element count, then every record, head and tail included.
    virtual void Serialize(ArchiveHelper &ar);

    bool operator==(const ClickArray &other) const { return clicks_ == other.clicks_; }

private:
    void Reserve(size_t needed);

    std::vector<Click> clicks_;
    int growBy_ = 0;
};
