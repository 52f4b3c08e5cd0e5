/*
 * Answers small questions about the characters of an address. Path decoding uses afterScheme to
 * find where to start and startsEscape to tell a real escape from a stray "%".
 */
#include "common/Url.h"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/alnum_chars.hpp>
#include <boost/url/grammar/alpha_chars.hpp>

#include "common/Text.h"

namespace vantu::common::Url {
namespace {

// The character set that leaves no byte as it is.
struct NoCharacters {
    constexpr bool operator()(char) const noexcept { return false; }
};

bool continuesScheme(char c) { return boost::urls::grammar::alnum_chars(c) || c == '+' || c == '-' || c == '.'; }

}  // namespace

std::size_t afterScheme(std::string_view text) {
    if (text.empty() || !boost::urls::grammar::alpha_chars(text.front())) return 0;
    std::size_t i = 1;
    while (i < text.size() && continuesScheme(text[i])) ++i;
    return i < text.size() && text[i] == ':' ? i + 1 : 0;
}

bool startsEscape(std::string_view text, std::size_t at) {
    return at + 2 < text.size() && text[at] == '%' && Text::isHexDigit(text[at + 1]) && Text::isHexDigit(text[at + 2]);
}

// encode escapes each byte its set refuses, and this set refuses all.
std::string percentEncoded(std::string_view bytes) { return boost::urls::encode(bytes, NoCharacters{}); }

}  // namespace vantu::common::Url
