#pragma once

// What the development-only test actions share: actions on the application that take a string,
// and answers written as JSON files into the directory the end-to-end tests watch.

#include <functional>
#include <string>

#include "gtk/app/Compat.h"

namespace vantu::gtkui {

// Adds the action `name` with a string parameter; `handler` gets the string while `alive` holds.
void addTestAction(GtkApplication* application, const char* name, WeakAlive alive,
                   std::function<void(const std::string& argument)> handler);

// Writes `json` atomically as <id>.json in `directory`. The id keeps only ASCII letters, digits,
// '-' and '_'; one with nothing left gets no answer.
void writeTestAnswer(const std::string& directory, const std::string& id, const std::string& json);

// The file chooser dialog on screen, if any: the toolkit's own, with or without a portal.
GtkWidget* visibleFileChooser();

}  // namespace vantu::gtkui
