#pragma once
// The rows of the correction list without the widget: the keys of the listed records in order, the
// filter that decides which records are listed, the two block-edge rows, and each row's text and
// colour category. The widget asks for rows on demand, so tens of thousands of records cost one key each.
#include "records/Click.h"

#include <cstdint>
#include <string>
#include <vector>

class CPellar3Doc;

class CClickListModel {
public:
    explicit CClickListModel(CPellar3Doc &doc) : doc_(doc) {}

    // Records with a magnitude above the threshold are listed; -1 lists every correction.
    void SetThreshold(int threshold) { threshold_ = threshold; }
    int GetThreshold() const { return threshold_; }
    // None, above the threshold, or a marker or track boundary not below -9000.
    bool Passes(const Click &click) const;

    void Reset(int reserve);
    // Room for rows more.
    void Reserve(int rows) { rows_.reserve(rows_.size() + size_t(rows)); }
    int GetCount() const { return int(rows_.size()); }
    // The record's row when the filter takes it (or always): its row index, -1 when not added.
    int AddRecord(const Click &click, bool always = false);
    int AddKey(int64_t key);
    // The row of a document key, -1 when not listed.
    int FindKey(int64_t key) const;
    void RemoveKey(int64_t key);
    void RemoveRow(int row);
    // The document key a row shows (a block edge's too); -1 outside the rows.
    int64_t GetKey(int row) const { return row >= 0 && row < GetCount() ? rows_[size_t(row)] / 2 : -1; }

    // The block-edge rows (they sort with the records at the block's edges).
    void SetBlock(int64_t start, int64_t end);
    void ClearBlock();
    bool HasBlock() const { return block_; }
    int GetBlockStartRow() const;
    int GetBlockEndRow() const;
    bool IsBlockEdgeRow(int row) const {
        return row >= 0 && row < GetCount() && (rows_[size_t(row)] & 1) != 0;
    }

    // The record a row shows (the block-edge records for their rows), null when none.
    const Click *GetRecord(int row) const;
    // The index in the document's main array of the record chosen by a click on the row, 0 when none.
    int ChooseIndex(int row, int64_t *position) const;
    std::wstring GetText(int row) const;
    // Click::GetListCategory of the row's record (block edges show as markers, 6).
    int GetCategory(int row) const;

private:
    // Rows hold 2 x document key + 1 for a block edge.
    static int64_t RowValue(int64_t key, bool edge) { return 2 * key + (edge ? 1 : 0); }
    int InsertValue(int64_t value);

    CPellar3Doc &doc_;
    int threshold_ = -1;
    std::vector<int64_t> rows_;
    bool block_ = false;
    Click blockStart_{0, 0, -5};
    Click blockEnd_{0, 0, -5};
};
