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
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (answerDefaultButton && ((type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL))
            return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
        return fallback;
    }

    std::vector<std::wstring> texts;
    std::vector<unsigned> types;
    // Empty where the box takes the application's name.
    std::vector<std::wstring> captions;
    std::deque<int> answers;
    int fallback = IDOK;
    // A yes/no question left unanswered gets its default button rather than the fallback.
    bool answerDefaultButton = false;

private:
    Prompter *previous_;
};

} // namespace test_support
