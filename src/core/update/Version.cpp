/*
 * Reads dotted decimal release numbers and orders them by comparing components as numbers from the
 * left, so 1.10 ranks above 1.9.
 */
#include "update/Version.h"

#include <algorithm>

namespace vantu::update {

Version::Version(std::vector<unsigned long> components, std::string text)
    : components_(std::move(components)), text_(std::move(text)) {}

std::optional<Version> Version::parse(std::string_view text) {
    std::vector<unsigned long> components;
    std::size_t start = 0;
    while (true) {
        // After the last dot find gives npos, which min turns into the text's length. "1."
        // therefore yields "1" and then an empty part, which is refused.
        const auto end = std::min(text.find('.', start), text.size());
        const auto part = text.substr(start, end - start);
        // Nine digits reach at most 999999999, which fits an unsigned long of 32 bits, so the sum
        // below cannot overflow.
        if (part.empty() || part.size() > mostDigits) return std::nullopt;
        unsigned long value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        components.push_back(value);
        if (components.size() > mostComponents) return std::nullopt;
        if (end == text.size()) break;
        start = end + 1;
    }
    return Version(std::move(components), std::string(text));
}

std::strong_ordering Version::operator<=>(const Version& other) const {
    const auto count = std::max(components_.size(), other.components_.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto mine = i < components_.size() ? components_[i] : 0;
        const auto theirs = i < other.components_.size() ? other.components_[i] : 0;
        if (mine != theirs) return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}

}  // namespace vantu::update
