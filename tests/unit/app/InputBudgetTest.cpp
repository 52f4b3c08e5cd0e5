#include "app/InputBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantu::app {
namespace {

// Each step is an input ('i'), a new-window request ('w', answered when allowed) or an outside
// open ('o'); the expectation lists what each request or open got.
TEST(InputBudgetTest, OneInputAllowsOneWindowAndOneOutsideOpen) {
    struct Case {
        const char* steps;
        std::vector<bool> allowed;
    };
    const Case cases[] = {
        {"wo", {false, false}},           // nothing before the first input
        {"iww", {true, false}},           // one window per input
        {"ioo", {true, false}},           // one outside open per input
        {"iwo", {true, true}},            // the two budgets are apart
        {"iwiw", {true, true}},           // the next input allows the next window
        {"iiw", {true}},                  // inputs do not add up
        {"ioiioo", {true, true, false}},  // nor for outside opens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        InputBudget budget;
        std::vector<bool> allowed;
        for (char step : std::string(c.steps)) {
            if (step == 'i') budget.personInput();
            if (step == 'w') {
                allowed.push_back(budget.mayOpenWindow());
                if (allowed.back()) budget.windowOpened();
            }
            if (step == 'o') allowed.push_back(budget.spendOutsideOpen());
        }
        EXPECT_EQ(allowed, c.allowed);
    }
}

}  // namespace
}  // namespace vantu::app
