/*
 * Runs the browser panel: it owns the tabs and their pages, answers the chrome's buttons and the
 * pages' delegate calls, and carries bookmarks, downloads and captures on to the services behind
 * them. The chrome is output: actions and page events change the tabs, the bookmark list or the
 * download records, and refresh and renderTabs then write the result to the chrome. The tab list
 * and the selected index are the state most methods share, so whatever changes one keeps the other
 * in range. Work that finishes later holds weak pointers and looks its tab, page or record up
 * again.
 */
#include "browser/BrowserController.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <boost/url/parse.hpp>

#include "browser/BookmarkSearch.h"
#include "browser/BrowserDelegatePolicy.h"
#include "browser/InspirationPage.h"
#include "common/Translate.h"
#include "common/Uuid.h"
#include "media/MediaPermissionPrompt.h"
#include "navigation/BrowserPolicy.h"

namespace vantu::browser {
namespace {

using navigation::BrowserPolicy::allows;

constexpr platform::Duration pageTimeout = std::chrono::seconds(60);
constexpr const char* bookmarkMime = "application/json";

// An entry's value under `key` when it is text; any other type counts as missing.
std::optional<std::string> textOf(const nlohmann::json& entry, const char* key) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The list answer's "bookmarks" member when it is an array of objects; anything else is no list.
std::vector<nlohmann::json> bookmarkList(const nlohmann::json& answer) {
    if (!answer.is_object()) return {};
    auto it = answer.find("bookmarks");
    if (it == answer.end() || !it->is_array()) return {};
    for (const auto& entry : *it)
        if (!entry.is_object()) return {};
    return it->get<std::vector<nlohmann::json>>();
}

// Gives a bookmark a name when its page has no title. An address without a scheme does not parse
// as a URI and gives none, as does one without a host.
std::optional<std::string> hostOf(const std::string& url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || parsed->host().empty()) return std::nullopt;
    return parsed->host();
}

}  // namespace

std::shared_ptr<BrowserController> BrowserController::create(BrowserServices services,
                                                             std::shared_ptr<platform::BrowserChrome> chrome) {
    std::shared_ptr<BrowserController> controller(new BrowserController(services, std::move(chrome)));
    // Wiring is a step of its own because weak_from_this is empty until a shared pointer owns the
    // object, so the constructor could not register the delegate.
    controller->wireChrome();
    return controller;
}

BrowserController::BrowserController(BrowserServices services, std::shared_ptr<platform::BrowserChrome> chrome)
    : services_(services), chrome_(std::move(chrome)), viewport_(*chrome_) {}

// The chrome is shared and may outlive the controller, so it lets go of the page before the tabs
// are destroyed.
BrowserController::~BrowserController() { chrome_->showPage(nullptr); }

void BrowserController::wireChrome() { chrome_->setDelegate(weak_from_this()); }

// The chrome's reports of the user's actions.

void BrowserController::newTabPressed() { newTab(); }
void BrowserController::allTabsPressed() { showTabs(); }
void BrowserController::tabPressed(int index) { selectTab(index); }
void BrowserController::tabClosePressed(int index) { closeTabButton(index); }
void BrowserController::backPressed() { goBack(); }
void BrowserController::forwardPressed() { goForward(); }
void BrowserController::reloadPressed() { reloadPage(); }
void BrowserController::addressEntered() { navigate(); }
void BrowserController::bookmarkPressed() { toggleBookmark(); }
void BrowserController::screenshotPressed() { screenshot(); }
void BrowserController::annotatePressed() { annotate(); }
void BrowserController::downloadsPressed() { showDownloads(platform::MenuAnchor::downloads); }
void BrowserController::optionsPressed() { showMore(); }
void BrowserController::laidOut(double width) { viewDidLayout(width); }

void BrowserController::loadView() {
    if (viewLoaded_) return;
    // Set before the first tab is added, because addTab ends in refresh, which does nothing while
    // the flag is false. It also makes later calls return at once, so callers can use loadView
    // freely to make sure a tab exists.
    viewLoaded_ = true;
    chrome_->setStatus("");
    chrome_->setProgress(false, 0);
    addTab(nullptr, std::nullopt);
}

// Tabs.

platform::WebView* BrowserController::page() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<std::size_t>(selected_)].page.get();
}

std::shared_ptr<platform::WebView> BrowserController::selectedPage() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<std::size_t>(selected_)].page;
}

// Pages are told apart by their address in memory. A page whose tab has closed gives -1, which
// callers take as nothing to do, since the engine can still report on it.
int BrowserController::indexOf(const platform::WebView* page) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].page.get() == page) return static_cast<int>(i);
    return -1;
}

BrowserController::Tab* BrowserController::tabOf(const platform::WebView* page) {
    const int index = indexOf(page);
    // The pointer leads into the tab list, so it must not be kept across adding or closing a tab.
    return index < 0 ? nullptr : &tabs_[static_cast<std::size_t>(index)];
}

BrowserController::Tab* BrowserController::selectedTab() {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
    return &tabs_[static_cast<std::size_t>(selected_)];
}

bool BrowserController::backReturnsToLanding(const Tab& tab) const {
    // The engine's own history goes first. In a tab that began on the landing page and then opened
    // one site, the engine may have nothing to go back to, and this answer keeps the Back button
    // enabled and sends goBack to the landing page.
    if (!tab.landingBehind || tab.page->canGoBack()) return false;
    // The landing page has no address of its own; any page the browser allows is past it.
    const auto url = tab.page->url();
    return url && allows(*url);
}

bool BrowserController::forwardLeavesLanding(const Tab& tab) const {
    // The counterpart for Forward: goBack left an address behind, the engine has no forward entry
    // and the tab shows no allowed page, which is how the landing page is recognised. Callers may
    // read the stored address without a check when this is true.
    if (!tab.landingForward || tab.page->canGoForward()) return false;
    const auto url = tab.page->url();
    return !url || !allows(*url);
}

std::shared_ptr<platform::WebView> BrowserController::addTab(platform::WebView* related,
                                                             const std::optional<std::string>& url) {
    // The limit is tested before a page is made, so a refused tab costs nothing. The caller gets
    // null both here and when the profile makes no page, and in neither case has the tab list
    // changed.
    if (tabs_.size() >= static_cast<std::size_t>(tabLimit)) {
        setStatus(text::tr(tabLimitText));
        return nullptr;
    }
    auto page = services_.profile.createPage(related);
    if (!page) return nullptr;
    // The delegate is set before any load starts, so the first navigation is already put to
    // decideNavigation.
    wirePage(*page);
    tabs_.push_back({common::randomUUID(), page});
    // True for a tab the user opens empty; false for one opened with an address or made for a
    // page's new window. It decides whether Back may end on the landing page in this tab.
    tabs_.back().landingBehind = !related && !url;
    selected_ = static_cast<int>(tabs_.size()) - 1;
    viewport_.setPage(page.get());
    // A page made for a new window gets its address from the engine, which replaces any load
    // started here; the landing page is for tabs the user opens.
    if (!related) {
        if (url)
            load(*page, *url);
        else
            loadLanding(tabs_.back());
    }
    renderTabs();
    refresh();
    return page;
}

void BrowserController::wirePage(platform::WebView& page) { page.setDelegate(weak_from_this()); }

// Observations arrive from inside the engine's notifications; the chrome catches up on a later
// turn of the loop.
void BrowserController::observed(bool tabsToo) {
    services_.loop.post([weak = weak_from_this(), tabsToo] {
        auto self = weak.lock();
        if (!self) return;
        // Progress and loading changes arrive often and leave titles and selection alone, so they
        // skip rebuilding the strip.
        if (tabsToo) self->renderTabs();
        self->refresh();
    });
}

void BrowserController::urlChanged(platform::WebView&) { observed(true); }
void BrowserController::titleChanged(platform::WebView&) { observed(true); }
void BrowserController::progressChanged(platform::WebView&) { observed(false); }
void BrowserController::loadingChanged(platform::WebView&) { observed(false); }
// Input from the person renews the allowance that decideNavigation spends when it hands a link to
// the system.
void BrowserController::userInput(platform::WebView&) { outsideOpens_.personInput(); }

void BrowserController::load(platform::WebView& page, const std::string& url) {
    // The engine ends such a load on an empty page without a word; it is refused here instead.
    if (auto port = BrowserDelegatePolicy::restrictedPort(url)) {
        // The refused address is kept as the tab's failed one: refresh shows it in the address
        // field, and a reload tries it again rather than the page behind it.
        if (auto* tab = tabOf(&page)) tab->failedAddress = url;
        setStatus(common::URLError::restrictedPort(*port).description);
        refresh();
        return;
    }
    page.load({url, platform::CachePolicy::protocolDefault, pageTimeout});
}

void BrowserController::loadLanding(Tab& tab) {
    // Set before the load, so that committed can tell a landing page asked for here from a blank
    // page reached through the history. Without it the two would follow each other without end.
    tab.landingRequested = true;
    tab.page->loadHTML(inspirationHTML(), std::nullopt);
}

void BrowserController::newTab() {
    loadView();
    addTab(nullptr, std::nullopt);
    chrome_->focusAddress();
}

void BrowserController::selectTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    // The order matters: page() reads the selected index, so the viewport follows it, and
    // resumeSelectedPage then suspends media in the tabs that are no longer shown.
    selected_ = index;
    viewport_.setPage(page());
    setStatus("");
    resumeSelectedPage();
    renderTabs();
    refresh();
}

void BrowserController::close(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    // Kept until the chrome no longer shows it.
    Tab closing = std::move(tabs_[static_cast<std::size_t>(index)]);
    closing.page->stopLoading();
    tabs_.erase(tabs_.begin() + index);
    // Removing a tab before the selected one shifts it down: with three tabs, the last selected
    // and the first closed, the index goes from 2 to 1 and still names the same page. Closing the
    // selected last tab instead clamps 2 to 1, the new last. With no tabs left the index becomes
    // 0, and addTab sets it anew.
    if (index < selected_) --selected_;
    selected_ = std::max(0, std::min(selected_, static_cast<int>(tabs_.size()) - 1));
    if (!tabs_.empty()) {
        viewport_.setPage(page());
        renderTabs();
        refresh();
    } else {
        // The panel does not stay without a tab; closing the last one opens a fresh landing page.
        addTab(nullptr, std::nullopt);
    }
    // The viewport can still hold the closed page when no replacement could be made. It is cleared
    // here, while the local tab keeps the page alive.
    if (viewport_.page() == closing.page.get()) viewport_.setPage(nullptr);
}

bool BrowserController::openReviewedAddress(const std::string& url) {
    // Checked first, so a refused address makes neither the view nor a tab. The caller gets false
    // for that and also when no tab could be added.
    if (!allows(url)) return false;
    loadView();
    if (!addTab(nullptr, url)) return false;
    setStatus(text::tr(reviewedText));
    return true;
}

void BrowserController::navigate() {
    auto target = navigation::BrowserPolicy::address(chrome_->addressText());
    // Text that gives no address leaves the current page and the typed text alone, so the user can
    // correct it.
    if (!target) {
        setStatus(text::tr(badAddressText));
        return;
    }
    setStatus("");
    if (auto* current = page()) load(*current, *target);
    chrome_->focusPage();
}

void BrowserController::goBack() {
    auto* tab = selectedTab();
    if (!tab) return;
    if (backReturnsToLanding(*tab)) {
        // Taken before the landing page loads, since the tab's address changes with the load.
        // goForward uses it to return to the page being left.
        tab->landingForward = tab->page->url();
        loadLanding(*tab);
    } else {
        tab->page->goBack();
    }
    refresh();
}

void BrowserController::goForward() {
    auto* tab = selectedTab();
    if (!tab) return;
    // The stored address is taken out as it is used, so it serves one return. The condition has
    // already made sure that it holds a value.
    if (forwardLeavesLanding(*tab))
        load(*tab->page, *std::exchange(tab->landingForward, std::nullopt));
    else
        tab->page->goForward();
    refresh();
}

void BrowserController::reloadPage() {
    if (auto* tab = selectedTab()) {
        auto& current = *tab->page;
        // While a page loads the same button stops it, so a second press does not start the load
        // over.
        if (current.isLoading()) current.stopLoading();
        // The page behind a failed load is not what the user asked for: ask again.
        else if (tab->failedAddress)
            load(current, *tab->failedAddress);
        else
            current.reload();
    }
    refresh();
}

void BrowserController::suspendPages() {
    for (auto& tab : tabs_) tab.page->setMediaSuspended(true);
}

void BrowserController::resumeSelectedPage() {
    loadView();
    auto* current = page();
    // Media plays in the selected tab alone; suspendPages, in contrast, suspends the selected one
    // too. With no page selected every tab stays suspended.
    for (auto& tab : tabs_) tab.page->setMediaSuspended(tab.page.get() != current);
}

void BrowserController::refreshAccountBookmarks() {
    // The old entries go at once, and the refresh takes the bookmark mark off the button, so
    // another account's list does not linger while the new one is fetched.
    bookmarks_.clear();
    refresh();
    std::weak_ptr<BrowserController> weak = weak_from_this();
    services_.loop.post([weak] {
        if (auto self = weak.lock()) self->loadBookmarks();
    });
}

// Fetches the list and replaces the one held. The continuation runs after a success, after a
// failure with the list emptied, and straight away when there is no backend, in which case the
// list stays as it was. It does not run when the controller is gone by the time the answer comes.
void BrowserController::loadBookmarks(std::function<void()> then) {
    if (!services_.backend) {
        if (then) then();
        return;
    }
    std::weak_ptr<BrowserController> weak = weak_from_this();
    services_.backend->request(workspace::Backend::bookmarksPath, "GET", std::nullopt, {bookmarkMime},
                               [weak, then = std::move(then)](workspace::Result result) {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   if (result) {
                                       self->bookmarks_ = bookmarkList(result.value());
                                   } else {
                                       self->bookmarks_.clear();
                                       self->setStatus(result.error().description);
                                   }
                                   self->refresh();
                                   if (then) then();
                               });
}

void BrowserController::renderTabs() {
    std::vector<platform::TabButton> buttons;
    buttons.reserve(tabs_.size());
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const std::string title = tabs_[i].page->title();
        // The visible title falls back to the new-tab text when the page has none, while the
        // accessible names are derived from the page's own title, empty or not.
        buttons.push_back({title.empty() ? text::tr(newTabTitle) : title, static_cast<int>(i) == selected_,
                           ChromeLabels::tabName(title), ChromeLabels::closeTabName(title)});
    }
    chrome_->setTabs(buttons);
}

std::optional<std::string> BrowserController::allowedAddress() const {
    auto* current = page();
    if (!current) return std::nullopt;
    auto url = current->url();
    // The one gate for what leaves the page: opening it outside, copying its address, bookmarking
    // and the capture button all ask here. The landing page has no allowed address, so those do
    // nothing or are disabled on it.
    if (!url || !allows(*url)) return std::nullopt;
    return url;
}

// Writes the selected tab's state to the chrome and reads nothing back except whether the address
// is being edited. Calling it more often than needed is harmless, which is why events of
// background tabs may end here too.
void BrowserController::refresh() {
    auto* tab = selectedTab();
    if (!viewLoaded_ || !tab) return;
    auto* current = tab->page.get();
    const auto address = allowedAddress();
    // Outside a window nothing is being edited, but nothing is shown either: the text waits.
    if (chrome_->window() && !chrome_->isEditingAddress())
        chrome_->setAddressText(tab->failedAddress ? *tab->failedAddress : address.value_or(""));
    chrome_->setNavigationEnabled(current->canGoBack() || backReturnsToLanding(*tab),
                                  current->canGoForward() || forwardLeavesLanding(*tab));
    const double progress = current->estimatedProgress();
    // Progress is held between 0 and 1: a negative value or one that is not a number shows as 0,
    // and 1.2 shows as 1.
    chrome_->setProgress(current->isLoading(), progress >= 0 ? std::min(progress, 1.0) : 0.0);
    chrome_->setLoading(current->isLoading());
    // Addresses are compared as exact text, as toggleBookmark does, so a different trailing slash
    // counts as another page.
    bool bookmarked = false;
    if (address)
        for (const auto& entry : bookmarks_)
            if (entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
                entry["url"].get<std::string>() == *address)
                bookmarked = true;
    chrome_->setBookmark(address.has_value(), bookmarked);
    chrome_->setCaptureEnabled(address.has_value());
}

void BrowserController::setStatus(const std::string& text) { chrome_->setStatus(text); }

// Chrome and options.

void BrowserController::viewDidLayout(double width) {
    chrome_->setTabStripHidden(BrowserChromeLayout::hidesTabStrip(width));
    chrome_->setSecondaryControlsHidden(BrowserChromeLayout::hidesSecondaryControls(width));
}

platform::Menu BrowserController::tabsMenu() const {
    // The method is const, so the weak pointer is too; the action casts that away because
    // selecting a tab changes the controller.
    std::weak_ptr<const BrowserController> weak = weak_from_this();
    platform::Menu menu;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        platform::MenuItem item;
        item.title = tabs_[i].page->title();
        item.checkable = true;
        item.checked = static_cast<int>(i) == selected_;
        const int index = static_cast<int>(i);
        item.action = [weak, index] {
            if (auto self = std::const_pointer_cast<BrowserController>(weak.lock())) self->selectTabMenu(index);
        };
        menu.push_back(std::move(item));
    }
    return menu;
}

void BrowserController::showTabs() { chrome_->popUpMenu(platform::MenuAnchor::allTabs, tabsMenu()); }

void BrowserController::selectTabMenu(int index) {
    // The index was taken when the menu was built, and tabs may have closed while it was open, so
    // it is checked again.
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    selected_ = index;
    viewport_.setPage(page());
    renderTabs();
    refresh();
}

platform::Menu BrowserController::optionsMenu() {
    std::weak_ptr<BrowserController> weak = weak_from_this();
    // Binds a title to a member function through a weak pointer, so a menu still open after the
    // controller has gone does nothing when used.
    auto item = [weak](const char* title, void (BrowserController::*action)()) {
        platform::MenuItem entry;
        entry.title = text::tr(title);
        entry.action = [weak, action] {
            if (auto self = weak.lock()) (self.get()->*action)();
        };
        return entry;
    };
    platform::MenuItem preview;
    preview.title = text::tr("Device preview");
    const std::pair<const char*, double> widths[] = {{N_("Fit workspace"), 0},
                                                     {N_("Desktop \u00B7 1280"), 1280},
                                                     {N_("Tablet \u00B7 768"), 768},
                                                     {N_("Phone \u00B7 390"), 390}};
    for (const auto& [title, width] : widths) {
        platform::MenuItem entry;
        entry.title = text::tr(title);
        entry.checkable = true;
        // An exact comparison of doubles works here when the width was set from one of these same
        // constants; 0 is the entry that fits the workspace.
        entry.checked = viewport_.deviceWidth() == width;
        // The width is copied under a name of its own because a structured binding cannot be
        // captured directly before C++20.
        entry.action = [weak, width = width] {
            if (auto self = weak.lock()) self->devicePreview(width);
        };
        preview.submenu.push_back(std::move(entry));
    }
    return {
        item(N_("Open in default browser"), &BrowserController::openExternal),
        item(N_("Copy page address"), &BrowserController::copyAddress),
        item(N_("Save page text to Files\u2026"), &BrowserController::savePageText),
        item(N_("Bookmarks"), &BrowserController::showBookmarks),
        item(N_("Screenshot"), &BrowserController::screenshot),
        item(N_("Annotate"), &BrowserController::annotate),
        item(N_("Downloads"), &BrowserController::downloadsMenu),
        item(N_("Zoom in"), &BrowserController::zoomIn),
        item(N_("Zoom out"), &BrowserController::zoomOut),
        item(N_("Actual size"), &BrowserController::actualSize),
        std::move(preview),
        platform::MenuItem::separatorItem(),
        item(N_("Clear browser cookies\u2026"), &BrowserController::clearCookies),
        item(N_("Clear browser cache\u2026"), &BrowserController::clearCache),
    };
}

void BrowserController::showMore() { chrome_->popUpMenu(platform::MenuAnchor::options, optionsMenu()); }

void BrowserController::openExternal() {
    if (auto address = allowedAddress()) services_.desktop.openURL(*address);
}

void BrowserController::copyAddress() {
    if (auto address = allowedAddress()) services_.desktop.copyText(*address);
}

void BrowserController::downloadsMenu() { showDownloads(platform::MenuAnchor::allTabs); }

void BrowserController::zoom(double step) {
    auto* current = page();
    if (!current) return;
    // The step starts from the page's present zoom, so zoom belongs to the tab's page and not to
    // the panel as a whole.
    current->setPageZoom(common::Zoom::stepped(current->pageZoom(), step, common::Zoom::browserPage));
}

void BrowserController::resetZoom() {
    if (auto* current = page()) current->setPageZoom(1.0);
}

void BrowserController::devicePreview(double width) { viewport_.setDeviceWidth(width); }

void BrowserController::clearCookies() {
    clear({platform::WebsiteDataType::cookies}, "cookies",
          text::tr("This signs you out of websites in Browser. Your Vantu workspace session is separate."));
}

void BrowserController::clearCache() {
    clear({platform::WebsiteDataType::diskCache, platform::WebsiteDataType::memoryCache}, "cache",
          text::tr("Websites will reload their cached files. Your Vantu workspace and saved files stay available."));
}

void BrowserController::clear(std::vector<platform::WebsiteDataType> types, const std::string& label,
                              const std::string& detail) {
    auto* window = chrome_->window();
    // The question needs a window to sit on; without one nothing is cleared.
    if (!window) return;
    // Return and Escape keep what is stored.
    const bool cookies = label == "cookies";
    platform::Alert alert{text::tr(cookies ? N_("Clear browser cookies?") : N_("Clear browser cache?")),
                          detail,
                          {text::tr(cookies ? N_("Clear cookies") : N_("Clear cache")), text::tr("Cancel")},
                          std::nullopt,
                          1,
                          1,
                          0};
    std::weak_ptr<BrowserController> weak = weak_from_this();
    services_.sheets.present(
        *window, std::move(alert), [weak, types = std::move(types), label](platform::AlertResponse response) {
            auto self = weak.lock();
            // Button 0 is the one that clears. Any other answer, or a controller that has gone,
            // leaves the stored data alone.
            if (!self || response.button != 0) return;
            // The status waits for the removal to finish, so the message does not claim it early.
            // The label is carried along by value to choose the matching text.
            self->services_.profile.removeData(types, [weak, label] {
                if (auto self = weak.lock())
                    self->setStatus(
                        text::tr(label == "cookies" ? N_("Browser cookies cleared.") : N_("Browser cache cleared.")));
            });
        });
}

void BrowserController::focusAddress() {
    loadView();
    chrome_->focusAddress();
}

void BrowserController::toggleBookmark() {
    // The address is fixed at the moment of the press. Fetching the list takes time, and the user
    // may go to another page meanwhile without changing which one is bookmarked.
    auto address = allowedAddress();
    if (!address || !services_.backend) return;
    std::weak_ptr<BrowserController> weak = weak_from_this();
    // The page, not whichever tab is selected when the list arrives, names the bookmark.
    std::weak_ptr<platform::WebView> page = selectedPage();
    // The decision uses the backend's current list, not the one loaded when the panel opened.
    loadBookmarks([weak, url = *address, page] {
        if (auto self = weak.lock()) self->toggleBookmark(url, page);
    });
}

void BrowserController::toggleBookmark(const std::string& address, const std::weak_ptr<platform::WebView>& page) {
    if (!services_.backend) return;
    // Runs on the list just fetched: a match with a text id is removed, anything else is added. An
    // entry without a text address compares unequal to any address, so it is passed over.
    for (const auto& entry : bookmarks_) {
        if (textOf(entry, "url") != address) continue;
        // A match the backend gave no text id cannot be removed; it is added again instead.
        if (auto id = textOf(entry, "id")) return sendBookmarkChange("DELETE", {{"id", *id}}, bookmarkRemovedText);
        break;
    }
    std::string title;
    // The page's title is used if the page still exists and has one; otherwise the host stands in,
    // and after that a fixed text, so the saved bookmark has a name.
    auto shown = page.lock();
    if (shown && !shown->title().empty())
        title = shown->title();
    else
        title = hostOf(address).value_or(text::tr(untitledBookmarkText));
    sendBookmarkChange("POST", {{"url", address}, {"title", title}}, bookmarkSavedText);
}

// Sends one change and then reloads the list, so the marks and menus show what the backend kept
// and not a guess. The done text is a plain pointer read when the answer comes, so it must be a
// constant that lasts. The continuation goes to the reload and does not run when encoding or the
// request fails.
void BrowserController::sendBookmarkChange(const char* method, const nlohmann::json& body, const char* done,
                                           std::function<void()> then) {
    std::string encoded;
    try {
        encoded = body.dump();
    } catch (const nlohmann::json::exception&) {
        // A title that is not valid UTF-8 has no JSON form; nothing is sent.
        setStatus(text::tr("The bookmark could not be encoded for your account."));
        return;
    }
    std::weak_ptr<BrowserController> weak = weak_from_this();
    services_.backend->request(workspace::Backend::bookmarksPath, method, encoded, {bookmarkMime},
                               [weak, done, then = std::move(then)](workspace::Result result) {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   // After a refused change the list is not reloaded, so the
                                   // reason stays on the status line.
                                   if (!result) return self->setStatus(result.error().description);
                                   self->setStatus(text::tr(done));
                                   self->loadBookmarks(then);
                               });
}

void BrowserController::removeBookmark(const std::string& id, std::function<void()> then) {
    // sendBookmarkChange uses the backend without checking, so its callers test for it first.
    if (!services_.backend) return;
    sendBookmarkChange("DELETE", {{"id", id}}, bookmarkRemovedText, std::move(then));
}

std::optional<std::string> BrowserController::selectedBookmarkId() const {
    auto address = allowedAddress();
    if (!address) return std::nullopt;
    // The first entry with this address decides, as in toggleBookmark. When that entry has no text
    // id the answer is none, and the menu then offers no removal.
    for (const auto& entry : bookmarks_)
        if (textOf(entry, "url") == address) return textOf(entry, "id");
    return std::nullopt;
}

void BrowserController::showBookmarks() {
    // Each request takes a higher number and compares it when the list arrives. Of two quick
    // requests numbered 1 and 2, the first finds 2 stored and shows nothing. A failed load still
    // opens a menu, with the emptied list.
    const auto token = ++bookmarksMenuToken_;
    std::weak_ptr<BrowserController> weak = weak_from_this();
    loadBookmarks([weak, token] {
        auto self = weak.lock();
        // A second request while the list loaded pops up its own menu; this one shows none.
        if (!self || token != self->bookmarksMenuToken_) return;
        self->chrome_->popUpMenu(platform::MenuAnchor::address, self->bookmarksMenu());
    });
}

// Builds the menu from the list as it stands, so showBookmarks loads first. It has a heading, the
// newest entries or a note that there are none, and then the commands that apply.
platform::Menu BrowserController::bookmarksMenu() {
    std::weak_ptr<BrowserController> weak = weak_from_this();
    platform::Menu menu;
    platform::MenuItem heading;
    heading.title = text::tr("Bookmarks");
    heading.heading = true;
    menu.push_back(std::move(heading));
    if (bookmarks_.empty()) {
        platform::MenuItem empty;
        empty.title = text::tr(noBookmarksText);
        menu.push_back(std::move(empty));
    }
    // A menu builds every entry at once, so a long list shows its newest and a way to the rest.
    const std::size_t first = bookmarks_.size() > bookmarksShown ? bookmarks_.size() - bookmarksShown : 0;
    // With ten bookmarks and a bound of four, the walk starts at 6 and shows entries 6 to 9, the
    // newest. A shorter list starts at 0; the subtraction is guarded because an unsigned
    // difference would wrap.
    for (std::size_t i = first; i < bookmarks_.size(); ++i)
        menu.push_back(bookmarkItem(textOf(bookmarks_[i], "title").value_or(text::tr(untitledBookmarkText)),
                                    textOf(bookmarks_[i], "url")));
    platform::Menu commands;
    // The Bookmark button's removal, said in words where the bookmarks are.
    if (auto id = selectedBookmarkId()) {
        platform::MenuItem remove;
        remove.title = text::tr("Remove this page\u2019s bookmark");
        remove.action = [weak, id = *id] {
            if (auto self = weak.lock()) self->removeBookmark(id);
        };
        commands.push_back(std::move(remove));
    }
    // The list is where any entry is found and removed, however few there are.
    if (!bookmarks_.empty()) {
        platform::MenuItem all;
        all.title = text::tr(allBookmarksText);
        all.action = [weak] {
            if (auto self = weak.lock()) self->showAllBookmarks();
        };
        commands.push_back(std::move(all));
    }
    // The separator goes in together with the commands, so the menu does not end in a bare line.
    if (!commands.empty()) {
        menu.push_back(platform::MenuItem::separatorItem());
        std::move(commands.begin(), commands.end(), std::back_inserter(menu));
    }
    return menu;
}

platform::MenuItem BrowserController::bookmarkItem(const std::string& title, const std::optional<std::string>& url) {
    std::weak_ptr<BrowserController> weak = weak_from_this();
    platform::MenuItem item;
    item.title = title;
    // An entry the browser would not open shows disabled rather than doing nothing when chosen.
    if (url && allows(*url))
        item.action = [weak, value = *url] {
            if (auto self = weak.lock()) self->openBookmark(value);
        };
    return item;
}

// The double pointer is a box shared by the callbacks: the inner index is immutable, and a removal
// puts a new one in the box, which the next search then reads. Holding the inner pointer alone
// would leave the search callback with the old entries.
void BrowserController::showAllBookmarks() {
    // The list answers from the entries it opened with; only its own removals replace them.
    auto search = std::make_shared<std::shared_ptr<const BookmarkSearch>>(
        std::make_shared<const BookmarkSearch>(bookmarks_, text::tr(untitledBookmarkText)));
    std::weak_ptr<BrowserController> weak = weak_from_this();
    platform::SearchList list;
    list.name = text::tr(bookmarkListName);
    list.placeholder = text::tr(searchBookmarksText);
    list.onSearch = [weak, search](const std::string& query) {
        platform::SearchResults results;
        auto self = weak.lock();
        if (!self) return results;
        // The results point into the index in the box. They are used up within this call, and what
        // the menu items need is copied, so replacing the index later leaves no dangling pointer.
        const auto found = (*search)->find(query, bookmarksShown);
        for (const auto* entry : found.entries) {
            auto item = self->bookmarkItem(entry->title, entry->url);
            // An entry without a text id can still be opened, but has no removal, because the
            // backend is told which bookmark to delete by its id.
            if (entry->id) {
                item.removeName = text::fill(text::tr("Remove \u201c{0}\u201d"), {entry->title});
                item.onRemove = [weak, search, id = *entry->id] {
                    auto self = weak.lock();
                    if (!self) return;
                    // Runs after the backend accepted the removal and the list was fetched again.
                    // The index is replaced before the chrome is told to refresh, so the refreshed
                    // results come from the new list.
                    self->removeBookmark(id, [weak, search] {
                        auto self = weak.lock();
                        if (!self) return;
                        *search =
                            std::make_shared<const BookmarkSearch>(self->bookmarks_, text::tr(untitledBookmarkText));
                        self->chrome_->refreshSearchList();
                    });
                };
            }
            results.entries.push_back(std::move(item));
        }
        // An empty result and a cut-off one get different notes, so the user can tell whether to
        // change the query or narrow it.
        if (found.entries.empty())
            results.note = text::tr(noMatchingBookmarksText);
        else if (found.more)
            results.note = text::tr(moreBookmarksText);
        return results;
    };
    chrome_->popUpSearchList(platform::MenuAnchor::address, std::move(list));
}

void BrowserController::openBookmark(const nlohmann::json& url) {
    if (!url.is_string()) return;
    const auto address = url.get<std::string>();
    auto* current = page();
    // The policy is asked again at the moment of opening, because this method does not rely on
    // bookmarkItem having filtered the address.
    if (!current || !allows(address)) return;
    load(*current, address);
}

void BrowserController::screenshot() {
    if (captures_) captures_->capturePage(CaptureKind::screenshot);
}

void BrowserController::annotate() {
    if (captures_) captures_->capturePage(CaptureKind::annotate);
}

void BrowserController::savePageText() {
    if (captures_) captures_->savePageText();
}

// Page delegate duties.

platform::NavigationDecision BrowserController::decideNavigation(platform::WebView&,
                                                                 const platform::NavigationAction& action) {
    // Asked before the general policy, so the user reads why nothing opened. The address field is
    // left alone here, unlike in load, where the user asked for the address.
    if (auto port = BrowserDelegatePolicy::restrictedPort(action.url)) {
        setStatus(common::URLError::restrictedPort(*port).description);
        return platform::NavigationDecision::cancel;
    }
    // The policy's answer has two parts: the decision for the page, and whether the system should
    // open the address. The allowance is spent when the second part is set, so ordinary navigation
    // does not use it up.
    auto answer = BrowserDelegatePolicy::decideAction(action);
    // The engine reports every link a click handler clicks within the person's gesture as
    // clicked: only the first after the input goes to the system.
    if (answer.openWithSystem && outsideOpens_.spend()) services_.desktop.openURL(action.url);
    return answer.decision;
}

platform::ResponseDecision BrowserController::decideResponse(platform::WebView&,
                                                             const platform::NavigationResponse& response) {
    return BrowserDelegatePolicy::decideResponse(response);
}

void BrowserController::provisionalStarted(platform::WebView& loading) {
    // A new load, the retry included, replaces the failed one.
    if (auto* tab = tabOf(&loading)) tab->failedAddress.reset();
    setStatus(text::tr(loadingText));
    refresh();
}

void BrowserController::committed(platform::WebView& page) {
    auto* tab = tabOf(&page);
    if (!tab) return;
    // Read and cleared in one step, so the mark covers a single commit. A new tab's landing page
    // commits with it set and nothing more happens. If the history later leads back to the blank
    // address, the mark is clear, the landing page is loaded again, and that commit finds the mark
    // set and stops.
    const bool requested = std::exchange(tab->landingRequested, false);
    // The engine keeps the landing page in the history only by its blank address: going back
    // (or reloading) there shows an empty document, so the landing page is put back in place.
    const auto url = page.url();
    if (url && allows(*url))
        tab->landingForward.reset();
    else if (tab->landingBehind && !requested && (!url || *url == "about:blank"))
        loadLanding(*tab);
}

void BrowserController::finished(platform::WebView& finishedPage) {
    // A background tab that finishes must not wipe the status line the user is reading; its title
    // in the strip is still updated.
    if (&finishedPage == page()) setStatus("");
    renderTabs();
    refresh();
}

void BrowserController::failed(platform::WebView& failedPage, const common::Error& error,
                               const std::string& failingURL) {
    // Failures the policy ignores change neither the status nor the address, and a reload keeps
    // acting on the page shown.
    if (BrowserDelegatePolicy::ignoresFailure(error)) return;
    setStatus(BrowserDelegatePolicy::failureStatus(error));
    // An allowed address is kept so that the field shows it and a reload asks for it again. One
    // that is not allowed is dropped, so a reload falls back to the page itself.
    if (auto* tab = tabOf(&failedPage)) {
        if (allows(failingURL))
            tab->failedAddress = failingURL;
        else
            tab->failedAddress.reset();
    }
    refresh();
}

void BrowserController::contentProcessTerminated(platform::WebView&) { setStatus(text::tr(unresponsiveText)); }

std::shared_ptr<platform::WebView> BrowserController::createWebView(platform::WebView& opener,
                                                                    const platform::NavigationAction& action) {
    // Null refuses the window. Otherwise the opener goes along as the related page, which tells
    // addTab to start no load of its own, and the new tab is selected at once.
    if (!BrowserDelegatePolicy::allowsNewWindow(action.url)) return nullptr;
    return addTab(&opener, std::nullopt);
}

void BrowserController::closeRequested(platform::WebView& closed) {
    const int index = indexOf(&closed);
    if (index < 0) return;
    // The engine is still inside the page's own notification: close on a later turn.
    std::weak_ptr<platform::WebView> target = tabs_[static_cast<std::size_t>(index)].page;
    std::weak_ptr<BrowserController> weak = weak_from_this();
    services_.loop.post([weak, target] {
        auto self = weak.lock();
        auto page = target.lock();
        if (!self || !page) return;
        // The position is looked up again because tabs may have been closed or added before this
        // turn; a page that has no tab any more is left alone.
        const int at = self->indexOf(page.get());
        if (at >= 0) self->close(at);
    });
}

bool BrowserController::runScriptDialog(platform::WebView& caller, const platform::ScriptDialog& dialog,
                                        std::function<void(platform::ScriptDialogAnswer)> answer) {
    auto* window = chrome_->window();
    // With nowhere to show the dialog it is answered at once with the default reply, so the page
    // is not left waiting. Returning true says the dialog was handled, here as below.
    if (!window) {
        answer({});
        return true;
    }
    platform::Alert alert;
    alert.message = BrowserDelegatePolicy::dialogTitle(caller.url().value_or(""));
    alert.informativeText =
        BrowserDelegatePolicy::prefixCharacters(dialog.message, BrowserDelegatePolicy::longestDialogText);
    // Copied because the sheet's answer comes after this call has returned, when the dialog it was
    // given may no longer exist.
    const auto kind = dialog.kind;
    if (kind == platform::ScriptDialogKind::alert) {
        alert.buttons = {text::tr("OK")};
    } else {
        alert.buttons = {text::tr("Continue"), text::tr("Cancel")};
        if (kind == platform::ScriptDialogKind::prompt) {
            alert.field = platform::AccessoryField{dialog.defaultText, 320, 26, {}};
            alert.field->accessibilityLabel = BrowserDelegatePolicy::promptFieldLabel(dialog.message);
        }
    }
    services_.sheets.present(*window, std::move(alert), [kind, answer = std::move(answer)](platform::AlertResponse r) {
        platform::ScriptDialogAnswer reply;
        // An alert sends back the default reply. A confirmation reports whether the first button
        // was pressed. A prompt carries its text when confirmed, and a cancelled one keeps the
        // default reply, so the page can tell cancelling from confirming an empty field.
        if (kind == platform::ScriptDialogKind::confirm) reply.confirmed = r.button == 0;
        if (kind == platform::ScriptDialogKind::prompt && r.button == 0) {
            reply.confirmed = true;
            reply.text = r.fieldText;
        }
        answer(std::move(reply));
    });
    return true;
}

bool BrowserController::runFileChooser(platform::WebView&, const platform::FileChooserRequest& request,
                                       std::function<void(std::optional<std::vector<std::string>>)> answer) {
    auto* window = chrome_->window();
    // Without a window the choice counts as cancelled and is answered at once, so the page's
    // request does not stay open.
    if (!window) {
        answer(std::nullopt);
        return true;
    }
    platform::Desktop::OpenOptions options;
    options.allowsMultipleSelection = request.allowsMultipleSelection;
    options.canChooseFiles = true;
    options.canChooseDirectories = request.allowsDirectories;
    services_.desktop.chooseFiles(window, options, std::move(answer));
    return true;
}

void BrowserController::mediaPermissionRequested(platform::WebView& page,
                                                 const platform::MediaPermissionRequest& request,
                                                 std::function<void(platform::PermissionDecision)> answer) {
    // The user is asked every time; the browser neither grants nor denies by itself, and
    // without a window to ask on nothing is granted.
    auto* window = chrome_->window();
    if (!window) return answer(platform::PermissionDecision::deny);
    services_.sheets.present(*window, media::MediaPermissionPrompt::alert(request, page.url()),
                             [answer = std::move(answer)](platform::AlertResponse response) {
                                 answer(media::MediaPermissionPrompt::decision(response));
                             });
}

// Downloads.

void BrowserController::downloadStarted(platform::WebView&, std::shared_ptr<platform::Download> download) {
    // Each download gets a number of its own, and the callbacks find their record by it, since a
    // position in the list could come to mean another download.
    const std::uint64_t id = ++lastDownload_;
    std::weak_ptr<BrowserController> weak = weak_from_this();
    // The download keeps these callbacks, so a strong pointer to it inside one of them would keep
    // it alive for good.
    std::weak_ptr<platform::Download> task = download;
    download->onDecideDestination = [weak, id, task](const std::string& suggested,
                                                     std::function<void(std::optional<std::string>)> complete) {
        auto self = weak.lock();
        auto download = task.lock();
        // If either side has gone there is nobody to ask; completing without a destination
        // declines the download instead of leaving it waiting.
        if (!self || !download) return complete(std::nullopt);
        self->decideDestination(id, download, suggested, std::move(complete));
    };
    download->onFinished = [weak, id](const std::string&) {
        auto self = weak.lock();
        if (!self) return;
        // The record may be missing, so the lookup is tested; the status line reports the finished
        // file either way.
        if (auto* record = DownloadRecords::find(self->downloads_, id)) record->status = DownloadRecord::saved;
        self->setStatus(text::tr(downloadSavedText));
    };
    download->onFailed = [weak, id](const common::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        // The engine reports the cancellation asked for when no destination was given.
        if (auto it = std::find(self->cancelled_.begin(), self->cancelled_.end(), id); it != self->cancelled_.end()) {
            self->cancelled_.erase(it);
            return;
        }
        // Reached for real failures alone, because a cancellation asked for here returned above.
        // The id was taken off the list there, so each entry accounts for one report.
        if (auto* record = DownloadRecords::find(self->downloads_, id)) record->status = DownloadRecord::failed;
        self->setStatus(text::tr(downloadFailedPrefix) + error.description);
    };
}

void BrowserController::decideDestination(std::uint64_t id, const std::shared_ptr<platform::Download>& download,
                                          const std::string& suggested,
                                          std::function<void(std::optional<std::string>)> complete) {
    auto* window = chrome_->window();
    // No record is made on this path, so the menu does not list a download nobody was asked about.
    // The id is still noted, which keeps the cancellation that follows from being reported as a
    // failure.
    if (!window) {
        cancelled_.push_back(id);
        return complete(std::nullopt);
    }
    const std::string name = DownloadRecords::displayName(suggested);
    // Added before the save dialog opens, so the downloads menu lists the item as waiting for a
    // destination while the user decides.
    DownloadRecords::append(downloads_, {id, name, std::nullopt, DownloadRecord::chooseDestination, download});
    std::weak_ptr<BrowserController> weak = weak_from_this();
    platform::Desktop::SaveOptions options;
    options.proposedName = name;
    options.canCreateDirectories = true;
    options.folder = services_.desktop.saveFolder(platform::Desktop::UserFolder::downloads);
    services_.desktop.chooseSaveLocation(
        window, options, [weak, id, complete = std::move(complete)](std::optional<std::string> destination) {
            // The answer is passed on even when the controller has gone, because the download is
            // waiting for it.
            if (auto self = weak.lock()) {
                if (auto* record = DownloadRecords::find(self->downloads_, id)) {
                    record->location = destination;
                    record->status = destination ? DownloadRecord::downloading : DownloadRecord::canceled;
                }
                // Noted before the download is told. If the user cancels the dialog, the record
                // reads cancelled, the id goes on the list, and the failure that the engine then
                // reports finds it there and changes nothing. The other order could let that
                // report through as a failure.
                if (!destination) self->cancelled_.push_back(id);
            }
            complete(destination);
        });
}

platform::Menu BrowserController::downloadsMenuItems() {
    platform::Menu menu;
    if (downloads_.empty()) {
        platform::MenuItem none;
        none.title = text::tr(noDownloadsText);
        menu.push_back(std::move(none));
    }
    std::weak_ptr<BrowserController> weak = weak_from_this();
    for (std::size_t i = 0; i < downloads_.size(); ++i) {
        platform::MenuItem item;
        item.title = DownloadRecords::menuTitle(downloads_[i]);
        // An action is given to finished downloads alone; the others have no file to show yet, or
        // none at all, and list their state.
        if (downloads_[i].status == DownloadRecord::saved) {
            const int index = static_cast<int>(i);
            item.action = [weak, index] {
                if (auto self = weak.lock()) self->revealDownload(index);
            };
        }
        menu.push_back(std::move(item));
    }
    return menu;
}

void BrowserController::showDownloads(platform::MenuAnchor anchor) { chrome_->popUpMenu(anchor, downloadsMenuItems()); }

void BrowserController::revealDownload(int index) {
    if (index < 0 || index >= static_cast<int>(downloads_.size())) return;
    const auto& record = downloads_[static_cast<std::size_t>(index)];
    // A location is missing until the user has chosen one.
    if (!record.location) return;
    std::weak_ptr<BrowserController> weak = weak_from_this();
    // The path is copied because the reference into the records need not hold by the time the file
    // manager answers. The same path also rebuilds the failure text, so a later success clears
    // that message and leaves any other status in place.
    services_.desktop.revealFile(*record.location, [weak, path = *record.location](bool shown) {
        auto self = weak.lock();
        if (!self) return;
        const std::string failed = DownloadRecords::revealFailedText(path);
        // A file manager that showed it makes an earlier word that none could stale.
        if (!shown)
            self->setStatus(failed);
        else if (self->chrome_->status() == failed)
            self->setStatus("");
    });
}

}  // namespace vantu::browser
