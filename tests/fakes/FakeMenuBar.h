#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/MenuBar.h"

namespace vantu::fakes {

// Keeps the installed menus and the enabled state and title the core gave each action.
class FakeMenuBar : public platform::MenuBar {
public:
    void install(const std::vector<platform::MenuBarMenu>& m) override {
        menus = m;
        ++installs;
    }
    void showIn(platform::Window& window) override { shownIn = &window; }
    void setEnabled(const std::string& action, bool enabled) override { this->enabled[action] = enabled; }
    void setTitle(const std::string& action, const std::string& title) override { titles[action] = title; }

    std::vector<platform::MenuBarMenu> menus;
    int installs = 0;
    platform::Window* shownIn = nullptr;
    std::map<std::string, bool> enabled;
    std::map<std::string, std::string> titles;
};

}  // namespace vantu::fakes
