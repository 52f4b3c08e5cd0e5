#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "platform/Window.h"

namespace vantu::platform {

// One entry of a pop-up menu. An entry without an action shows disabled.
struct MenuItem {
    std::string title;
    std::function<void()> action;
    // Checkable entries show a check mark when `checked`.
    bool checkable = false;
    bool checked = false;
    bool separator = false;
    // A heading names the entries after it, up to the next separator; it is never chosen.
    bool heading = false;
    std::vector<MenuItem> submenu;
    // In a search list: a button beside the entry removes what it names. `removeName` is what the
    // button says to a screen reader and in its tooltip.
    std::function<void()> onRemove;
    std::string removeName;

    static MenuItem separatorItem() {
        MenuItem item;
        item.separator = true;
        return item;
    }
};
using Menu = std::vector<MenuItem>;

// What a search list shows for one query: its entries, and a line under them when there is one.
struct SearchResults {
    Menu entries;
    std::string note;
};

// A pop-up list the person narrows by typing: every change of the query asks for what to show,
// the first time with an empty one.
struct SearchList {
    // The list's title, also what a screen reader says for it; the search field's placeholder.
    std::string name;
    std::string placeholder;
    std::function<SearchResults(const std::string& query)> onSearch;
};

// The control a pop-up menu hangs from.
enum class MenuAnchor { allTabs, options, downloads, address };

struct TabButton {
    std::string title;
    bool selected = false;
    // What a screen reader says for the tab and for its close button.
    std::string name;
    std::string closeName;
};

// Who hears the user's actions on the chrome.
class BrowserChromeDelegate {
public:
    virtual ~BrowserChromeDelegate() = default;
    virtual void newTabPressed() = 0;
    virtual void allTabsPressed() = 0;
    virtual void tabPressed(int index) = 0;
    virtual void tabClosePressed(int index) = 0;
    virtual void backPressed() = 0;
    virtual void forwardPressed() = 0;
    virtual void reloadPressed() = 0;
    // Return in the address field.
    virtual void addressEntered() = 0;
    virtual void bookmarkPressed() = 0;
    virtual void screenshotPressed() = 0;
    virtual void annotatePressed() = 0;
    virtual void downloadsPressed() = 0;
    virtual void optionsPressed() = 0;
    // After each layout pass that changed the panel's width.
    virtual void laidOut(double width) = 0;
};

// The browser panel's chrome: tab bar, toolbar, progress bar, page area and status row.
// The browser controller decides every state; the toolkit only shows it and reports the
// user's actions.
class BrowserChrome {
public:
    virtual ~BrowserChrome() = default;

    // Rebuilds the tab strip, one button per tab in order.
    virtual void setTabs(const std::vector<TabButton>& tabs) = 0;
    virtual std::string addressText() const = 0;
    virtual void setAddressText(const std::string& text) = 0;
    // Whether the keyboard focus is in the address field (the user is typing in it).
    virtual bool isEditingAddress() const = 0;
    // Focuses the address field and selects all its text.
    virtual void focusAddress() = 0;
    // Moves the keyboard focus to the page shown.
    virtual void focusPage() = 0;
    virtual void setNavigationEnabled(bool back, bool forward) = 0;
    // The progress bar is kept in the layout; hidden only stops drawing it.
    virtual void setProgress(bool visible, double value) = 0;
    // The Reload button becomes Stop while loading.
    virtual void setLoading(bool loading) = 0;
    virtual void setBookmark(bool enabled, bool bookmarked) = 0;
    // Screenshot and Annotate.
    virtual void setCaptureEnabled(bool enabled) = 0;
    virtual void setStatus(const std::string& text) = 0;
    virtual std::string status() const = 0;
    // The page area shows `page` (none: empty), laid out by BrowserViewport at `deviceWidth`.
    virtual void showPage(WebView* page) = 0;
    virtual void setDeviceWidth(double deviceWidth) = 0;
    virtual void setTabStripHidden(bool hidden) = 0;
    // Screenshot, Annotate and Downloads.
    virtual void setSecondaryControlsHidden(bool hidden) = 0;
    virtual void popUpMenu(MenuAnchor anchor, Menu menu) = 0;
    // Replaces any open menu or list; choosing an entry closes it, then runs the entry's action.
    virtual void popUpSearchList(MenuAnchor anchor, SearchList list) = 0;
    // The open search list, if any, asks again for what to show for the query it shows.
    virtual void refreshSearchList() = 0;
    // The window showing the panel, if any.
    virtual Window* window() const = 0;
    // The user's actions go to `delegate`, held weakly: the chrome may outlive it inside the
    // toolkit's widget tree.
    virtual void setDelegate(std::weak_ptr<BrowserChromeDelegate> delegate) = 0;
};

}  // namespace vantu::platform
