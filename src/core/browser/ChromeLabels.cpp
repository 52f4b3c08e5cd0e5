#include "browser/ChromeLabels.h"

#include "common/Text.h"
#include "common/Translate.h"

namespace vantu::browser::ChromeLabels {
namespace {

// A title read aloud beyond this many characters says nothing more about the tab.
constexpr std::size_t longestName = 120;

}  // namespace

std::string tabName(std::string_view title) {
    std::string name = common::Text::oneLine(title, longestName);
    return name.empty() ? text::tr(untitledTab) : name;
}

std::string closeTabName(std::string_view title) {
    return text::fill(text::tr("Close tab \u201C{0}\u201D"), {tabName(title)});
}

}  // namespace vantu::browser::ChromeLabels
