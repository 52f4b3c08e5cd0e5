#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Configuration.h"

namespace vantu::fuzz {

// Takes typed values off the front of a fuzzer's input; an exhausted input gives zeros.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool flag() { return byte() & 1; }
    int pick(int count) { return count > 0 ? byte() % count : 0; }
    double fraction() { return (byte() << 8 | byte()) / 65535.0; }
    // Up to `limit` bytes, the length taken from the input.
    std::string text(std::size_t limit = 256) {
        std::size_t length = (byte() << 8 | byte()) % (limit + 1);
        if (length > size_ - at_) length = size_ - at_;
        std::string out(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return out;
    }
    std::string rest() {
        std::string out(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The production origin the rules compare against, installed once.
inline void installProduction() {
    static const bool installed = [] {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        return !common::installConfiguration(config).has_value();
    }();
    (void)installed;
}

}  // namespace vantu::fuzz
