// The correction list with 50,000 corrections: the time to fill it from the document (as a scan's end
// does) and to scroll it page by page from the first row to the last, repainting each page.
// Run under a display (xvfb-run).
#include "app/ApplicationSettings.h"
#include "app/GuiDocument.h"
#include "app/views/CClickList.h"

#include <chrono>
#include <cstdio>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

// Starts wxWidgets by hand, without its usual main macro, and drives a real list window from
// straight-line code instead of a running event loop. It fills the document's click array, then
// times three steps: adding the rows, paging through them, and jumping to a selected record. Each
// timed step includes Update(), so painting is counted and not just the calls that request it.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char **argv) {
    // Must come before wxEntryStart, which would otherwise have no BenchApp to initialise;
    // wxWidgets deletes the object during clean-up.
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "Cannot start the GUI (no display? run under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    {
        wxGUIEventLoop loop;
        // Makes this loop the active one for the scope, so the Yield calls below run on it.
        wxEventLoopActivator activate(&loop);
        ApplicationSettings settings;
        auto *document = new GuiDocument(settings);
        CPellar3Doc &doc = document->GetDoc();
        constexpr int kCorrections = 50000;
        ClickArray &clicks = doc.GetRecords().Clicks();
        clicks.RemoveAll();
        // The array carries an extra entry at each end, so 50,000 corrections make 50,002 entries
        // and the real ones have indexes 1 to GetCount() - 2.
        clicks.Add(Click());
        for (int i = 0; i < kCorrections; ++i)
            clicks.Add(Click(int64_t(i) * 1000 + 400, 8, i % 60));
        clicks.Add(Click(int64_t(kCorrections) * 1000 + 400, 0, 0));

        auto *frame = new wxFrame(nullptr, wxID_ANY, L"list bench", wxDefaultPosition, wxSize(220, 800));
        auto *list = new CClickList(frame, 1000);
        frame->Show();
        // Lets the window appear before the clock starts, so its first display is not counted in
        // the fill.
        wxTheApp->Yield();
        list->Attach(&doc);

        auto start = std::chrono::steady_clock::now();
        list->ResetContent(clicks.GetCount());
        for (int i = 1; i <= clicks.GetCount() - 2; ++i)
            list->AddClick(clicks[i]);
        list->Update();
        wxTheApp->Yield();
        const double fill = Seconds(start);

        // At least 1, because a page of 0 rows would keep the scroll loop from advancing.
        const int page = std::max(1, list->GetCountPerPage());
        start = std::chrono::steady_clock::now();
        int pages = 0;
        for (int row = 0; row < list->GetItemCount(); row += page, ++pages) {
            // Asks for the bottom row of each page: with 40 rows per page, 39, then 79, and so on,
            // held to the last row on a short final page.
            list->EnsureVisible(std::min(list->GetItemCount() - 1, row + page - 1));
            list->Update();
        }
        const double scroll = Seconds(start);
        start = std::chrono::steady_clock::now();
        doc.SelectClick(kCorrections / 2);
        list->FollowDocument();
        list->Update();
        const double select = Seconds(start);

        std::printf("rows listed: %d of %d corrections\n", list->GetItemCount(), kCorrections);
        std::printf("fill: %.1f ms\n", fill * 1000);
        std::printf("scroll: %d pages of %d rows in %.1f ms (%.2f ms per page)\n", pages, page, scroll * 1000,
                    scroll * 1000 / std::max(1, pages));
        std::printf("select the middle record and scroll to it: %.2f ms\n", select * 1000);
        // Destroying a top-level window is deferred, so the Yield lets the frame and its child
        // list go before the document they show is deleted.
        frame->Destroy();
        wxTheApp->Yield();
        delete document;
    }
    wxEntryCleanup();
    return 0;
}
