#include "navigation/OutsideOpenBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantu::navigation {
namespace {

// Each case plays inputs ('i') and outside opens ('o') in order; `granted` lists the answer of
// every open.
TEST(OutsideOpenBudgetTest, EachInputAllowsOneOutsideOpen) {
    struct Case {
        const char* name;
        std::string events;
        std::vector<bool> granted;
    };
    const std::vector<Case> cases{
        {"no input yet", "oo", {false, false}},
        {"a click handler's twenty links", "i" + std::string(20, 'o'),
         [] {
             std::vector<bool> answers(20, false);
             answers[0] = true;
             return answers;
         }()},
        {"the next input allows the next open", "ioioo", {true, true, false}},
        {"inputs do not pile up", "iiiooo", {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutsideOpenBudget budget;
        std::vector<bool> granted;
        for (char event : c.events) {
            if (event == 'i')
                budget.personInput();
            else
                granted.push_back(budget.spend());
        }
        EXPECT_EQ(granted, c.granted);
    }
}

}  // namespace
}  // namespace vantu::navigation
