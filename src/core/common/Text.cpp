#include "common/Text.h"

namespace vantu::common::Text {

std::string asciiLowercase(std::string_view text) {
    std::string result(text);
    for (auto& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string oneLine(std::string_view text, std::size_t longest) {
    std::string line;
    bool pendingSpace = false;
    std::size_t characters = 0;
    for (const char c : text) {
        if (isSpace(c)) {
            pendingSpace = !line.empty();
            continue;
        }
        if (!continuesCharacter(c)) {
            if (pendingSpace) {
                if (characters + 1 >= longest) return line + "\u2026";
                line += ' ';
                ++characters;
            }
            if (characters >= longest) return line + "\u2026";
            ++characters;
        }
        pendingSpace = false;
        line += c;
    }
    return line;
}

}  // namespace vantu::common::Text
