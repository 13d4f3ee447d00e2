/*
 * Keeps the listed rows as one sorted vector of numbers without duplicates and turns a row back
 * into a record, a text or a category by looking its position up in the document. Each number is
 * twice a document key, plus 1 for a block edge, so an edge sorts directly after a record with the
 * same key. Insertion and lookup are binary searches that depend on this order. No record pointers
 * are stored, so the document may rearrange its array between calls.
 */
#include "app/views/CClickListModel.h"

#include "app/base/DisplayClock.h"

#include "document/CPellar3Doc.h"
#include "foundation/SamplePositions.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

// With a threshold of 20, a type of 25 passes and 15 does not, while -1 passes as a marker and
// -9500 is refused. A negative width, which marks a track boundary, passes with a type down to
// -9000.
bool CClickListModel::Passes(const Click &click) const {
    // Corrections hidden under a cut carry a type far below any threshold: they never show.
    if (click.type > threshold_)
        return true;
    return (click.type < 0 || click.width < 0) && click.type >= -9000;
}

// The edge rows go with the others, so the block flag must fall too. The threshold stays.
void CClickListModel::Reset(int reserve) {
    rows_.clear();
    block_ = false;
    if (reserve > 0)
        rows_.reserve(size_t(reserve));
}

int CClickListModel::InsertValue(int64_t value) {
    // The document offers its records in order, so appending is the common case.
    if (rows_.empty() || rows_.back() < value) {
        rows_.push_back(value);
        return GetCount() - 1;
    }
    // With rows 10, 20 and 30, the value 20 returns its existing row 1, and 25 is inserted as row
    // 2.
    auto at = std::lower_bound(rows_.begin(), rows_.end(), value);
    if (at != rows_.end() && *at == value)
        return int(at - rows_.begin());
    // The insert may move the rows: their start is read after it.
    const auto inserted = rows_.insert(at, value);
    return int(inserted - rows_.begin());
}

int CClickListModel::AddRecord(const Click &click, bool always) {
    if (!always && !Passes(click))
        return -1;
    return AddKey(Selection::GetListKey(click));
}

int CClickListModel::AddKey(int64_t key) {
    return InsertValue(RowValue(key, false));
}

int CClickListModel::FindKey(int64_t key) const {
    // Searching for the even value means that a block edge with the same key is never taken for
    // the record.
    const int64_t value = RowValue(key, false);
    auto at = std::lower_bound(rows_.begin(), rows_.end(), value);
    return at != rows_.end() && *at == value ? int(at - rows_.begin()) : -1;
}

void CClickListModel::RemoveKey(int64_t key) {
    RemoveRow(FindKey(key));
}

void CClickListModel::RemoveRow(int row) {
    if (row >= 0 && row < GetCount())
        rows_.erase(rows_.begin() + row);
}

void CClickListModel::SetBlock(int64_t start, int64_t end) {
    // The old edges must go before their positions are overwritten, since ClearBlock finds their
    // rows by those positions.
    ClearBlock();
    blockStart_.position = start;
    blockEnd_.position = end;
    block_ = true;
    InsertValue(RowValue(Selection::GetListKey(blockStart_), true));
    InsertValue(RowValue(Selection::GetListKey(blockEnd_), true));
}

// If both edges share a key they share one row, and the second search simply finds nothing.
void CClickListModel::ClearBlock() {
    if (!block_)
        return;
    block_ = false;
    for (const Click *edge : {&blockEnd_, &blockStart_}) {
        const int64_t value = RowValue(Selection::GetListKey(*edge), true);
        auto at = std::lower_bound(rows_.begin(), rows_.end(), value);
        if (at != rows_.end() && *at == value)
            rows_.erase(at);
    }
}

int CClickListModel::GetBlockStartRow() const {
    if (!block_)
        return -1;
    // The search gives the place where the value belongs, which is the edge's row as long as that
    // row is still listed.
    const int64_t value = RowValue(Selection::GetListKey(blockStart_), true);
    return int(std::lower_bound(rows_.begin(), rows_.end(), value) - rows_.begin());
}

int CClickListModel::GetBlockEndRow() const {
    if (!block_)
        return -1;
    const int64_t value = RowValue(Selection::GetListKey(blockEnd_), true);
    return int(std::lower_bound(rows_.begin(), rows_.end(), value) - rows_.begin());
}

const Click *CClickListModel::GetRecord(int row) const {
    if (row < 0 || row >= GetCount())
        return nullptr;
    const int64_t value = rows_[size_t(row)];
    // A value of 2001 is key 1000 with the edge bit set; edges are answered with the model's own
    // two records.
    const int64_t key = value >> 1;
    const int64_t position = Selection::ListKeyPosition(key);
    if (value & 1)
        return position == blockStart_.position && row == GetBlockStartRow() ? &blockStart_ : &blockEnd_;
    int64_t chosen = 0;
    const int index = ChooseIndex(row, &chosen);
    return index > 0 ? &doc_.GetRecords().Clicks()[index] : nullptr;
}

int CClickListModel::ChooseIndex(int row, int64_t *chosenPosition) const {
    if (row < 0 || row >= GetCount())
        return 0;
    const int64_t value = rows_[size_t(row)];
    const int64_t key = value >> 1;
    int64_t position = Selection::ListKeyPosition(key);
    // A block edge selects its neighbour inside the block.
    if (value & 1)
        position += row == GetBlockStartRow() ? 2 : -2;
    if (chosenPosition)
        *chosenPosition = position;
    const ClickArray &clicks = doc_.GetRecords().Clicks();
    // The array's first and last entries are never chosen. With two entries or fewer the range for
    // the clamp below would be empty.
    if (clicks.GetCount() <= 2)
        return 0;
    int index = clicks.FindPosition(position);
    // An odd key stands for a track start. The loop moves on to a negative even width: -4 starts
    // track 2, while -5 ends it.
    if ((value & 1) == 0 && (key & 1) != 0) {
        // The start of a track sits after the previous track's end at the same position.
        while (index + 1 < clicks.GetCount() - 1 && clicks[index].position == position &&
               !(clicks[index].width < 0 && clicks[index].width % 2 == 0))
            ++index;
    }
    return std::clamp(index, 1, clicks.GetCount() - 2);
}

int CClickListModel::GetCategory(int row) const {
    if (IsBlockEdgeRow(row))
        return 6;
    const Click *click = GetRecord(row);
    return click ? click->GetListCategory() : 6;
}

std::wstring CClickListModel::GetText(int row) const {
    const Click *click = GetRecord(row);
    if (!click)
        return L"";
    wchar_t text[96];
    if (click->width < 0) {
        // Widths of -4 and -5 both give track 2; the low bit tells the end from the start.
        const int track = click->width / -2;
        std::swprintf(text, 96,
                      (click->width & 1) ? L"End of Track %d           " : L"Start of Track %d          ",
                      track);
        return text;
    }
    if (IsBlockEdgeRow(row))
        return row == GetBlockStartRow() ? L"      Block Start" : L"      Block End";
    const wchar_t *label = L"";
    switch (click->type) {
    case -8:
        label = L"Cut            ";
        break;
    case -4:
        label = L"Mrkr            ";
        break;
    case -2:
        label = L"User            ";
        break;
    case -1:
        label = L"Cue            ";
        break;
    default:
        break;
    }
    CPellar3Doc &doc = doc_;
    // The time shown is the position on the timeline with cuts taken out, measured from the
    // display's origin.
    const int64_t offset = doc.FileToSplicedPosition(click->position) - display_clock::Origin(doc);
    TimeParts parts;
    PositionToTime(offset < 0 ? -offset : offset, int(doc.GetReader().GetFormat().sampleRate), parts);
    // The sign is written separately from the magnitude, and an offset of less than a millisecond
    // shows no minus.
    const bool zero = parts.minutes == 0 && parts.seconds == 0 && parts.milliseconds == 0;
    const wchar_t *sign = offset < 0 && !zero ? L"-" : L" ";
    // Categories below 4 show the magnitude, the others a label. The trailing padding is trimmed
    // by the list.
    if (click->GetListCategory() < 4)
        std::swprintf(text, 96, L"%1ls%02d:%02d:%03d   %4d            ", sign, parts.minutes, parts.seconds,
                      parts.milliseconds, click->type);
    else
        std::swprintf(text, 96, L"%1ls%02d:%02d:%03d   %ls", sign, parts.minutes, parts.seconds,
                      parts.milliseconds, label);
    return text;
}
