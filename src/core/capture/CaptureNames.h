#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantu::capture::CaptureNames {

// "Browser - " + the title's first 80 characters with each control character as a space and
// every "/" as "-" + ".png".
std::string referenceFileName(std::string_view title);
// The capture window's source line: the address, " · " and the title's first 120 characters.
std::string sourceLine(std::string_view source, std::string_view title);
// A page-text title: control characters become spaces, then whitespace is trimmed; an empty
// result falls back to the address's host, else "Webpage", cut to 160 characters.
std::string pageTextTitle(std::string_view title, std::string_view address);

// Helpers of the rules above, on valid UTF-8.
std::string controlsAsSpaces(std::string_view text);
std::string trimmedWhitespace(std::string_view text);
std::size_t utf16Length(std::string_view text);

}  // namespace vantu::capture::CaptureNames
