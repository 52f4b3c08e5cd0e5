/*
 * Turns page titles and addresses into a file name, a source line and a page-text title. Titles
 * are cut to their limit first and cleaned afterwards; each replacement swaps one character for
 * one, so cleaning never pushes a title past its limit.
 */
#include "capture/CaptureNames.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <boost/url/parse.hpp>

#include "common/Text.h"
#include "common/Translate.h"

namespace vantu::capture::CaptureNames {
namespace {

using common::Text::prefixCharacters;

// Format characters count too: they are invisible but can alter how a name reads, such as U+202E,
// which reverses text direction.
bool isControl(UChar32 c) {
    const auto category = u_charType(c);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

}  // namespace

std::string controlsAsSpaces(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT has moved i past the sequence and leaves c negative for ill-formed bytes, which
        // are then copied through unchanged.
        if (c >= 0 && isControl(c))
            result += ' ';
        else
            result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return result;
}

std::string trimmedWhitespace(std::string_view text) { return std::string(common::Text::whitespaceTrimmed(text)); }

std::string referenceFileName(std::string_view title) {
    std::string cleaned = controlsAsSpaces(prefixCharacters(title, 80));
    for (char& c : cleaned)
        if (c == '/') c = '-';
    return "Browser - " + cleaned + ".png";
}

std::string sourceLine(std::string_view source, std::string_view title) {
    return std::string(source) + " \u00B7 " + prefixCharacters(title, 120);
}

std::string pageTextTitle(std::string_view title, std::string_view address) {
    // The extraction script cuts the title as well, but the page can undo that.
    std::string cleaned = trimmedWhitespace(controlsAsSpaces(prefixUtf16(title, pageTextTitleUnits)));
    if (!cleaned.empty()) return cleaned;
    std::string host;
    if (auto parsed = boost::urls::parse_uri(address); parsed && parsed->has_authority()) host = parsed->host_address();
    return prefixCharacters(host.empty() ? text::tr("Webpage") : host, 160);
}

}  // namespace vantu::capture::CaptureNames
