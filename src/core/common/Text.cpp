/*
 * Cleans, measures and cuts UTF-8 text. The simpler functions walk the bytes themselves, while
 * codePointAt gives the validity check and the replacement of bad sequences one shared rule for
 * what is ill-formed. Case folding, UTF-16 counting and both prefix functions go through ICU's
 * UTF-16 string instead. whitespaceTrimmed returns a view, so its result must not outlive the text
 * it was given.
 */
#include "common/Text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <boost/url/grammar/hexdig_chars.hpp>

namespace vantu::common::Text {

std::string asciiLowercase(std::string_view text) {
    std::string result(text);
    for (auto& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const std::uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// The code point at `start` and where the next one begins; negative for an ill-formed sequence.
// A sequence is at most four bytes, so texts beyond ICU's 32-bit offsets are read in windows.
UChar32 codePointAt(std::string_view text, std::size_t start, std::size_t& next) {
    int32_t offset = 0;
    const auto window = static_cast<int32_t>(std::min<std::size_t>(text.size() - start, 4));
    UChar32 c = 0;
    // U8_NEXT moves the offset by at least one byte even when it fails, so loops that continue
    // from `next` come to an end.
    U8_NEXT(bytesOf(text) + start, offset, window, c);
    next = start + static_cast<std::size_t>(offset);
    return c;
}

}  // namespace

std::string oneLine(std::string_view text, std::size_t longest) {
    std::string line;
    bool pendingSpace = false;
    std::size_t characters = 0;
    for (const char c : text) {
        if (isSpace(c)) {
            // The space is only remembered here and written once another character follows, which
            // is why trailing white space leaves nothing.
            pendingSpace = !line.empty();
            continue;
        }
        // Trail bytes are appended without being counted, so `characters` counts code points and a
        // cut never falls inside a well-formed sequence.
        if (!U8_IS_TRAIL(static_cast<std::uint8_t>(c))) {
            if (pendingSpace) {
                // The space must leave room for the character after it: with `longest` 3, "ab cd"
                // has 2 + 1 >= 3 and becomes "ab…". The ellipsis itself is not counted.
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

bool isHexDigit(char c) { return boost::urls::grammar::hexdig_chars(c); }

std::string lowercaseHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside the table.
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

bool isValidUtf8(std::string_view text) {
    // `i` goes in by value as the start and by reference as the next position, so the call itself
    // advances the loop.
    for (std::size_t i = 0; i < text.size();)
        if (codePointAt(text, i, i) < 0) return false;
    return true;
}

std::string withInvalidReplaced(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        // `i` is already past the rejected bytes here, so they get one U+FFFD together.
        if (codePointAt(text, start, i) < 0)
            result += "\xEF\xBF\xBD";
        else
            result.append(text.substr(start, i - start));
    }
    return result;
}

std::string_view whitespaceTrimmed(std::string_view text) {
    // Beyond ICU's 32-bit offsets nothing is trimmed.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;
    const std::uint8_t* bytes = bytesOf(text);
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    // Stopping at `begin` makes a text of white space only come out empty.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Folding can change the length ("ß" becomes "ss"), so positions in the result do not match those
// in `text`.
std::string caseFolded(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 2)) text = text.substr(0, INT32_MAX / 2);
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string result;
    if (U_FAILURE(status) || !characters) {
        // Without grapheme data, code points are the nearest count.
        int32_t end = unicode.moveIndex32(0, static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX)));
        // moveIndex32 stops at the end of the text, so a larger count keeps all of it.
        unicode.tempSubString(0, end).toUTF8String(result);
        return result;
    }
    // The iterator refers to this string rather than owning it, so `unicode` must stay alive and
    // unchanged while boundaries are read.
    characters->setText(unicode);
    int32_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each call moves to the end of one cluster, so "e" with a combining accent counts once.
        // DONE means the text has fewer than `count` clusters.
        int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) {
            end = unicode.length();
            break;
        }
        end = next;
    }
    unicode.tempSubString(0, end).toUTF8String(result);
    return result;
}

std::size_t utf16Length(std::string_view text) {
    return static_cast<std::size_t>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).length());
}

std::string prefixUtf16(std::string_view text, std::size_t count) {
    // Short enough already: returned as it is, so nothing of it is rewritten.
    if (text.size() <= count) return std::string(text);
    // No code point takes more than four bytes, so this much holds the prefix and what follows it.
    const std::size_t enough = std::min(text.size(), 4 * count + 4);
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(enough)));
    // This holds only when all of `text` was converted: a shortened piece has 4 * count + 4 bytes,
    // which make at least count + 1 units.
    if (static_cast<std::size_t>(unicode.length()) <= count) return std::string(text);
    std::string result;
    // For "a😀" and a count of 2, index 2 is the trail surrogate; getChar32Start steps back to 1
    // and the result is "a".
    unicode.tempSubString(0, unicode.getChar32Start(static_cast<int32_t>(count))).toUTF8String(result);
    return result;
}

}  // namespace vantu::common::Text
