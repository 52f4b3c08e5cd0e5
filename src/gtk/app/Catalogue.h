#pragma once

namespace vantu::gtkui {

// Sets the process's locale from the environment and points the text catalogue at the folder that
// belongs to this program: the installed one, or the build tree's when run from there.
void useTextCatalogue();

}  // namespace vantu::gtkui
