#pragma once

#include <string>
#include <string_view>

namespace vantu::browser::ChromeLabels {

// The accessible name of the tab strip.
inline constexpr const char* tabStrip = "Browser tabs";
// The strip's text for a tab whose page reports no title.
inline constexpr const char* untitledTab = "New tab";
// The accessible name of the status line, whatever it says.
inline constexpr const char* statusLine = "Browser status";
// The close button's tooltip; its accessible name also says which tab it closes.
inline constexpr const char* closeTab = "Close tab";

// What a screen reader says for a tab titled `title`: the title on one line, or `untitledTab`
// when it shows no characters. Long titles end with an ellipsis, as they do on screen.
std::string tabName(std::string_view title);

// The name of the button that closes the tab titled `title`: "Close tab “Title”".
std::string closeTabName(std::string_view title);

}  // namespace vantu::browser::ChromeLabels
