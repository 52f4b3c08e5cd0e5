// The backend's bookmarks list, well formed or not, and the menu and toggle made of it: only
// objects become entries, in the answer's order (a short list of objects whole); the menu has an
// entry for each, enabled only for an address the browser opens, which is what choosing it loads;
// and a toggle removes only a listed bookmark of the page by its text id, else adds the page.
// Reads: src/core/browser/BrowserController.cpp
#include "Browser.h"
#include "navigation/BrowserPolicy.h"

namespace target {

using namespace vantu;
using browser::BrowserController;
using nlohmann::json;

// The last name counts the shapes and is the bound given to io.number, so a new shape goes before
// it and needs its own case in listed(), whose default builds an object.
enum Shape { object, text, number, array, shapeCount };

struct Entry {
    int shape = object;
    std::optional<std::string> url;
    std::optional<std::string> title;
    std::optional<std::string> id;
    bool idNotText = false;
    // The entry is listed this many times more.
    int again = 0;
};

// failed wins over the rest: listAnswer() looks at it first, then at listed, so entries count only
// for a listed answer and body only for an unlisted one.
struct Case {
    std::string address;
    bool failed = false;
    bool listed = true;
    std::vector<Entry> entries;
    std::string body;
};

// The seeds pick from these three lists by index, so new values belong at the end. The third
// address is one the browser does not open, which lets the toggle be tried where it must do
// nothing.
const std::vector<std::string> addresses = {"https://example.com/", "https://example.com/a", "about:blank"};
const std::vector<std::string> urls = {"https://example.com/",      "https://example.com/a", "javascript:alert(1)",
                                       "https://user@example.com/", "ftp://example.com/",    ""};
const std::vector<std::string> ids = {"b1", "b2", ""};

template <class Io>
void layout(Io& io, Entry& e) {
    io.number(e.shape, shapeCount);
    io.optional(e.url, [](auto& io, std::string& url) { io.oneOf(url, urls, 64); });
    io.optional(e.title, [](auto& io, std::string& title) { io.text(title, 48); });
    io.optional(e.id, [](auto& io, std::string& id) { io.oneOf(id, ids, 16); });
    io.flag(e.idNotText);
    io.number(e.again, 16);
}

template <class Io>
void layout(Io& io, Case& c) {
    io.oneOf(c.address, addresses, 64);
    io.flag(c.failed);
    io.flag(c.listed);
    if (c.listed)
        io.repeated(c.entries, 64, [](auto& io, Entry& e) { layout(io, e); });
    else
        io.rest(c.body);
}

json listed(const Entry& e) {
    switch (e.shape) {
    case text: return e.url.value_or("");
    case number: return 1;
    case array: return json::array({e.url.value_or("")});
    default: break;
    }
    json entry = json::object();
    if (e.url) entry["url"] = *e.url;
    if (e.title) entry["title"] = *e.title;
    if (e.id) entry["id"] = *e.id;
    if (e.idNotText) entry["id"] = 7;
    return entry;
}

workspace::Result listAnswer(const Case& c) {
    if (c.failed) return common::Error{"LumaformBrowser", 401, "Sign in to Vantu to save bookmarks and references."};
    if (!c.listed) return fuzz::BackendAnswer{false, 500, c.body}.result();
    json list = json::array();
    // The inner bound is inclusive: again = 0 lists the entry once, again = 15 gives 16 equal
    // elements.
    for (const auto& e : c.entries)
        for (int i = 0; i <= e.again; ++i) list.push_back(listed(e));
    return fuzz::throughText(json{{"bookmarks", list}});
}

// Gives nothing for an entry that is no object, lacks the key or holds another type there, so an
// id of 7 counts as no id.
std::optional<std::string> textOf(const json& entry, const char* key) {
    if (!entry.is_object() || !entry.contains(key) || !entry.at(key).is_string()) return std::nullopt;
    return entry.at(key).get<std::string>();
}

void checkEntries(const std::vector<json>& entries, const workspace::Result& answer) {
    for (const auto& entry : entries) FUZZ_CHECK(entry.is_object());
    // A failed answer has no value to look into, so it is tested first. contains() is false for
    // anything but an object, so a body such as [1] also counts as no list.
    const bool list = answer && answer.value().contains("bookmarks") && answer.value().at("bookmarks").is_array();
    if (!list) return FUZZ_CHECK(entries.empty());
    const json& answered = answer.value().at("bookmarks");
    // Entries in the answer's order: each found after the one before.
    std::size_t at = 0;
    // at moves only forward, so entries must be a subsequence of the answer. For [A, "x", A] and
    // entries [A, A] the first match is at 0, then "x" is skipped and the second is at 2; stepping
    // past each match keeps one element from answering for two equal entries.
    for (const auto& entry : entries) {
        while (at < answered.size() && answered[at] != entry) ++at;
        FUZZ_CHECK(at < answered.size());
        ++at;
    }
    // True for an empty list too, which must then give no entries. Above 10 elements the entries
    // may be fewer, and only their order is checked.
    const bool allObjects = std::all_of(answered.begin(), answered.end(), [](const json& e) { return e.is_object(); });
    if (allObjects && answered.size() <= 10) FUZZ_CHECK(entries.size() == answered.size());
}

void checkMenu(const platform::Menu& menu, const std::vector<json>& entries) {
    if (entries.empty()) {
        FUZZ_CHECK(menu.size() == 1 && menu[0].title == BrowserController::noBookmarksText && !menu[0].action);
        return;
    }
    FUZZ_CHECK(menu.size() <= entries.size() + 1);
    if (entries.size() > 10) return;
    FUZZ_CHECK(menu.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(menu[i].title == textOf(entries[i], "title").value_or(BrowserController::untitledBookmarkText));
        const auto url = textOf(entries[i], "url");
        FUZZ_CHECK(static_cast<bool>(menu[i].action) == (url && navigation::BrowserPolicy::allows(*url)));
    }
}

// Walks one toggle through its three requests: the list is read, a DELETE or POST is sent, then
// the list is read again. calls must be empty on entry, and each b.answer() is expected to leave
// just the next request at the front.
void checkToggle(fuzz::Browser& b, const std::string& address, const workspace::Result& answer) {
    const bool allowed = navigation::BrowserPolicy::allows(address);
    b.controller->toggleBookmark();
    if (!allowed) return FUZZ_CHECK(b.calls.empty());
    FUZZ_CHECK(b.calls.size() == 1 && b.calls.front().method == "GET");
    b.answer(answer);
    FUZZ_CHECK(b.calls.size() == 1 && b.calls.front().path == workspace::Backend::bookmarksPath);
    const auto& change = b.calls.front();
    const json body = json::parse(change.body.value_or(""), nullptr, false);
    const auto& entries = b.controller->bookmarks();
    // The first entry with the page's address decides. If its id is missing or not text, a POST is
    // expected, even when a later entry for the same address has one.
    auto first =
        std::find_if(entries.begin(), entries.end(), [&](const json& e) { return textOf(e, "url") == address; });
    const auto id = first == entries.end() ? std::nullopt : textOf(*first, "id");
    if (change.method == "DELETE") {
        // Only a listed bookmark of the page goes, by its own id.
        FUZZ_CHECK(id && body == (json{{"id", *id}}));
    } else {
        FUZZ_CHECK(change.method == "POST" && !id);
        FUZZ_CHECK(body.is_object() && body.size() == 2 && body.value("url", json()) == address);
        FUZZ_CHECK(body.contains("title") && body["title"].is_string() && !body["title"].get<std::string>().empty());
    }
    // A change the backend took is reported and the list read again.
    const bool removed = change.method == "DELETE";
    // change refers to the front of calls, which this answer replaces, so its method had to be
    // read before.
    b.answer(json::object());
    FUZZ_CHECK(b.chrome->status() ==
               (removed ? BrowserController::bookmarkRemovedText : BrowserController::bookmarkSavedText));
    FUZZ_CHECK(b.calls.size() == 1 && b.calls.front().method == "GET");
    b.calls.clear();
}

void check(const Case& c) {
    fuzz::Browser b(c.address, "Page title");
    b.controller->showBookmarks();
    FUZZ_CHECK(b.calls.size() == 1);
    const auto& call = b.calls.front();
    FUZZ_CHECK(call.path == workspace::Backend::bookmarksPath && call.method == "GET" && !call.body);
    const auto answer = listAnswer(c);
    b.answer(answer);
    // A copy, because the toggle further down makes the controller read the list again.
    const auto entries = b.controller->bookmarks();
    checkEntries(entries, answer);
    FUZZ_CHECK(b.chrome->menus.size() == 1);
    const platform::Menu menu = b.chrome->menus.back();
    checkMenu(menu, entries);
    // Unlike the toggle this asks for no id: a listed address is enough to mark the page.
    const bool listedPage =
        navigation::BrowserPolicy::allows(c.address) &&
        std::any_of(entries.begin(), entries.end(), [&](const json& e) { return textOf(e, "url") == c.address; });
    FUZZ_CHECK(b.chrome->bookmarked == listedPage);

    checkToggle(b, c.address, answer);

    // Choosing an enabled entry loads an address the browser opens (the first few stand for all).
    for (std::size_t i = 0; i < menu.size() && i < 16; ++i) {
        const auto& item = menu[i];
        if (!item.action) continue;
        const std::size_t before = b.page().loads.size();
        item.action();
        FUZZ_CHECK(b.page().loads.size() == before + 1 && navigation::BrowserPolicy::allows(b.page().loads.back().url));
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    auto entry = [](std::optional<std::string> url, std::optional<std::string> title, std::optional<std::string> id) {
        Entry e;
        e.url = std::move(url);
        e.title = std::move(title);
        e.id = std::move(id);
        return e;
    };
    Case one{addresses[0], false, true, {entry(urls[0], "Example", ids[0])}, ""};
    // The page is the second entry, which has neither title nor id: its menu title is the untitled
    // text and the toggle must POST. The third and fourth have addresses that give no action.
    Case several{addresses[1],
                 false,
                 true,
                 {entry(urls[0], "Example", ids[0]), entry(urls[1], std::nullopt, std::nullopt),
                  entry(urls[2], "Script", ids[1]), entry(urls[3], "With a user", std::nullopt)},
                 ""};
    Case notObjects = several;
    notObjects.entries[2].shape = text;
    Case many = one;
    // Sixteen equal objects, past the 10 up to which the sizes must match exactly.
    many.entries[0].again = 15;
    Case idNotText = one;
    // The entry is for the page itself but its id becomes 7, so the toggle must add the page
    // rather than remove it.
    idNotText.entries[0].idNotText = true;
    Case landing = several;
    landing.address = addresses[2];
    Case failed = one;
    failed.failed = true;
    // bookmarks is an object here, not an array, so no entries may come of it.
    Case raw{addresses[0], false, false, {}, R"({"bookmarks":{"url":"https://example.com/"}})"};
    return {{"one", one},
            {"several", several},
            {"not_objects", notObjects},
            {"many", many},
            {"id_not_text", idNotText},
            {"landing", landing},
            {"failed", failed},
            {"raw", raw}};
}

}  // namespace target

VANTU_FUZZ_TARGET()
