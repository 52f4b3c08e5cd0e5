#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Pixels.h"
#include "platform/Window.h"

namespace vantu::platform {

// The two keys that delete a selected mark: Delete (backward) and Forward Delete.
enum class CanvasKey { deleteBackward, deleteForward, other };

struct CaptureWindowSpec {
    std::string title;
    Size contentSize;
    Size minimumSize;
    // The tool picker's segments, in order, and the one selected at first.
    std::vector<std::string> tools;
    int selectedTool = 0;
    std::string sourceLine;
    std::string sourceTooltip;
    // The buttons' titles and the canvas's accessibility label.
    std::string undoTitle, redoTitle, clearTitle;
    std::string copyTitle, exportTitle, canvasTitle, promptTitle, doneTitle;
    std::string canvasLabel;
    // The prompt button is shown and answers Return; otherwise it is hidden and the canvas
    // button answers Return.
    bool promptAvailable = true;
};

// The capture window: the tool row, the source line, the annotation canvas and the button
// row. The canvas reports pointer positions in its own points from its top left, and paints
// what onPaint answers.
class CaptureWindow {
public:
    virtual ~CaptureWindow() = default;

    // The window itself, for the sheets and dialogs shown on it.
    virtual Window& window() = 0;
    // Shows the window attached to `parent` (modal over it); none: a window of its own.
    virtual void present(Window* parent) = 0;
    // Ends the sheet and closes the window.
    virtual void close() = 0;
    virtual void setFeedback(const std::string& text) = 0;
    virtual void setHistoryEnabled(bool undo, bool redo, bool clear) = 0;
    // "Use in prompt" and "Add to canvas".
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual void redrawCanvas() = 0;
    virtual void focusCanvas() = 0;
    // The window's background colour (behind the image) and the accent of the selection outline.
    virtual Color backgroundColor() const = 0;
    virtual Color accentColor() const = 0;

    // The user's actions.
    std::function<void(int index)> onSelectTool;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    std::function<void()> onClear;
    std::function<void()> onCopy;
    std::function<void()> onExport;
    std::function<void()> onSaveToCanvas;
    std::function<void()> onUseInPrompt;
    std::function<void()> onDone;

    // The canvas.
    std::function<void(Size size)> onCanvasResize;
    std::function<void(Point point)> onPress;
    std::function<void(Point point)> onDrag;
    std::function<void()> onRelease;
    // True when the key was used; false passes it on.
    std::function<bool(CanvasKey key)> onKey;
    // The canvas's whole area at `scale` device pixels a point.
    std::function<Pixels(Size size, double scale)> onPaint;
};

}  // namespace vantu::platform
