// The one command table: every id of the menus, keys, tool bar and the waveform view's popups has
// exactly one row with a handler and a rule, and the routing disables what has no owner yet.
#include "app/CommandTable.h"
#include "app/ApplicationCommands.h"
#include "app/views/CClickView.h"
#include "tests/app/ShellWindowFixture.h"

#include <map>
#include <set>

namespace {

class CommandTableTest : public guitest::ShellWindowTest {};

} // namespace

TEST_F(CommandTableTest, EveryMenuKeyToolAndPopupIdHasOneRowWithAHandlerAndARule) {
    // Each id falls in one row only: a second row would never be reached.
    std::map<int, int> rowsOf;
    for (const CommandRow &row : GetCommandTable()) {
        ASSERT_LE(row.first, row.last);
        EXPECT_NE(row.handler, nullptr) << row.first;
        EXPECT_NE(row.rule, nullptr) << row.first;
        for (int id = row.first; id <= row.last; ++id)
            ++rowsOf[id];
    }
    for (const auto &[id, count] : rowsOf)
        EXPECT_EQ(count, 1) << "command " << id;

    // Every command of the menus, keys, tool bar and both popups of the waveform view.
    std::set<int> ids = EveryCommandId();
    CClickView *view = frame_->GetClickView();
    ASSERT_NE(view, nullptr);
    // The Tracks menu's entries as the document lists them.
    ids.insert(cmd::TrackItemLast);
    ids.erase(cmd::RecentFile1); // wx's file history carries the recent files

    for (int id : ids) {
        const CommandRow *row = FindCommandRow(id);
        ASSERT_NE(row, nullptr) << "command " << id << " has no row";
        EXPECT_TRUE(HasOwner({doc_, view, frame_, frame_->GetApplicationCommands()}, row->owner)) << id;
    }
}

TEST_F(CommandTableTest, UpdatesFollowTheRuleAndCommandsWithoutTheirOwnerStayOff) {
    const CommandTargets all{doc_, frame_->GetClickView(), frame_, frame_->GetApplicationCommands()};
    const CommandTargets frameOnly{nullptr, nullptr, frame_, nullptr};
    struct Case {
        int id;
        const CommandTargets *targets;
        bool enabled;
        std::optional<bool> checked; // on a check item
    };
    const bool grid = frame_->IsGridOn();
    const Case cases[] = {
        {cmd::FileOpen, &all, true, {}},                // the document's, always on
        {cmd::ReScanAll, &all, false, {}},              // the document's rule: no recording
        {cmd::FileOpen, &frameOnly, false, {}},         // no document
        {cmd::AuditionOriginal, &frameOnly, false, {}}, // no view
        {cmd::About, &frameOnly, false, {}},            // no application commands
        {cmd::Grid, &frameOnly, true, grid},            // the frame's own
        {cmd::Overview, &all, true, true},              // the document's check mark
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        wxUpdateUIEvent event(WxIdOf(c.id));
        if (!c.checked)
            event.DisallowCheck();
        UpdateCommand(*c.targets, event);
        ASSERT_TRUE(event.GetSetEnabled());
        EXPECT_EQ(event.GetEnabled(), c.enabled);
        EXPECT_EQ(event.GetSetChecked(), c.checked.has_value());
        if (c.checked) {
            EXPECT_EQ(event.GetChecked(), *c.checked);
        }
    }
    // An id no row names is left to whoever else handles it.
    wxUpdateUIEvent other(WxIdOf(4242));
    UpdateCommand(all, other);
    EXPECT_FALSE(other.GetSetEnabled());
    EXPECT_TRUE(other.GetSkipped());

    // A command event runs its row's handler once; without the owner it goes on unhandled.
    wxCommandEvent toggle(wxEVT_MENU, WxIdOf(cmd::Grid));
    RunCommand(frameOnly, toggle);
    EXPECT_NE(frame_->IsGridOn(), grid);
    EXPECT_FALSE(toggle.GetSkipped());
    wxCommandEvent open(wxEVT_MENU, WxIdOf(cmd::FileOpen));
    RunCommand(frameOnly, open);
    EXPECT_TRUE(open.GetSkipped());
}
