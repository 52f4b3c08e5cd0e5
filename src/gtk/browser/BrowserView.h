#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "platform/BrowserChrome.h"

namespace vantu::gtkui {

// The browser panel's widgets: tab bar, toolbar, progress bar, page area and status row.
// It shows what the browser controller decides and reports the user's actions.
class BrowserView : public platform::BrowserChrome {
public:
    BrowserView();
    ~BrowserView() override;
    BrowserView(const BrowserView&) = delete;
    BrowserView& operator=(const BrowserView&) = delete;

    // The whole panel.
    GtkWidget* widget() const { return root_; }

    // Finds the platform window of the toplevel the panel is in.
    std::function<platform::Window*(GtkWindow*)> windowResolver;

    void setTabs(const std::vector<platform::TabButton>& tabs) override;
    std::string addressText() const override;
    void setAddressText(const std::string& text) override;
    bool isEditingAddress() const override;
    void focusAddress() override;
    void focusPage() override;
    void setNavigationEnabled(bool back, bool forward) override;
    void setProgress(bool visible, double value) override;
    void setLoading(bool loading) override;
    void setBookmark(bool enabled, bool bookmarked) override;
    void setCaptureEnabled(bool enabled) override;
    void setStatus(const std::string& text) override;
    std::string status() const override;
    void showPage(platform::WebView* page) override;
    void setDeviceWidth(double deviceWidth) override;
    void setTabStripHidden(bool hidden) override;
    void setSecondaryControlsHidden(bool hidden) override;
    void popUpMenu(platform::MenuAnchor anchor, platform::Menu menu) override;
    void popUpSearchList(platform::MenuAnchor anchor, platform::SearchList list) override;
    void refreshSearchList() override;
    platform::Window* window() const override;
    void setDelegate(std::weak_ptr<platform::BrowserChromeDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    // Who hears the user's actions, while it lives.
    std::shared_ptr<platform::BrowserChromeDelegate> delegate() const { return delegate_.lock(); }

    // One tab of the strip.
    struct TabWidgets {
        GtkWidget* tab;
        GtkWidget* title;
        GtkWidget* label;
        GtkWidget* close;
    };

    // For the development test actions.
    const std::vector<TabWidgets>& tabWidgets() const { return tabWidgets_; }
    GtkWidget* tabScroll() const { return tabScroll_; }
    GtkWidget* addressEntry() const { return address_; }
    GtkWidget* pageWidget() const { return page_; }
    const std::vector<platform::TabButton>& shownTabs() const { return tabs_; }
    bool tabStripShown() const;
    bool secondaryControlsShown() const;
    bool progressShown() const { return progressShown_; }
    const platform::Menu* openMenu() const { return menuOpen_ ? &menu_ : nullptr; }
    // Chooses the entry of the open menu at `path` (titles, submenu first) as a click would.
    bool chooseMenuItem(const std::vector<std::string>& path);
    // The search list on screen: its list, the query its entries answer and those entries.
    const platform::SearchList* openSearchList() const { return searchOpen_ ? &searchList_ : nullptr; }
    const std::string& searchQuery() const { return searchQuery_; }
    const platform::SearchResults& searchResults() const { return searchResults_; }
    GtkWidget* searchEntry() const { return searchOpen_ ? searchEntry_ : nullptr; }
    // Chooses the open search list's entry titled `title` as a click would.
    bool chooseSearchEntry(const std::string& title);
    // Clicks the remove button beside the open search list's entry titled `title`.
    bool removeSearchEntry(const std::string& title);
    // The toolbar and tab bar buttons by their tooltip ("Back", "New tab", ...).
    GtkWidget* button(const std::string& label) const;

    // Used by the widget types' callbacks.
    void allocated(int width);
    void selectedTabAllocated(GtkWidget* tab);
    // Focuses the toolbar's last control that can take the focus; false when none can.
    bool focusLastControl();
    // Whether a focus move comes from the key press that already moved the focus out of the page.
    bool holdsFocusMove();
    double deviceWidth() const { return deviceWidth_; }

private:
    GtkWidget* iconButton(const char* icon, const char* label, void (platform::BrowserChromeDelegate::*action)());
    // Tells the delegate of an action when it still lives.
    template <typename Report>
    void report(Report&& tell) const {
        if (auto target = delegate_.lock()) tell(*target);
    }
    TabWidgets makeTab(int index);
    void scheduleReveal();
    void revealSelectedTab();
    void closeMenu();
    GtkWidget* anchorWidget(platform::MenuAnchor anchor) const;
    // Hangs `popover` from the anchor and shows it as the one open menu or list.
    void showPopover(GtkWidget* popover, platform::MenuAnchor anchor);
    // Shows the search list's entries for `query`.
    void search(const std::string& query);
    // The button beside a search entry that removes what it names.
    GtkWidget* removeButton(const platform::MenuItem& entry);
    void chooseSearchResult(std::size_t index);

    GtkWidget* root_;
    GtkWidget* tabScroll_;
    GtkWidget* tabStrip_;
    GtkWidget* newTab_;
    GtkWidget* allTabs_;
    GtkWidget* back_;
    GtkWidget* forward_;
    GtkWidget* reload_;
    GtkWidget* address_;
    GtkWidget* bookmark_;
    std::vector<GtkWidget*> secondary_;
    GtkWidget* options_;
    GtkWidget* progress_;
    GtkWidget* viewport_;
    GtkWidget* status_;
    GtkWidget* page_ = nullptr;
    GtkCssProvider* css_;
    std::vector<GtkWidget*> buttons_;
    std::vector<platform::TabButton> tabs_;
    std::vector<TabWidgets> tabWidgets_;
    int shownSelected_ = -1;
    // The selected tab is scrolled into view after the next pass that places it.
    bool revealSelected_ = false;
    int revealWidth_ = -1;
    unsigned revealIdle_ = 0;
    guint32 lastKeyTime_ = 0;
    guint32 heldKeyTime_ = 0;
    double deviceWidth_ = 0;
    bool progressShown_ = false;
    int lastWidth_ = -1;
    unsigned layoutIdle_ = 0;

    GtkWidget* popover_ = nullptr;
    platform::Menu menu_;
    bool menuOpen_ = false;
    platform::SearchList searchList_;
    platform::SearchResults searchResults_;
    std::string searchQuery_;
    GtkWidget* searchEntry_ = nullptr;
    GtkWidget* searchRows_ = nullptr;
    GtkWidget* searchNote_ = nullptr;
    bool searchOpen_ = false;
    std::weak_ptr<platform::BrowserChromeDelegate> delegate_;
    AliveToken alive_ = std::make_shared<bool>(true);
    SignalConnection addressActivated_;
    SignalConnection keyPressed_;
    // The strip's scroll range grows after the tabs' pass: a reveal it cut short is tried again.
    SignalConnection tabScrollChanged_;
};

}  // namespace vantu::gtkui
