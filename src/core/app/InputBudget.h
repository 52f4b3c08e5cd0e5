#pragma once

#include <cstdint>

#include "navigation/OutsideOpenBudget.h"

namespace vantu::app {

// What one person's input in the application's web views allows: one answered new-window
// request, and one outside open, by link or by window. Scripts cannot cause an input, so a click
// handler that opens windows or clicks links in a loop gets no more than the person's one.
class InputBudget {
public:
    // A person pressed a pointer button, touched or pressed a key in one of the views.
    void personInput() {
        ++inputs_;
        outsideOpens_.personInput();
    }
    // Whether a new-window request may be answered: once per input, never before the first.
    bool mayOpenWindow() const { return inputs_ != spentOnWindow_; }
    // A new-window request was answered: the input is spent on it.
    void windowOpened() { spentOnWindow_ = inputs_; }
    // Whether an outside open may go now, spending the input's one.
    bool spendOutsideOpen() { return outsideOpens_.spend(); }

private:
    std::uint64_t inputs_ = 0;
    std::uint64_t spentOnWindow_ = 0;
    navigation::OutsideOpenBudget outsideOpens_;
};

}  // namespace vantu::app
