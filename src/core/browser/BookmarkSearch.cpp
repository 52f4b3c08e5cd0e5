/*
 * Finds bookmarks by a part of their title or address, whatever the case. The constructor folds
 * each title and address once, so a search folds the query alone and then compares bytes. The
 * entries and the two key lists run in parallel by index and are filled together. Results point
 * into this object's entries, so they must not outlive it.
 */
#include "browser/BookmarkSearch.h"

#include <algorithm>

#include "common/Text.h"

namespace vantu::browser {
namespace {

std::optional<std::string> textOf(const nlohmann::json& entry, const char* key) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string folded(const std::string& text) { return common::Text::caseFolded(text); }

}  // namespace

BookmarkSearch::BookmarkSearch(const std::vector<nlohmann::json>& bookmarks, const std::string& untitled) {
    entries_.reserve(bookmarks.size());
    titleKeys_.reserve(bookmarks.size());
    urlKeys_.reserve(bookmarks.size());
    for (const auto& bookmark : bookmarks) {
        Entry entry{textOf(bookmark, "title").value_or(untitled), textOf(bookmark, "url"), textOf(bookmark, "id")};
        titleKeys_.push_back(folded(entry.title));
        // The empty key keeps the indexes aligned when there is no address; a query that is not
        // empty cannot match it.
        urlKeys_.push_back(entry.url ? folded(*entry.url) : std::string());
        entries_.push_back(std::move(entry));
    }
}

BookmarkSearch::Found BookmarkSearch::find(const std::string& query, std::size_t limit) const {
    const std::string key = folded(query);
    Found found;
    // From the newest back, so the walk stops once the bound is reached and one more matched.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (titleKeys_[i].find(key) == std::string::npos && urlKeys_[i].find(key) == std::string::npos) continue;
        // Tested after the match and before the entry is added: with three matches and a limit of
        // two, the newest two are taken and the third sets the flag.
        if (found.entries.size() == limit) {
            found.more = true;
            break;
        }
        found.entries.push_back(&entries_[i]);
    }
    std::reverse(found.entries.begin(), found.entries.end());
    return found;
}

}  // namespace vantu::browser
