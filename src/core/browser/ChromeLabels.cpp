#include "browser/ChromeLabels.h"

#include "common/Text.h"

namespace vantu::browser::ChromeLabels {
namespace {

// A title read aloud beyond this many characters says nothing more about the tab.
constexpr std::size_t longestName = 120;

}  // namespace

std::string tabName(std::string_view title) {
    std::string name = common::Text::oneLine(title, longestName);
    return name.empty() ? std::string(untitledTab) : name;
}

std::string closeTabName(std::string_view title) {
    return std::string(closeTab) + " \u201C" + tabName(title) + "\u201D";
}

}  // namespace vantu::browser::ChromeLabels
