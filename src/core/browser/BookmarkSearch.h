#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantu::browser {

// The account's bookmarks as a menu or a search shows them. The backend lists them in the order
// they were saved, so the newest are the last.
class BookmarkSearch {
public:
    struct Entry {
        std::string title;
        // None when the backend gave no text address.
        std::optional<std::string> url;
        // The backend's identifier, to remove the entry; none when it gave no text id.
        std::optional<std::string> id;
    };
    struct Found {
        // Oldest first, as the list has them.
        std::vector<const Entry*> entries;
        // More matched than `limit`: the oldest of them are left out.
        bool more = false;
    };

    // One pass over the list; an entry without a text title is called `untitled`.
    BookmarkSearch(const std::vector<nlohmann::json>& bookmarks, const std::string& untitled);

    // Of the entries whose title or address holds `query` whatever its case, the newest `limit`.
    // An empty query matches every entry.
    Found find(const std::string& query, std::size_t limit) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
    // Each entry's title and address in case-folded form, for matching.
    std::vector<std::string> titleKeys_;
    std::vector<std::string> urlKeys_;
};

}  // namespace vantu::browser
