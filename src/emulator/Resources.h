// The pages, scripts and styles the emulator serves, compiled into the program from pages/.
#pragma once

#include <string>
#include <string_view>

namespace vantu::emulator {

// The text of one file under pages/ ("studio.html"). The set is fixed when the program is built,
// so an unknown name is a programming error and ends the program.
const std::string& pageText(std::string_view name);

}  // namespace vantu::emulator
