/*
 * Declares the page-text window's adapter: the platform interface drives it, while the accessors
 * expose its widgets and shown text for inspection.
 */
#pragma once

#include <string>

#include "gtk/app/AdwWindowAdapter.h"
#include "gtk/app/Compat.h"
#include "platform/PageTextWindow.h"

namespace vantu::gtkui {

// The page-text window in GTK.
class PageTextWindowAdapter : public platform::PageTextWindow {
public:
    PageTextWindowAdapter(GtkApplication* application, const platform::PageTextWindowSpec& windowSpec);
    ~PageTextWindowAdapter() override;

    void present(platform::Window* parent) override;
    void close() override;
    void setFeedback(const std::string& text) override;
    void setSaveButton(const std::string& title, bool enabled) override;

    GtkWindow* gtkWindow() const { return window_.widget(); }
    GtkWidget* saveButton() const { return save_; }
    GtkWidget* doneButton() const { return done_; }
    std::string feedback() const;
    std::string shownText() const;

private:
    // Holds the window whose widget tree contains the widgets below; those pointers are borrowed
    // and hold no references.
    AdwWindowAdapter window_;
    GtkWidget* feedback_ = nullptr;
    GtkWidget* save_ = nullptr;
    GtkWidget* done_ = nullptr;
    GtkWidget* text_ = nullptr;
    GtkWidget* address_ = nullptr;
    // Declared last and so destroyed first: the shortcuts hold it weakly and stop calling into
    // this object before its other members go.
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
