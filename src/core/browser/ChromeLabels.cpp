#include "browser/ChromeLabels.h"

#include <cstddef>

namespace vantu::browser::ChromeLabels {
namespace {

// A title read aloud beyond this many characters says nothing more about the tab.
constexpr std::size_t longestName = 120;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string tabName(std::string_view title) {
    // Line breaks and runs of spaces in a page's title are one space, as the tab shows them.
    std::string name;
    bool pendingSpace = false;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (isSpace(c)) {
            pendingSpace = !name.empty();
            continue;
        }
        if (!continuesCharacter(c)) {
            if (pendingSpace) {
                if (characters + 1 >= longestName) return name + "…";
                name += ' ';
                ++characters;
            }
            if (characters >= longestName) return name + "…";
            ++characters;
        }
        pendingSpace = false;
        name += c;
    }
    return name.empty() ? std::string(untitledTab) : name;
}

std::string closeTabName(std::string_view title) {
    return std::string(closeTab) + " \u201C" + tabName(title) + "\u201D";
}

}  // namespace vantu::browser::ChromeLabels
