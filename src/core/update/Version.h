#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantu::update {

// A release number of one to four dot-separated decimal components ("0.2", "1.10.3"). Missing
// components count as zero, so "1.2" and "1.2.0" are the same release.
class Version {
public:
    // None for anything else: pre-release suffixes, signs, spaces, empty components.
    static std::optional<Version> parse(std::string_view text);

    const std::string& text() const { return text_; }

    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }

    static constexpr std::size_t mostComponents = 4;
    static constexpr std::size_t mostDigits = 9;

private:
    Version(std::vector<unsigned long> components, std::string text);

    std::vector<unsigned long> components_;
    std::string text_;
};

}  // namespace vantu::update
