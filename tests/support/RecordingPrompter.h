#pragma once
// Message boxes answered by the test: every text and type is kept; answers come from the queue, then
// from the fallback (or the box's default button, where asked to).
#include "foundation/Prompt.h"

#include <deque>
#include <string>
#include <vector>

namespace test_support {

// Installed for its lifetime; the prompter before it comes back afterwards.
class RecordingPrompter : public Prompter {
public:
    RecordingPrompter() : previous_(SetPrompter(this)) {}
    ~RecordingPrompter() override { SetPrompter(previous_); }
    RecordingPrompter(const RecordingPrompter &) = delete;
    RecordingPrompter &operator=(const RecordingPrompter &) = delete;

    int Ask(const std::wstring &text, unsigned type) override { return AskWithCaption(text, type, {}); }
    int AskWithCaption(const std::wstring &text, unsigned type, const std::wstring &caption) override {
        texts.push_back(text);
        types.push_back(type);
        captions.push_back(caption);
        helpIds.push_back(0);
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (answerDefaultButton && ((type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL))
            return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
        return fallback;
    }
    int AskWithHelp(const std::wstring &text, unsigned type, unsigned stringId) override {
        const int answer = AskWithCaption(text, type, {});
        helpIds.back() = stringId;
        return answer;
    }

    std::vector<std::wstring> texts;
    std::vector<unsigned> types;
    // Empty where the box takes the application's name.
    std::vector<std::wstring> captions;
    // The string whose help F1 opens in the box; 0 for a box without help.
    std::vector<unsigned> helpIds;
    std::deque<int> answers;
    int fallback = IDOK;
    // A yes/no question left unanswered gets its default button rather than the fallback.
    bool answerDefaultButton = false;

private:
    Prompter *previous_;
};

} // namespace test_support
