// The batch dialog over the real main window and document, driven through its controls.
#include "app/batch/CBatchDlg.h"
#include "app/batch/CPathDlg.h"
#include "app/dialogs/CFilterDlg.h"
#include "app/progress/ProgressPump.h"
#include "app/progress/ScaledGauge.h"
#include "foundation/Progress.h"
#include "settings/SavedFilters.h"
#include "tests/app/FolderDialogAnswer.h"
#include "tests/app/ShellWindowFixture.h"
#include "tests/app/dialogs/DialogDriver.h"
#include "tests/support/TempFolder.h"

#include <fstream>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

namespace fs = std::filesystem;

// Gives each test a shown batch dialog over the main window, set so that no step is ticked and the
// output type is Wave. Tests that need other settings destroy the dialog and make a new one, which
// they must store in dialog_, because TearDown destroys whatever it points to.
class CBatchDlgControlsTest : public guitest::ShellWindowTest {
protected:
    void SetUp() override {
        // The base class comes first: the dialog needs its frame_ and doc_. The settings are
        // filled in before the dialog is made, since it reads them then.
        ShellWindowTest::SetUp();
        batch_.Output.FileType = 1239;
        batch_.Scan.ZoDidok.Enabled = false;
        dialog_ = new CBatchDlg(frame_, &doc_->GetDoc(), &encoders_, &batch_, 44100);
        dialog_->Show();
        guitest::PumpUntil([this] { return dialog_->IsShownOnScreen(); });
    }
    void TearDown() override {
        dialog_->Destroy();
        // Destroy on a shown dialog only schedules its deletion. Pumping lets that happen while
        // the main window, its parent, still exists.
        guitest::Pump();
        ShellWindowTest::TearDown();
    }

    // SetValue changes the box without sending an event, so the one a user's click would cause is
    // sent by hand. ProcessEvent returns after the handlers have run, and callers can check the
    // outcome at once. A failed ASSERT leaves this helper only, not the test.
    void Tick(int id, bool on) {
        auto *box = wxDynamicCast(dialog_->FindWindow(id), wxCheckBox);
        ASSERT_NE(box, nullptr) << id;
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(on);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // As with Tick, SetSelection sends no event by itself. n is the entry's position in the list,
    // counted from 0, not the value stored in the settings.
    void Choose(int id, int n) {
        auto *choice = wxDynamicCast(dialog_->FindWindow(id), wxChoice);
        ASSERT_NE(choice, nullptr) << id;
        choice->SetSelection(n);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(n);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    // Also false when a window around the control is disabled, as IsEnabled takes the parents into
    // account.
    bool Enabled(int id) { return dialog_->FindWindow(id)->IsEnabled(); }
    bool Checked(int id) { return wxDynamicCast(dialog_->FindWindow(id), wxCheckBox)->GetValue(); }

    test_support::TempFolder temp_{"batchdlg"};
    // The dialog is given the addresses of batch_ and encoders_. Both outlive it, because TearDown
    // runs before the members are destroyed.
    ProcessingOptions batch_{nullptr};
    ExternalEncoders encoders_;
    CBatchDlg *dialog_ = nullptr;
};

TEST_F(CBatchDlgControlsTest, ControlsDecideWhatStartDoesAndStartRunsTheBatch) {
    const fs::path dir = temp_.Path();
    ASSERT_TRUE(guitest::WriteClickyRecording(dir / "b.wav"));
    // A plain copy gives a second input. The files are later added as b, then a, to show that the
    // list sorts them.
    fs::copy_file(dir / "b.wav", dir / "a.wav");
    if (!guitest::ConvertToFlac(dir / "b.wav", dir / "c.flac"))
        GTEST_SKIP() << "flac is needed";

    // A grey Start says why beside it.
    auto *why = XRCCTRL(*dialog_, "StartHint", wxStaticText);
    ASSERT_NE(why, nullptr);
    EXPECT_FALSE(Enabled(wxID_OK));
    EXPECT_EQ(why->GetLabel(), L"Add the files to process.");
    // WAV files only with nothing ticked and type Wave: nothing to do.
    dialog_->AddFiles({(dir / "b.wav").wstring(), (dir / "a.wav").wstring()});
    EXPECT_FALSE(Enabled(wxID_OK));
    EXPECT_EQ(why->GetLabel(), L"Tick a step to run, or choose an output type.");
    guitest::SaveScreenshot(dialog_, "CBatchDlg-nothing-to-do");
    dialog_->AddFiles({(dir / "c.flac").wstring()});
    EXPECT_TRUE(Enabled(wxID_OK)) << "a FLAC input is a conversion";
    EXPECT_EQ(why->GetLabel(), L"");
    auto *list = wxDynamicCast(dialog_->FindWindow(CBatchDlg::FileList), wxListBox);
    EXPECT_EQ(list->GetString(0), (dir / "a.wav").wstring()) << "the list is alphabetical";
    // Three files are listed, but none has been selected.
    EXPECT_FALSE(Enabled(CBatchDlg::Remove));

    // Normalise and Scale exclude each other; the level box follows them.
    EXPECT_FALSE(Enabled(CBatchDlg::Gain));
    Tick(CBatchDlg::Normalise, true);
    EXPECT_TRUE(Enabled(CBatchDlg::Gain));
    Tick(CBatchDlg::Scale, true);
    EXPECT_FALSE(Checked(CBatchDlg::Normalise));
    EXPECT_TRUE(dialog_->GetSettings().Output.Scale);
    // Leaves neither level step ticked, so the run at the end only converts.
    Tick(CBatchDlg::Scale, false);

    // "Use input filenames" without an index may overwrite.
    auto *note = wxDynamicCast(dialog_->FindWindow(CBatchDlg::Note), wxStaticText);
    Choose(CBatchDlg::Naming, 1);
    EXPECT_EQ(note->GetLabel(), L"*may overwrite");
    Tick(CBatchDlg::AddIndex, true);
    EXPECT_EQ(note->GetLabel(), L"");
    // Both naming controls go back to where they were. The run below relies on it: "a.wav" must
    // become "acor.flac".
    Tick(CBatchDlg::AddIndex, false);
    Choose(CBatchDlg::Naming, 0);

    Tick(CBatchDlg::Resample, true);
    EXPECT_EQ(wxDynamicCast(dialog_->FindWindow(CBatchDlg::ResampleLabel), wxStaticText)->GetLabel(),
              L"44100/16");
    EXPECT_TRUE(Enabled(CBatchDlg::ResampleConfigure));
    Tick(CBatchDlg::Resample, false);
    Choose(CBatchDlg::OutputType, 1);
    // The setting holds the type's own number, 1243, and not the list position 1 that was chosen.
    EXPECT_EQ(dialog_->GetSettings().Output.FileType, 1243);
    EXPECT_EQ(dialog_->GetToolTipFor(CBatchDlg::OutputType), L"Internal Flac");
    EXPECT_EQ(wxDynamicCast(dialog_->FindWindow(CBatchDlg::FilterSummary), wxTextCtrl)->GetValue(), L"None");
    guitest::SaveScreenshot(dialog_, "CBatchDlg");

    // The whole batch runs within this click, so log, files and controls can be checked as soon as
    // it returns.
    guitest::ClickButton(dialog_, wxID_OK);
    const std::wstring log = dialog_->GetLogText();
    EXPECT_NE(log.find(L"----All Done----\n"), std::wstring::npos) << log;
    for (const char *out : {"acor.flac", "bcor.flac", "ccor.flac"})
        EXPECT_TRUE(fs::exists(dir / out)) << out;
    // Finished files leave the list, which makes Start grey again just as it was before files were
    // added.
    EXPECT_TRUE(dialog_->GetFiles().empty());
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_FALSE(Enabled(wxID_OK));
    EXPECT_EQ(wxDynamicCast(dialog_->FindWindow(wxID_CANCEL), wxButton)->GetLabel(), L"Quit");
    guitest::SaveScreenshot(dialog_, "CBatchDlg-done");
}

// A batch of the steps that move its bar (de-click, hiss and rumble, normalise, save), each position
// shown: every step that moves the bar ends it full, however its last positions fell.
TEST_F(CBatchDlgControlsTest, EveryStepThatMovesTheBarEndsItFull) {
    const fs::path dir = temp_.Path();
    ASSERT_TRUE(guitest::WriteClickyRecording(dir / "a.wav"));
    // The dialog takes its settings when it is made.
    dialog_->Destroy();
    guitest::Pump();
    // Together with saving, these switches give the four steps whose names are looked for in the
    // log.
    batch_.Scan.ZoDidok.Enabled = true;
    batch_.Filter.HissEnabled = batch_.Filter.RumbleEnabled = true;
    batch_.Output.Normalise = true;
    dialog_ = new CBatchDlg(frame_, &doc_->GetDoc(), &encoders_, &batch_, 44100);
    dialog_->Show();
    ASSERT_TRUE(guitest::PumpUntil([this] { return dialog_->IsShownOnScreen(); }));

    // One state of the bar. The range is kept with the position because a change of range is what
    // separates the steps below.
    struct Shown {
        int64_t minimum, maximum, position;
    };
    std::vector<Shown> shown;
    SetProgressClock(guitest::SteppingClock());
    // Takes the place of the pump that runs whenever progress is reported. The usual pumping is
    // done first, then the bar is read, and a state equal to the last one is left out, so shown
    // holds changes only.
    SetProgressMessagePump([&] {
        ProgressPump::Pump();
        const ScaledGauge &bar = dialog_->ProgressBar();
        if (shown.empty() || shown.back().minimum != bar.GetMinimum() ||
            shown.back().maximum != bar.GetMaximum() || shown.back().position != bar.GetPosition())
            shown.push_back({bar.GetMinimum(), bar.GetMaximum(), bar.GetPosition()});
    });
    dialog_->AddFiles({(dir / "a.wav").wstring()});
    guitest::ClickButton(dialog_, wxID_OK);
    // Pump and clock are shared by the whole program. They are put back before the next ASSERT,
    // which could leave the test early, because the pump above refers to this test's local
    // variables.
    ProgressPump::Install();
    SetProgressClock({});
    const std::wstring log = dialog_->GetLogText();
    ASSERT_NE(log.find(L"----All Done----\n"), std::wstring::npos) << log;
    for (const wchar_t *step : {L"Removing Clicks", L"Filtering", L"Normalising", L"Saving"})
        EXPECT_NE(log.find(step), std::wstring::npos) << wxString(step);

    // A step is a run of positions over one range.
    size_t steps = 0;
    bool moved = false;
    // With positions 0, 400, 1000 over 0..1000 and then 0 over 0..500, the third entry is the last
    // of its run, as the next range differs. It has moved and stands at 1000, so it counts as one
    // full step.
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown &s = shown[i];
        // Stays true for the rest of the run once the bar has left its minimum. A range that was
        // set but never moved is not counted and need not end full.
        moved = moved || s.position > s.minimum;
        // The size is tested first, so that the entry after the last one is never read.
        const bool last =
            i + 1 == shown.size() || shown[i + 1].minimum != s.minimum || shown[i + 1].maximum != s.maximum;
        if (!last)
            continue;
        if (moved) {
            ++steps;
            EXPECT_EQ(s.position, s.maximum)
                << "step " << steps << " over " << s.minimum << ".." << s.maximum;
        }
        moved = false;
    }
    // At least four, one for each step named in the log; a step that goes through more than one
    // range adds to the count.
    EXPECT_GE(steps, 4u);
}

TEST_F(CBatchDlgControlsTest, QuitWithFilesListedAsksFirst) {
    // The file need not exist: being listed is enough for the question.
    dialog_->AddFiles({L"/nowhere/x.flac"});
    // The only answer queued goes to the first click and keeps the dialog open. The second click
    // finds none queued and closes it.
    prompter_.answers = {IDCANCEL};
    guitest::ClickButton(dialog_, wxID_CANCEL);
    ASSERT_EQ(prompter_.asked.size(), 1u);
    EXPECT_EQ(prompter_.asked[0].text, L"Files are awaiting batch processing. Really Quit?");
    EXPECT_TRUE(dialog_->IsShown());
    guitest::ClickButton(dialog_, wxID_CANCEL);
    EXPECT_FALSE(dialog_->IsShown());
}

TEST_F(CBatchDlgControlsTest, DroppedFoldersGiveTheirSubfoldersFirstThenWavApeFlac) {
    const fs::path dir = temp_.Path() / "drop";
    fs::create_directories(dir / "sub");
    // Each file holds just an "x", so the choice can only rest on the name.
    for (const char *name : {"sub/s.flac", "z.wav", "b.FLAC", "a.ape", "notes.txt", "c.mp3"})
        std::ofstream(dir / name) << "x";
    std::vector<std::wstring> found;
    CBatchDlg::SearchFolder(dir.wstring(), found);
    // The kinds come in the order wav, ape, flac, so "z.wav" stands before "a.ape" although it
    // sorts after it. "b.FLAC" shows that the case of the extension does not matter; the text and
    // MP3 files are left out.
    const std::vector<std::wstring> expected = {(dir / "sub/s.flac").wstring(), (dir / "z.wav").wstring(),
                                                (dir / "a.ape").wstring(), (dir / "b.FLAC").wstring()};
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(dialog_->DropPaths({dir.wstring(), (temp_.Path() / "one.mp3").wstring()}));
    EXPECT_EQ(dialog_->GetFiles().size(), 4u) << "a dropped MP3 file is not taken";
}

TEST_F(CBatchDlgControlsTest, PathDialogSwitchesBetweenSameFolderAndUserFolder) {
    // An empty path opens the dialog with the same folder chosen, which leaves Browse nothing to
    // do.
    CPathDlg path(L"", dialog_);
    guitest::RunModal(path, [&] {
        EXPECT_TRUE(wxDynamicCast(path.FindWindow(CPathDlg::SameFolder), wxRadioButton)->GetValue());
        EXPECT_FALSE(path.FindWindow(CPathDlg::Browse)->IsEnabled());
        EXPECT_TRUE(path.FindWindow(wxID_OK)->IsEnabled());
        // Giving a path also switches the choice to the user's folder, which enables Browse.
        path.SetUserPath(L"/music/out");
        EXPECT_EQ(wxDynamicCast(path.FindWindow(CPathDlg::PathText), wxTextCtrl)->GetValue(), L"/music/out");
        EXPECT_TRUE(path.FindWindow(CPathDlg::Browse)->IsEnabled());
        guitest::SaveScreenshot(&path, "CPathDlg");
        // Going back to the same folder blanks the text but does not forget the path: choosing the
        // user's folder again, without typing anything, still ends with "/music/out".
        path.Choose(false);
        EXPECT_EQ(wxDynamicCast(path.FindWindow(CPathDlg::PathText), wxTextCtrl)->GetValue(), L"");
        path.Choose(true);
        guitest::ClickButton(&path, wxID_OK);
    });
    EXPECT_EQ(path.GetPath(), L"/music/out");
}

// The batch's filter settings are told the sample rate it was opened with, and the filter dialog it
// configures them in draws its responses at that rate.
TEST_F(CBatchDlgControlsTest, FilterSettingsAreToldTheCurrentSampleRate) {
    // With no recording open the document has no rate to offer, so the 96000 found below can only
    // come from the constructor's argument.
    ASSERT_EQ(doc_->GetDoc().GetReader().GetFormat().sampleRate, 0u) << "no recording open";
    dialog_->Destroy();
    guitest::Pump();
    // Assigned to dialog_ as well, so that TearDown destroys this dialog and not the one already
    // gone.
    auto *dialog = dialog_ = new CBatchDlg(frame_, &doc_->GetDoc(), &encoders_, &batch_, 96000);
    EXPECT_EQ(dialog->GetSettings().Filter.GetRateInUse(), 96000);
    SavedFilters saved;
    int told = 0, drawn = 0;
    CBatchDlg::Configurers configure;
    // Stands in for the step that opens the filter dialog. It notes the rate in the options it
    // receives, then builds a CFilterDlg from them without showing it and notes the rate that one
    // uses. Both numbers start at 0 and would stay so if this were never called.
    configure.filter = [&](wxWindow *owner, FilterOptions &options) {
        told = options.GetRateInUse();
        CFilterDlg filters(owner, saved, &doc_->GetDoc(), true, options);
        drawn = filters.GetSampleRate();
        return false;
    };
    dialog->SetConfigurers(std::move(configure));
    auto *box = wxDynamicCast(dialog->FindWindow(CBatchDlg::Filter), wxCheckBox);
    // The Configure button is enabled only once its step is ticked, and ClickButton needs it
    // enabled.
    box->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, CBatchDlg::Filter);
    event.SetEventObject(box);
    event.SetInt(1);
    box->GetEventHandler()->ProcessEvent(event);
    ASSERT_TRUE(dialog->FindWindow(CBatchDlg::FilterConfigure)->IsEnabled());
    guitest::ClickButton(dialog, CBatchDlg::FilterConfigure);
    EXPECT_EQ(told, 96000);
    EXPECT_EQ(drawn, 96000);
}

// "Browse" asks the desktop's folder dialog and shows the folder it gives back without its trailing "/";
// cancelled, the text stays.
TEST_F(CBatchDlgControlsTest, PathDialogBrowseTakesTheChosenFolderWithoutItsTrailingSlash) {
    fs::create_directories(temp_.Path() / "out");
    // Only "out" is created; the start folder is just a text to begin with.
    const std::wstring start = temp_.Wide("start"), chosen = temp_.Wide("out") + L"/";
    std::vector<std::wstring> titles;
    int answer = wxID_OK;
    // The qualified SetPath call runs the base class's version even if wxDirDialog overrides it.
    // answer is read by reference, so the same hook first accepts and later cancels.
    guitest::FolderDialogAnswer hook([&](wxDirDialog *folders) {
        titles.push_back(folders->GetMessage().ToStdWstring());
        // The path the dialog hands back, as a folder dialog may give it: with its trailing "/".
        folders->wxDirDialogBase::SetPath(chosen);
        return answer;
    });
    CPathDlg path(start, dialog_);
    guitest::RunModal(path, [&] {
        auto *text = wxDynamicCast(path.FindWindow(CPathDlg::PathText), wxTextCtrl);
        guitest::ClickButton(&path, CPathDlg::Browse);
        EXPECT_EQ(text->GetValue(), temp_.Wide("out"));
        // From here the hook cancels, though it still sets a path; the text must stay as the first
        // choice left it.
        answer = wxID_CANCEL;
        guitest::ClickButton(&path, CPathDlg::Browse);
        EXPECT_EQ(text->GetValue(), temp_.Wide("out"));
        guitest::ClickButton(&path, wxID_OK);
    });
    EXPECT_EQ(path.GetPath(), temp_.Wide("out"));
    // Two titles prove that the dialog was also asked for the second time, and that the unchanged
    // text is not due to a click without effect.
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles.front(), L"Select a folder for Quorvane's Output files");
}

TEST(CBatchDlgFilterSummaryTest, OneLinePerActiveFilter) {
    FilterOptions filters(nullptr);
    // With no filter enabled the summary is the word "None", not an empty text.
    EXPECT_EQ(CBatchDlg::DescribeFilters(filters), L"None");
    filters.HissEnabled = true;
    // The summary does not print the stored numbers as they are: 3 shows as 20, and the treble's
    // -2 as -4.
    filters.HissSubtractValue = 3;
    filters.TrebleEnabled = true;
    filters.Treble = -2;
    filters.RumbleEnabled = true;
    filters.GraphicEnabled = true;
    filters.GraphicFilter = L"Warm";
    // Rumble has no value to show and the graphic filter shows its name. Line breaks stand between
    // the entries only, with none after the last.
    EXPECT_EQ(CBatchDlg::DescribeFilters(filters), L"Hiss: 20\nTreble: -4\nRumble\nGraphic - Warm");
}

} // namespace
