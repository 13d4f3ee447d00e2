#pragma once
// One part of a longer operation, shown as a share of its parent's bar: the part reports as any
// operation does, with a range and positions of its own, and the parent's bar moves through the share
// in proportion and never back (a part that starts its range again, such as a second pass, holds the
// bar until it passes the point shown). Texts, messages, the part's title and the user's request to
// stop go through to the parent.
#include "foundation/Progress.h"

#include <cstdint>

class ProgressShare : public Progress {
public:
    // The part moves the parent's position from `from` to `to` (the parent's units).
    ProgressShare(Progress &parent, int64_t from, int64_t to);

    // The parent's position for a position in minimum..maximum: from..to in proportion, held within
    // the share; `from` for an empty range.
    static int64_t ParentPosition(int64_t minimum, int64_t maximum, int64_t position, int64_t from,
                                  int64_t to);

    // Moves the parent; the parent's answer to stop ends this part (it counts as cancelled here).
    bool UpdatePosition() override;
    void UpdateRange() override;
    // The part's own steps are not shown: the parent's task list belongs to the whole operation.
    void ShowTask(const ProgressTask &task) override;
    void EnableCancel(bool enable) override;
    void ShowInfo(const std::wstring &text) override;
    void ShowError(const std::wstring &text) override;
    void ShowWarning(const std::wstring &text) override;
    void Cancel() override;
    void SetDetailText(const std::wstring &text) override;
    void SetStatusText(const std::wstring &text) override;
    void ShowNotice(const std::wstring &text, unsigned stringId) override;

    // The furthest parent position this part has shown (from before it has shown any).
    int64_t GetShown() const { return shown_; }

private:
    void PassTitle();

    Progress &parent_;
    int64_t from_;
    int64_t to_;
    int64_t shown_;
};

// A share for a pass that must run to its end once begun (work that a stop halfway would leave broken):
// it moves the parent's bar as a share does but never tells the pass to stop, and keeps to itself the
// notices that the pass gave when it first ran.
class ProgressPass : public ProgressShare {
public:
    using ProgressShare::ProgressShare;

    bool UpdatePosition() override;
    void ShowNotice(const std::wstring &text, unsigned stringId) override;
};
