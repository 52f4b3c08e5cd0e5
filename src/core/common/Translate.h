#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Every sentence a person reads comes from one catalogue. `tr` and `trn` look a text up in the
// application's catalogue (the English itself when none is installed or the language has none);
// `N_` marks a text in a static table that is looked up with `tr` where it is shown. A function
// rather than the customary macro: libraries' own members named N_ must stay untouched.
constexpr const char* N_(const char* text) { return text; }

namespace vantu::text {

inline constexpr const char* domain = "vantu";

std::string tr(const char* english);
// The form for `count` in the reader's language: English has one and other.
std::string trn(const char* singular, const char* plural, unsigned long count);
// `pattern` with each "{0}", "{1}", … replaced by its argument, so translators may reorder them.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace vantu::text
