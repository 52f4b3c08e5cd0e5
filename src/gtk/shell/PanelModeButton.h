#pragma once

#include <functional>
#include <string>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"

namespace vantu::gtkui {

// A mode button of the panel bar: a symbol and a name inside a button that always receives the
// click, wherever on it the pointer lands.
class PanelModeButton {
public:
    PanelModeButton(const std::string& name, const char* symbol, std::function<void()> onClick);
    ~PanelModeButton();
    PanelModeButton(const PanelModeButton&) = delete;
    PanelModeButton& operator=(const PanelModeButton&) = delete;

    GtkWidget* widget() const { return button_; }
    const std::string& name() const { return name_; }
    // Tints the symbol and sets the accessibility value "Selected" or none.
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    std::string accessibilityValue() const;
    void setNameOpacity(double opacity);
    double nameOpacity() const;

private:
    std::string name_;
    GtkWidget* button_;
    GtkWidget* symbol_;
    GtkWidget* label_;
    std::function<void()> onClick_;
    SignalConnection clicked_;
    bool selected_ = false;
};

}  // namespace vantu::gtkui
