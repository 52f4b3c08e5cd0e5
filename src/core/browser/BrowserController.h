#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/BrowserPanel.h"
#include "browser/BrowserViewport.h"
#include "browser/CaptureCommands.h"
#include "browser/ChromeLabels.h"
#include "browser/DownloadRecord.h"
#include "common/Translate.h"
#include "common/Zoom.h"
#include "navigation/OutsideOpenBudget.h"
#include "platform/BrowserChrome.h"
#include "platform/BrowserProfile.h"
#include "platform/Desktop.h"
#include "platform/MainLoop.h"
#include "platform/SheetPresenter.h"
#include "platform/WebView.h"
#include "workspace/Backend.h"

namespace vantu::browser {

struct BrowserServices {
    platform::MainLoop& loop;
    platform::Desktop& desktop;
    platform::SheetPresenter& sheets;
    platform::BrowserProfile& profile;
    // Where the account's bookmarks are kept; none asks for none.
    std::shared_ptr<workspace::Backend> backend = nullptr;
};

// The native side browser: up to twelve tabs in a profile of their own, the chrome's state,
// the delegate duties of every page it makes, and the downloads those pages start.
class BrowserController : public BrowserPanel,
                          public platform::BrowserChromeDelegate,
                          public platform::WebViewDelegate,
                          public std::enable_shared_from_this<BrowserController> {
public:
    struct Tab {
        std::string id;
        std::shared_ptr<platform::WebView> page;
        // The address of the tab's last failed load: the address field keeps it and Reload
        // retries it, while the page still shows what it showed before.
        std::optional<std::string> failedAddress = std::nullopt;
        // The tab began on the landing page, which is no entry of the page's own history: Back
        // from the first page after it returns there.
        bool landingBehind = false;
        // The landing page was asked for and has not committed yet.
        bool landingRequested = false;
        // The page Back left for the landing page, which Forward returns to.
        std::optional<std::string> landingForward = std::nullopt;
    };

    static std::shared_ptr<BrowserController> create(BrowserServices services,
                                                     std::shared_ptr<platform::BrowserChrome> chrome);
    ~BrowserController() override;

    // Builds the chrome's state and opens the first tab; later calls do nothing. Pages are
    // made only from here on, so an unused panel costs no web process.
    void loadView();
    bool isViewLoaded() const { return viewLoaded_; }

    // BrowserPanel.
    bool openReviewedAddress(const std::string& url) override;
    void newTab() override;
    void focusAddress() override;
    void reloadPage() override;
    void closeSelectedTab() override { closeCurrentTab(); }
    void zoom(double delta) override;
    void resetZoom() override;
    void suspendPages() override;
    void resumeSelectedPage() override;
    void refreshAccountBookmarks() override;

    // Tabs and navigation.
    platform::WebView* page() const;
    // The selected tab's page as the tab holds it, for work that must notice it going away.
    std::shared_ptr<platform::WebView> selectedPage() const;
    void selectTab(int index);
    void closeTabButton(int index) { close(index); }
    void closeCurrentTab() { close(selected_); }
    int selectedIndex() const { return selected_; }
    void navigate();
    void goBack();
    void goForward();

    // Chrome and options.
    void viewDidLayout(double width);
    void showTabs();
    void selectTabMenu(int index);
    void showMore();
    platform::Menu tabsMenu() const;
    platform::Menu optionsMenu();
    void openExternal();
    void copyAddress();
    void downloadsMenu();
    void zoomIn() { zoom(common::Zoom::step); }
    void zoomOut() { zoom(-common::Zoom::step); }
    void actualSize() { resetZoom(); }
    void devicePreview(double width);
    void clearCookies();
    void clearCache();

    // Account bookmarks, kept on the workspace backend.
    void toggleBookmark();
    void showBookmarks();
    // The searchable list of every bookmark, as the list is now; a removal from it updates it.
    void showAllBookmarks();
    // Removes the entry the backend knows by `id`; `then` runs once the list is reloaded after it.
    void removeBookmark(const std::string& id, std::function<void()> then = nullptr);
    // The account's list as last loaded; empty until it is, and while a reload is awaited.
    const std::vector<nlohmann::json>& bookmarks() const { return bookmarks_; }
    // Loads a bookmark's "url" (whatever the backend gave) in the selected tab when it is allowed.
    void openBookmark(const nlohmann::json& url);
    // The features of the capture and page text windows, carried out by `captures`; none
    // leaves them doing nothing.
    void setCaptures(std::shared_ptr<CaptureCommands> captures) { captures_ = std::move(captures); }
    void screenshot();
    void annotate();
    void savePageText();

    // Downloads.
    void showDownloads(platform::MenuAnchor anchor = platform::MenuAnchor::downloads);
    platform::Menu downloadsMenuItems();
    void revealDownload(int index);

    // Page delegate duties (the engine's callbacks, for the page concerned).
    platform::NavigationDecision decideNavigation(platform::WebView& page,
                                                  const platform::NavigationAction& action) override;
    platform::ResponseDecision decideResponse(platform::WebView& page,
                                              const platform::NavigationResponse& response) override;
    void provisionalStarted(platform::WebView& page) override;
    void committed(platform::WebView& page) override;
    void finished(platform::WebView& page) override;
    void failed(platform::WebView& page, const common::Error& error, const std::string& failingURL) override;
    void contentProcessTerminated(platform::WebView& page) override;
    void urlChanged(platform::WebView& page) override;
    void titleChanged(platform::WebView& page) override;
    void progressChanged(platform::WebView& page) override;
    void loadingChanged(platform::WebView& page) override;
    void userInput(platform::WebView& page) override;
    std::shared_ptr<platform::WebView> createWebView(platform::WebView& opener,
                                                     const platform::NavigationAction& action) override;
    void closeRequested(platform::WebView& page) override;
    bool runScriptDialog(platform::WebView& page, const platform::ScriptDialog& dialog,
                         std::function<void(platform::ScriptDialogAnswer)> answer) override;
    bool runFileChooser(platform::WebView& page, const platform::FileChooserRequest& request,
                        std::function<void(std::optional<std::vector<std::string>>)> answer) override;
    void mediaPermissionRequested(platform::WebView& page, const platform::MediaPermissionRequest& request,
                                  std::function<void(platform::PermissionDecision)> answer) override;
    void downloadStarted(platform::WebView& page, std::shared_ptr<platform::Download> download) override;

    const std::vector<Tab>& tabs() const { return tabs_; }
    const std::vector<DownloadRecord>& downloads() const { return downloads_; }
    const BrowserViewport& viewport() const { return viewport_; }
    platform::BrowserChrome& chrome() { return *chrome_; }
    platform::BrowserChrome* shownChrome() override { return chrome_.get(); }

    // The status line; the latest text wins.
    void setStatus(const std::string& text);

    static constexpr int tabLimit = 12;
    static constexpr const char* tabLimitText = N_("Close a tab before opening another (12 tabs maximum).");
    static constexpr const char* badAddressText =
        N_("Enter a website address or search phrase. HTTP and HTTPS are supported.");
    static constexpr const char* reviewedText = N_("Navigation requested. Page content has not been read by Agent.");
    static constexpr const char* loadingText = N_("Loading\u2026");
    static constexpr const char* unresponsiveText = N_("This page stopped responding. Reload to continue.");
    static constexpr const char* downloadSavedText =
        N_("Download saved. Open Downloads to show it in the file manager.");
    static constexpr const char* downloadFailedPrefix = N_("Download failed: ");
    static constexpr const char* noDownloadsText = N_("No downloads this session");
    static constexpr const char* newTabTitle = ChromeLabels::untitledTab;
    static constexpr const char* bookmarkSavedText = N_("Bookmark saved to your account.");
    static constexpr const char* bookmarkRemovedText = N_("Bookmark removed.");
    static constexpr const char* noBookmarksText = N_("No saved bookmarks");
    static constexpr const char* untitledBookmarkText = N_("Website");
    // The menu and the search show this many bookmarks at most: the newest.
    static constexpr std::size_t bookmarksShown = 50;
    static constexpr const char* allBookmarksText = N_("All bookmarks\u2026");
    static constexpr const char* bookmarkListName = N_("Bookmarks");
    static constexpr const char* searchBookmarksText = N_("Search bookmarks");
    static constexpr const char* noMatchingBookmarksText = N_("No bookmark matches.");
    static constexpr const char* moreBookmarksText =
        N_("Only the newest matches are shown. Type more to narrow them down.");

private:
    BrowserController(BrowserServices services, std::shared_ptr<platform::BrowserChrome> chrome);
    void wireChrome();
    // platform::BrowserChromeDelegate.
    void newTabPressed() override;
    void allTabsPressed() override;
    void tabPressed(int index) override;
    void tabClosePressed(int index) override;
    void backPressed() override;
    void forwardPressed() override;
    void reloadPressed() override;
    void addressEntered() override;
    void bookmarkPressed() override;
    void screenshotPressed() override;
    void annotatePressed() override;
    void downloadsPressed() override;
    void optionsPressed() override;
    void laidOut(double width) override;
    std::shared_ptr<platform::WebView> addTab(platform::WebView* related, const std::optional<std::string>& url);
    void wirePage(platform::WebView& page);
    // The chrome catches up with a page's observed change on a later turn of the loop.
    void observed(bool tabsToo);
    void close(int index);
    int indexOf(const platform::WebView* page) const;
    Tab* tabOf(const platform::WebView* page);
    Tab* selectedTab();
    // Whether Back leaves the page's history for the landing page the tab began on.
    bool backReturnsToLanding(const Tab& tab) const;
    // Whether Forward leaves the landing page for the page Back came from.
    bool forwardLeavesLanding(const Tab& tab) const;
    void renderTabs();
    void refresh();
    void load(platform::WebView& page, const std::string& url);
    void loadLanding(Tab& tab);
    // The selected page's address when the browser allows it.
    std::optional<std::string> allowedAddress() const;
    // One list request; `then` runs after the list and the chrome are updated, also on failure.
    void loadBookmarks(std::function<void()> then = nullptr);
    // The second half of a toggle, once the list is the backend's current one.
    void toggleBookmark(const std::string& address, const std::weak_ptr<platform::WebView>& page);
    // Sends an add or a remove; a success reports `done` and reloads the list, then runs `then`.
    void sendBookmarkChange(const char* method, const nlohmann::json& body, const char* done,
                            std::function<void()> then = nullptr);
    platform::Menu bookmarksMenu();
    platform::MenuItem bookmarkItem(const std::string& title, const std::optional<std::string>& url);
    // The id of the entry for the selected page, when it is bookmarked and can be removed.
    std::optional<std::string> selectedBookmarkId() const;
    void clear(std::vector<platform::WebsiteDataType> types, const std::string& label, const std::string& detail);
    void decideDestination(std::uint64_t id, const std::shared_ptr<platform::Download>& download,
                           const std::string& suggested, std::function<void(std::optional<std::string>)> complete);

    BrowserServices services_;
    std::shared_ptr<platform::BrowserChrome> chrome_;
    BrowserViewport viewport_;
    std::vector<Tab> tabs_;
    int selected_ = 0;
    std::vector<nlohmann::json> bookmarks_;
    std::shared_ptr<CaptureCommands> captures_;
    std::vector<DownloadRecord> downloads_;
    std::uint64_t lastDownload_ = 0;
    // Downloads cancelled before they got a record or after the user declined: their
    // engine-reported failure is only the cancellation.
    std::vector<std::uint64_t> cancelled_;
    bool viewLoaded_ = false;
    // Only the latest request for the bookmarks menu pops it up.
    std::uint64_t bookmarksMenuToken_ = 0;
    // A person's input in any tab hands at most one address to the system.
    navigation::OutsideOpenBudget outsideOpens_;
};

}  // namespace vantu::browser
