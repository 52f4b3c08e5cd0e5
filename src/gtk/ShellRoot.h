#pragma once

#include "gtk/Compat.h"
#include "platform/ShellView.h"

namespace vantu::gtkui {

// The window's content: the workspace web view filling it, with the start-up cover on top.
// Reports every layout pass through onLayout.
class ShellRoot : public platform::ShellView {
public:
    explicit ShellRoot(GtkWidget* workspace);
    ~ShellRoot() override;

    GtkWidget* widget() const { return root_; }

    platform::Size rootSize() const override;
    void setCoverMessage(const std::string& text) override;
    std::string coverMessage() const override;
    void removeCover() override;
    bool hasCover() const override { return cover_ != nullptr; }
    void setGroundColor(platform::Color color) override;

    void layoutPassed();

private:
    GtkWidget* root_;
    GtkWidget* overlay_;
    GtkWidget* cover_ = nullptr;
    GtkWidget* message_ = nullptr;
    GtkCssProvider* css_;
};

}  // namespace vantu::gtkui
