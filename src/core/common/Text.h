#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantu::common::Text {

// `text` with A-Z lowercased and every other byte as it is: schemes and host names compare
// this way whatever the locale, and UTF-8 sequences pass through untouched.
std::string asciiLowercase(std::string_view text);

// `text` on one line for a screen reader to say: runs of white space (line breaks included) are
// one space, none leads or trails, and beyond `longest` characters it ends with an ellipsis.
std::string oneLine(std::string_view text, std::size_t longest);

// Whether `c` is 0-9, a-f or A-F.
bool isHexDigit(char c);

// Each byte of `bytes` as two lowercase hexadecimal digits.
std::string lowercaseHex(std::string_view bytes);

// Whether `text` is well-formed UTF-8: no surrogates, no overlong forms, nothing beyond U+10FFFF.
bool isValidUtf8(std::string_view text);

// `text` with each ill-formed UTF-8 sequence replaced by U+FFFD, so every toolkit can show it.
std::string withInvalidReplaced(std::string_view text);

// `text` without the Unicode white space (line breaks included) at either end. Trimming stops at
// bytes that are no UTF-8. The result is a part of `text`, nothing of it copied.
std::string_view whitespaceTrimmed(std::string_view text);

// `text` with Unicode's default case folding, for comparing without regard to case; bytes that
// are no UTF-8 become U+FFFD.
std::string caseFolded(std::string_view text);

// The first `count` user-perceived characters (extended grapheme clusters) of `text`; invalid
// UTF-8 is replaced.
std::string prefixCharacters(std::string_view text, std::size_t count);

// The length of `text` in UTF-16 code units, as a page's script counts it.
std::size_t utf16Length(std::string_view text);
// The first `count` UTF-16 code units of `text`, one fewer where the cut would split a surrogate
// pair: what the page's script keeps with `slice` and its dropped trailing lead surrogate.
std::string prefixUtf16(std::string_view text, std::size_t count);

}  // namespace vantu::common::Text
