/*
 * Looks texts up with gettext in the application's own domain and puts arguments into their
 * numbered places. A pattern is translated before it is filled, because the catalogue knows the
 * pattern and not the finished sentence.
 */
#include "common/Translate.h"

#include <libintl.h>

namespace vantu::text {

// The empty text is the catalogue's header, never a sentence: it stays empty.
std::string tr(const char* english) { return *english ? dgettext(domain, english) : std::string(); }

std::string trn(const char* singular, const char* plural, unsigned long count) {
    return dngettext(domain, singular, plural, count);
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            std::size_t close = pattern.find('}', i + 1);
            // Allows one or two digits: "{12}" has close - i == 3, and "{}" is left as it is.
            if (close != std::string_view::npos && close > i + 1 && close - i <= 3) {
                std::size_t index = 0;
                bool digits = true;
                for (std::size_t k = i + 1; k < close; ++k) {
                    if (pattern[k] < '0' || pattern[k] > '9')
                        digits = false;
                    else
                        index = index * 10 + std::size_t(pattern[k] - '0');
                }
                if (digits && index < arguments.size()) {
                    out.append(*(arguments.begin() + index));
                    // The loop's own step then passes the brace. Inserted text is not scanned, so
                    // braces inside an argument stay.
                    i = close;
                    continue;
                }
            }
        }
        out.push_back(pattern[i]);
    }
    return out;
}

}  // namespace vantu::text
