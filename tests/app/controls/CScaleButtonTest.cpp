// The time-scale strip's labels: times on the spliced timeline (a cut leaves its seconds out), and
// from the start of the track that holds them when "Show Track Times" is on.
#include "app/controls/CScaleButton.h"
#include "document/CPellar3Doc.h"
#include "foundation/Format.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/support/TempFolder.h"

namespace {
class ScaleStripWindowTest : public guitest::ShellWindowTest {};
} // namespace

TEST_F(ScaleStripWindowTest, ScaleStripLabelsLeaveCutsOutAndCountFromTheTrack) {
    test_support::TempFolder folder("quorvane-scale");
    const auto wave = folder / "side.wav";
    ASSERT_TRUE(guitest::WriteClickyRecording(wave));
    ASSERT_TRUE(OpenStartFile(*doc_, wave.wstring()));
    CPellar3Doc &doc = doc_->GetDoc();
    const int64_t s = 4 * 44100;
    auto at = [&](double seconds) { return doc.GetRecording().start + int64_t(seconds * 4 * 44100) / 4 * 4; };
    EXPECT_EQ(CScaleButton::TickLabel(doc, at(7), false, 44100), L"00:07:000");
    EXPECT_EQ(CScaleButton::TickLabel(doc, at(7) + 2, false, 44100), L"00:07:000");

    // Cut about two seconds out before the tick: its label moves back by the cut.
    doc.SetBlock(at(2), at(4));
    ASSERT_TRUE(doc.OnCutAndSplice());
    const int64_t removed = at(7) - doc.FileToSplicedPosition(at(7));
    ASSERT_GT(removed, s);
    const int64_t ms = (at(7) - doc.GetRecording().start - removed) / 4 * 1000 / 44100;
    EXPECT_EQ(CScaleButton::TickLabel(doc, at(7), false, 44100),
              Format(L"00:%02d:%03d", int(ms / 1000), int(ms % 1000)));

    // With a second track, current, the label counts from its start (as the list and the read-out do).
    ASSERT_TRUE(doc.SplitTrackAt(at(8)));
    ASSERT_GE(doc.GetTrackList().Tracks().GetCount(), 3);
    doc.GetTrackList().OnSelectTrack(35002);
    ASSERT_EQ(doc.GetTrackList().GetCurrentTrack(), 2);
    const int64_t trackStart = doc.GetTrackList().Tracks()[2].start;
    const int64_t fromTrack = (doc.FileToSplicedPosition(at(10)) - trackStart) / 4 * 1000 / 44100;
    EXPECT_EQ(CScaleButton::TickLabel(doc, at(10), true, 44100),
              Format(L"00:%02d:%03d", int(fromTrack / 1000), int(fromTrack % 1000)));
    EXPECT_NE(CScaleButton::TickLabel(doc, at(10), true, 44100),
              CScaleButton::TickLabel(doc, at(10), false, 44100));
    guitest::SaveScreenshot(frame_, "scale-strip-cut");
}
