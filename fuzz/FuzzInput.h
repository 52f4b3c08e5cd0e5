#pragma once

// Every target describes its input once, as a case and a layout: `layout(io, case)` either reads
// the case off the fuzzer's bytes (Reader) or writes a case as bytes (Writer). The seeds are
// written through the same layout, so they fit it whatever it becomes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Configuration.h"

namespace vantu::fuzz {

[[noreturn]] inline void failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    __builtin_trap();
}

// A property of what the code read; a failure stops the run as a crash, with its input kept.
#define FUZZ_CHECK(condition) ((condition) ? void(0) : ::vantu::fuzz::failed(#condition, __FILE_NAME__, __LINE__))

// Takes a case's values off the front of a fuzzer's input; an exhausted input gives zeros.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return at_ >= size_; }

    void flag(bool& value) { value = next() & 1; }
    // 0 to count - 1, from one byte, or two where the count needs them.
    void number(int& value, int count) {
        unsigned raw = next();
        if (count > 256) raw = raw << 8 | next();
        value = count > 0 ? static_cast<int>(raw % static_cast<unsigned>(count)) : 0;
    }
    // Any 64-bit number, from eight bytes.
    void integer(std::int64_t& value) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | next();
        value = static_cast<std::int64_t>(bits);
    }
    template <class T>
    void among(T& value, const std::vector<T>& table) {
        int index = 0;
        number(index, static_cast<int>(table.size()));
        if (!table.empty()) value = table[static_cast<std::size_t>(index)];
    }
    void fraction(double& value) {
        const unsigned high = next();
        value = (high << 8 | next()) / 65535.0;
    }
    // Up to `limit` bytes, the length taken from the input.
    void text(std::string& value, std::size_t limit) {
        const unsigned high = next();
        std::size_t length = (high << 8 | next()) % (limit + 1);
        if (length > size_ - at_) length = size_ - at_;
        value.assign(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
    }
    // Everything left; only the last value of a layout.
    void rest(std::string& value) {
        value.assign(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
    }
    // One of `plausible`, or any text of up to `limit` bytes.
    void oneOf(std::string& value, const std::vector<std::string>& plausible, std::size_t limit) {
        bool known = false;
        flag(known);
        if (known && !plausible.empty()) {
            int index = 0;
            number(index, static_cast<int>(plausible.size()));
            value = plausible[static_cast<std::size_t>(index)];
        } else {
            text(value, limit);
        }
    }
    template <class T, class Each>
    void optional(std::optional<T>& value, Each each) {
        bool present = false;
        flag(present);
        if (!present) return value.reset();
        value.emplace();
        each(*this, *value);
    }
    // Items until the input ends or `limit` are read; only the last value of a layout.
    template <class T, class Each>
    void repeated(std::vector<T>& items, std::size_t limit, Each each) {
        items.clear();
        while (!exhausted() && items.size() < limit) each(*this, items.emplace_back());
    }
    // A count of items first, then the items.
    template <class T, class Each>
    void counted(std::vector<T>& items, int limit, Each each) {
        int count = 0;
        number(count, limit + 1);
        items.assign(static_cast<std::size_t>(count), T{});
        for (auto& item : items) each(*this, item);
    }

private:
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Writes a case as the bytes a Reader takes it back from. A value the layout cannot carry
// (a text past its limit, a number out of range) ends the program: that seed needs fixing.
class Writer {
public:
    explicit Writer(std::string seed) : seed_(std::move(seed)) {}

    const std::string& bytes() const { return bytes_; }

    void flag(bool& value) { bytes_ += static_cast<char>(value ? 1 : 0); }
    void number(int& value, int count) {
        if (value < 0 || value >= count || count > 65536) refuse("a number out of its range");
        if (count > 256) bytes_ += static_cast<char>(value >> 8);
        bytes_ += static_cast<char>(value & 0xFF);
    }
    void integer(std::int64_t& value) {
        const auto bits = static_cast<std::uint64_t>(value);
        for (int shift = 56; shift >= 0; shift -= 8) bytes_ += static_cast<char>(bits >> shift & 0xFF);
    }
    template <class T>
    void among(T& value, const std::vector<T>& table) {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i] == value) {
                int index = static_cast<int>(i);
                return number(index, static_cast<int>(table.size()));
            }
        refuse("a value its table does not hold");
    }
    void fraction(double& value) {
        if (!(value >= 0 && value <= 1)) refuse("a fraction outside 0 to 1");
        const auto raw = static_cast<unsigned>(value * 65535 + 0.5);
        bytes_ += static_cast<char>(raw >> 8);
        bytes_ += static_cast<char>(raw & 0xFF);
    }
    void text(std::string& value, std::size_t limit) {
        if (value.size() > limit || value.size() > 0xFFFF) refuse("a text longer than its limit");
        bytes_ += static_cast<char>(value.size() >> 8);
        bytes_ += static_cast<char>(value.size() & 0xFF);
        bytes_ += value;
    }
    void rest(std::string& value) { bytes_ += value; }
    void oneOf(std::string& value, const std::vector<std::string>& plausible, std::size_t limit) {
        for (std::size_t i = 0; i < plausible.size(); ++i)
            if (plausible[i] == value) {
                bool known = true;
                int index = static_cast<int>(i);
                flag(known);
                return number(index, static_cast<int>(plausible.size()));
            }
        bool known = false;
        flag(known);
        text(value, limit);
    }
    template <class T, class Each>
    void optional(std::optional<T>& value, Each each) {
        bool present = value.has_value();
        flag(present);
        if (present) each(*this, *value);
    }
    template <class T, class Each>
    void repeated(std::vector<T>& items, std::size_t limit, Each each) {
        if (items.size() > limit) refuse("more items than the layout reads");
        for (auto& item : items) each(*this, item);
    }
    template <class T, class Each>
    void counted(std::vector<T>& items, int limit, Each each) {
        int count = static_cast<int>(items.size());
        number(count, limit + 1);
        for (auto& item : items) each(*this, item);
    }

private:
    [[noreturn]] void refuse(const char* what) {
        std::fprintf(stderr, "seed \"%s\": %s\n", seed_.c_str(), what);
        std::exit(2);
    }

    std::string seed_;
    std::string bytes_;
};

template <class Case>
struct Seed {
    std::string name;
    Case value;
};

// Started as "fuzz_TARGET -write_seeds=DIRECTORY", a target writes its seeds there, one file
// each, and ends. Each seed is read back and written again: bytes that do not survive the round
// trip do not fit the layout, and end the program with an error.
template <class Case, class Layout>
void writeSeedsIfAsked(int argc, char** argv, std::vector<Seed<Case>> seeds, Layout layout) {
    constexpr std::string_view option = "-write_seeds=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, option.size()) != option) continue;
        const std::filesystem::path directory(argument.substr(option.size()));
        std::filesystem::create_directories(directory);
        for (auto& seed : seeds) {
            Writer out(seed.name);
            layout(out, seed.value);
            const std::string& bytes = out.bytes();
            Reader in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            Case back;
            layout(in, back);
            Writer again(seed.name);
            layout(again, back);
            if (again.bytes() != bytes) {
                std::fprintf(stderr, "seed \"%s\" does not survive the layout's round trip\n", seed.name.c_str());
                std::exit(2);
            }
            std::ofstream(directory / seed.name, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::printf("%zu seeds written to %s\n", seeds.size(), directory.c_str());
        std::exit(0);
    }
}

inline const std::string productionHost = "workspace.vantu.example";

// The production origin the rules compare against, installed once.
inline void installProduction() {
    static const bool installed = [] {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://" + productionHost + "/";
        return !common::installConfiguration(config).has_value();
    }();
    (void)installed;
}

}  // namespace vantu::fuzz

// The entry points of a target that defines `Case`, `layout(io, case)`, `check(const Case&)` and
// `seeds()` in its own namespace `target`.
#define VANTU_FUZZ_TARGET()                                                                                   \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                                            \
        ::vantu::fuzz::writeSeedsIfAsked<target::Case>(                                                       \
            *argc, *argv, target::seeds(), [](auto& io, target::Case& value) { target::layout(io, value); }); \
        return 0;                                                                                             \
    }                                                                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                       \
        ::vantu::fuzz::Reader in(data, size);                                                                 \
        target::Case value;                                                                                   \
        target::layout(in, value);                                                                            \
        target::check(value);                                                                                 \
        return 0;                                                                                             \
    }
