#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtk/app/AdwWindowAdapter.h"
#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "platform/CaptureWindow.h"

namespace vantu::gtkui {

// The capture window in GTK: a window of its own, modal over the browser's window, with the
// tool row, the source line, a drawing area for the canvas and the button row.
class CaptureWindowAdapter : public platform::CaptureWindow {
public:
    CaptureWindowAdapter(GtkApplication* application, const platform::CaptureWindowSpec& windowSpec);
    ~CaptureWindowAdapter() override;

    platform::Window& window() override { return window_; }
    void present(platform::Window* parent) override;
    void close() override;
    void setFeedback(const std::string& text) override;
    void setHistoryEnabled(bool undo, bool redo, bool clear) override;
    void setSaveEnabled(bool enabled) override;
    void redrawCanvas() override;
    void focusCanvas() override;
    platform::Color backgroundColor() const override;
    platform::Color accentColor() const override;

    // For the development test actions.
    GtkWindow* gtkWindow() const { return window_.widget(); }
    GtkWidget* canvas() const { return canvas_; }
    GtkWidget* button(const std::string& label) const;
    const std::vector<GtkWidget*>& toolButtons() const { return tools_; }
    std::string feedback() const;
    int selectedTool() const;
    void selectTool(int index);

private:
    // With an icon, the label is its tooltip and accessible name.
    GtkWidget* addButton(GtkWidget* box, const std::string& label, std::function<void()>* action,
                         const char* icon = nullptr);
    static void paint(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data);

    AdwWindowAdapter window_;
    GtkWidget* canvas_ = nullptr;
    GtkWidget* feedback_ = nullptr;
    std::vector<GtkWidget*> tools_;
    std::map<std::string, GtkWidget*> buttons_;
    GtkWidget* undo_ = nullptr;
    GtkWidget* redo_ = nullptr;
    GtkWidget* clear_ = nullptr;
    GtkWidget* canvasButton_ = nullptr;
    GtkWidget* promptButton_ = nullptr;
    GtkWidget* returnButton_ = nullptr;
    std::function<void()>* returnAction_ = nullptr;
    platform::Pixels painted_;
    double dragX_ = 0, dragY_ = 0;
    std::vector<SignalConnection> connections_;
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
