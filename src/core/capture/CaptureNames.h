#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/Text.h"

namespace vantu::capture::CaptureNames {

// "Browser - " + the title's first 80 characters with each control character as a space and
// every "/" as "-" + ".png".
std::string referenceFileName(std::string_view title);
// The capture window's source line: the address, " · " and the title's first 120 characters.
std::string sourceLine(std::string_view source, std::string_view title);
// A page-text title: its first `pageTextTitleUnits` UTF-16 code units, then control characters
// become spaces and whitespace is trimmed; an empty result falls back to the address's host, else
// "Webpage", cut to 160 characters.
inline constexpr std::size_t pageTextTitleUnits = 160;
std::string pageTextTitle(std::string_view title, std::string_view address);

// Helpers of the rules above, on valid UTF-8.
std::string controlsAsSpaces(std::string_view text);
std::string trimmedWhitespace(std::string_view text);
using common::Text::prefixUtf16;
using common::Text::utf16Length;

}  // namespace vantu::capture::CaptureNames
