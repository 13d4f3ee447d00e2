#pragma once
// The whole main window as the program makes it (frame, menus, bars, the one document and its
// panes), over settings in a private config folder.
#include "app/ApplicationSettings.h"
#include "app/CMainFrame.h"
#include "app/GuiDocument.h"
#include "app/ShellStartup.h"
#include "app/base/CommandTables.h"
#include "app/views/CClickView.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/platform/ScopedConfigFolder.h"

#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/menu.h>

namespace guitest {

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_unique<ApplicationSettings>();
        docs_ = std::make_unique<wxDocManager>();
        frame_ = CreateMainWindow(*docs_, *settings_);
        wxTheApp->SetTopWindow(frame_);
        frame_->Show();
        ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
        doc_ = GuiDocument::Get();
        ASSERT_NE(doc_, nullptr);
    }
    void TearDown() override {
        if (GuiDocument *doc = GuiDocument::Get())
            doc->Modify(false);
        if (CMainFrame::Get() == frame_)
            frame_->Close(true);
        PumpUntil([] { return CMainFrame::Get() == nullptr; });
        docs_.reset();
        settings_.reset();
    }
    // A command of the menus, keys or tool bar, as the main window receives it.
    void Send(int id) {
        wxCommandEvent event(wxEVT_MENU, WxIdOf(id));
        event.SetEventObject(frame_);
        frame_->ProcessWindowEvent(event);
        Pump();
    }
    // Replaces the document's records by these (head and tail added) and lists them as a scan's end does.
    void ReplaceRecords(const std::vector<Click> &records) {
        CPellar3Doc &doc = doc_->GetDoc();
        ClickArray &clicks = doc.GetRecords().Clicks();
        clicks.RemoveAll();
        clicks.Add(Click());
        for (const Click &click : records)
            clicks.Add(click);
        clicks.Add(Click(doc.GetRecording().end, 0, 0));
        doc.GetSelection().SetCurrentRecord(0);
        DocumentViews &views = *doc_;
        views.Notify(change::CorrectionListReset{clicks.GetCount()});
        for (int i = 1; i <= clicks.GetCount() - 2; ++i)
            views.Notify(change::CorrectionOffered{i});
        Pump();
    }
    // Every command id of the menus, keys, tool bar and both popups of the waveform view (without and
    // with a block, which this selects).
    std::set<int> EveryCommandId() {
        std::set<int> ids;
        for (const auto *menus : {&GetDocumentMenus(), &GetFrameMenus()})
            for (const MenuDef &menu : *menus)
                CollectDefs(menu.items, ids);
        for (const AcceleratorDef &key : GetAccelerators())
            ids.insert(key.id);
        for (const ToolDef &tool : GetToolBarButtons())
            if (tool.id != 0)
                ids.insert(tool.id);
        CClickView *view = frame_->GetClickView();
        EXPECT_NE(view, nullptr);
        if (!view)
            return ids;
        CollectMenu(*view->MakeContextMenu(), ids);
        doc_->GetDoc().SetBlock(4, 4 * 4410);
        view->SetBlockEdges(4, 4 * 4410);
        EXPECT_EQ(view->ContextMenuId(), 130);
        CollectMenu(*view->MakeContextMenu(), ids);
        return ids;
    }
    // The state of a menu item after the frame's update-UI pass.
    wxMenuItem *UpdatedItem(int id) {
        frame_->GetMenuBar()->UpdateMenus();
        return frame_->GetMenuBar()->FindItem(WxIdOf(id));
    }

    static void CollectMenu(const wxMenu &menu, std::set<int> &ids) {
        for (const wxMenuItem *item : menu.GetMenuItems()) {
            if (item->IsSubMenu())
                CollectMenu(*item->GetSubMenu(), ids);
            else if (!item->IsSeparator())
                ids.insert(CommandOf(item->GetId()));
        }
    }
    static void CollectDefs(const std::vector<MenuItemDef> &items, std::set<int> &ids) {
        for (const MenuItemDef &item : items) {
            if (item.kind == MenuKind::Normal || item.kind == MenuKind::Check ||
                item.kind == MenuKind::TracksList)
                ids.insert(item.id);
            CollectDefs(item.items, ids);
        }
    }

    ScopedConfigFolder config_;
    TestPrompter prompter_;
    std::unique_ptr<ApplicationSettings> settings_;
    std::unique_ptr<wxDocManager> docs_;
    CMainFrame *frame_ = nullptr;
    GuiDocument *doc_ = nullptr;
};

} // namespace guitest
