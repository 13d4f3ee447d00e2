/*
 * Checks how MB_ message box types become wxWidgets styles and how the closing button becomes an
 * ID answer, first through the two static mappings and then through ShowMessageBox with the
 * prompter installed. In the last test a modal hook stands between the prompter and the screen: it
 * records what the box would show and supplies the button pressed.
 */
#include "app/base/GuiPrompter.h"
#include "app/progress/CProgressDlg.h"
#include "app/progress/DialogProgress.h"
#include "tests/app/GuiTestSupport.h"

#include <functional>

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace {

struct StyleCase {
    unsigned type;
    long buttons;  // wxOK, wxCANCEL, wxYES_NO bits expected
    long defaults; // wxNO_DEFAULT / wxCANCEL_DEFAULT bits expected
    long icon;
};

TEST(GuiPrompterTest, ButtonsDefaultsAndIconsFollowTheType) {
    // Each group of bits is compared apart from the others, so a failure tells whether buttons,
    // default or icon went wrong, and style bits outside the three groups do not matter.
    const long kButtons = wxOK | wxCANCEL | wxYES_NO;
    const long kDefaults = wxNO_DEFAULT | wxCANCEL_DEFAULT;
    const long kIcons = wxICON_ERROR | wxICON_QUESTION | wxICON_WARNING | wxICON_INFORMATION;
    // MB_DEFBUTTON2 depends on the buttons: the second is Cancel for MB_OKCANCEL but No for
    // MB_YESNO. Without it no default bit is expected. MB_RETRYCANCEL uses the OK and Cancel
    // buttons.
    const StyleCase cases[] = {
        {MB_OK, wxOK, 0, 0},
        {MB_OKCANCEL, wxOK | wxCANCEL, 0, 0},
        {MB_OKCANCEL | MB_DEFBUTTON2, wxOK | wxCANCEL, wxCANCEL_DEFAULT, 0},
        {MB_YESNO, wxYES_NO, 0, 0},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, wxYES_NO, wxNO_DEFAULT, wxICON_QUESTION},
        {MB_YESNOCANCEL | MB_ICONWARNING, wxYES_NO | wxCANCEL, 0, wxICON_WARNING},
        {MB_RETRYCANCEL | MB_ICONERROR, wxOK | wxCANCEL, 0, wxICON_ERROR},
        {MB_OK | MB_ICONINFORMATION, wxOK, 0, wxICON_INFORMATION},
    };
    for (const StyleCase &c : cases) {
        SCOPED_TRACE(c.type);
        long style = GuiPrompter::StyleFor(c.type);
        EXPECT_EQ(style & kButtons, c.buttons);
        EXPECT_EQ(style & kDefaults, c.defaults);
        EXPECT_EQ(style & kIcons, c.icon);
    }
}

struct AnswerCase {
    unsigned type;
    int result;
    int answer;
};

TEST(GuiPrompterTest, AnswersMapToTheIdValues) {
    // The same button gives different answers by type: wxID_OK is IDOK for MB_OKCANCEL but IDRETRY
    // for MB_RETRYCANCEL. A box with a single OK answers IDOK even when it is closed by
    // wxID_CANCEL, as the caller has no other answer to expect.
    const AnswerCase cases[] = {
        {MB_OK, wxID_OK, IDOK},
        {MB_OK, wxID_CANCEL, IDOK},
        {MB_OKCANCEL, wxID_OK, IDOK},
        {MB_OKCANCEL, wxID_CANCEL, IDCANCEL},
        {MB_YESNO, wxID_YES, IDYES},
        {MB_YESNO, wxID_NO, IDNO},
        {MB_YESNO, wxID_CANCEL, IDNO}, // closed without choosing: the answer that changes nothing
        {MB_YESNOCANCEL, wxID_CANCEL, IDCANCEL},
        {MB_RETRYCANCEL, wxID_OK, IDRETRY},
        {MB_RETRYCANCEL, wxID_CANCEL, IDCANCEL},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.result);
        EXPECT_EQ(GuiPrompter::AnswerFor(c.type, c.result), c.answer);
    }
}

// Answers modal dialogs without showing them, after looking at them.
class AnswerHook : public wxModalDialogHook {
public:
    // Register comes after answer_ is set, so the hook is never called without its function. The
    // base class's destructor unregisters it.
    explicit AnswerHook(std::function<int(wxDialog *)> answer) : answer_(std::move(answer)) { Register(); }

protected:
    // wxID_NONE lets the dialog open as usual; another value becomes the result of ShowModal and
    // the dialog is not shown.
    int Enter(wxDialog *dialog) override { return answer_(dialog); }

private:
    std::function<int(wxDialog *)> answer_;
};

class GuiPrompterWindowTest : public guitest::MainFrameTest {};

TEST_F(GuiPrompterWindowTest, ShowsAMessageBoxOverTheMainWindowNotOverAProgressWindow) {
    GuiPrompter prompter;
    // The previous prompter goes back before the test ends, because this one is a local object.
    Prompter *previous = SetPrompter(&prompter);
    DialogProgress progress(L"Scanning ", 1);
    wxWindow *parent = nullptr;
    wxString message, caption;
    long style = 0;
    int answer = wxID_NO;
    // Works on the test's variables by reference, so changing answer later changes the reply to
    // the next box. Being declared after them, the hook is gone before they are.
    AnswerHook hook([&](wxDialog *dialog) {
        auto *box = dynamic_cast<wxMessageDialog *>(dialog);
        if (!box)
            return static_cast<int>(wxID_NONE);
        parent = box->GetParent();
        message = box->GetMessage();
        caption = box->GetTitle();
        style = box->GetMessageDialogStyle();
        return answer;
    });
    EXPECT_EQ(ShowMessageBox(L"Really Abort?", MB_YESNO), IDNO);
    // The progress window closes when its operation ends, whatever is open over it: the box belongs to
    // the main window, though that is disabled meanwhile.
    EXPECT_NE(parent, progress.GetDialog());
    EXPECT_EQ(parent, frame_);
    EXPECT_EQ(message, L"Really Abort?");
    EXPECT_EQ(caption, L"Quorvane");
    EXPECT_TRUE(style & wxYES_NO);
    // A box with a caption of its own shows it in place of the application's name.
    answer = wxID_CANCEL;
    EXPECT_EQ(ShowMessageBox(L"Really Remove?", MB_OKCANCEL, L"Remove Cue Marker"), IDCANCEL);
    SetPrompter(previous);
    EXPECT_EQ(message, L"Really Remove?");
    EXPECT_EQ(caption, L"Remove Cue Marker");
}

} // namespace
