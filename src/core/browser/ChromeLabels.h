#pragma once

#include <string>
#include <string_view>

#include "common/Translate.h"

namespace vantu::browser::ChromeLabels {

// The accessible name of the tab strip.
inline constexpr const char* tabStrip = N_("Browser tabs");
// The strip's text for a tab whose page reports no title.
inline constexpr const char* untitledTab = N_("New tab");
// The accessible name of the status line, whatever it says.
inline constexpr const char* statusLine = N_("Browser status");
// The close button's tooltip; its accessible name also says which tab it closes.
inline constexpr const char* closeTab = N_("Close tab");

// The chrome's buttons and field: their tooltips and accessible names.
inline constexpr const char* allTabs = N_("All tabs");
inline constexpr const char* newTab = N_("New tab");
inline constexpr const char* back = N_("Back");
inline constexpr const char* forward = N_("Forward");
inline constexpr const char* reload = N_("Reload");
inline constexpr const char* stopLoading = N_("Stop loading");
inline constexpr const char* address = N_("Address");
inline constexpr const char* addressPlaceholder = N_("Search or enter a URL");
inline constexpr const char* addBookmark = N_("Add bookmark");
inline constexpr const char* removeBookmark = N_("Remove bookmark");
inline constexpr const char* screenshot = N_("Screenshot");
inline constexpr const char* annotate = N_("Annotate");
inline constexpr const char* downloads = N_("Downloads");
inline constexpr const char* browserOptions = N_("Browser options");

// What a screen reader says for a tab titled `title`: the title on one line, or `untitledTab`
// when it shows no characters. Long titles end with an ellipsis, as they do on screen.
std::string tabName(std::string_view title);

// The name of the button that closes the tab titled `title`: "Close tab “Title”".
std::string closeTabName(std::string_view title);

}  // namespace vantu::browser::ChromeLabels
