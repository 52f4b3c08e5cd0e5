#include "common/Text.h"

namespace vantu::common::Text {

std::string asciiLowercase(std::string_view text) {
    std::string result(text);
    for (auto& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

}  // namespace vantu::common::Text
