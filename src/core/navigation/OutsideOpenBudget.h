#pragma once

#include <cstdint>

namespace vantu::navigation {

// One outside open (a mail or telephone handler, the default browser) per person's input. The
// engine reports every link a click handler clicks inside the person's gesture as theirs, so a
// page could launch twenty handlers with one click; only the first open after an input goes.
// The owner reports the input its web views see, which no script can cause.
class OutsideOpenBudget {
public:
    // A person pressed a pointer button, touched or pressed a key in one of the owner's views.
    void personInput() { ++inputs_; }
    // Whether an outside open may go now: true once after each input, and never before the first.
    bool spend() {
        if (inputs_ == spent_) return false;
        spent_ = inputs_;
        return true;
    }

private:
    std::uint64_t inputs_ = 0;
    std::uint64_t spent_ = 0;
};

}  // namespace vantu::navigation
