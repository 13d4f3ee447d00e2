#pragma once
// Auto-repeated presses of a held key that arrive while the view is still busy are taken together as
// one press with a repeat count, so that the key moves as far as it was pressed and the view repaints
// once for them all.
#include <wx/event.h>

class KeyRepeat {
public:
    struct Press {
        int key = 0;
        int modifiers = 0;
        int count = 0;
    };

    // Adds a press. A press that is no auto-repeat, or another key, first hands back the waiting
    // one in flushed (count 0: none). Returns true when the press was kept to wait for more: the caller
    // then takes it later (Take); false when it is to act at once.
    bool Add(const wxKeyEvent &event, Press &flushed) {
        flushed = Press();
        const int key = event.GetKeyCode(), modifiers = event.GetModifiers();
        if (waiting_.count > 0 && event.IsAutoRepeat() && key == waiting_.key &&
            modifiers == waiting_.modifiers) {
            ++waiting_.count;
            return true;
        }
        flushed = Take();
        if (!event.IsAutoRepeat())
            return false;
        waiting_ = {key, modifiers, 1};
        return true;
    }
    // The waiting press (count 0: none), which is then gone.
    Press Take() {
        const Press press = waiting_;
        waiting_ = Press();
        return press;
    }
    bool IsWaiting() const { return waiting_.count > 0; }

private:
    Press waiting_;
};
