/*
 * Runs one capture window: it describes and creates the window, connects its buttons and pointer
 * events to the annotation canvas, and delivers the marked image by copy, export or save. Window
 * events reach the canvas through weak callbacks, and the canvas calls back to redraw, take focus
 * and refresh the history buttons. The marks last copied or exported are remembered, and closing
 * asks first when the current marks differ from them.
 */
#include "capture/CaptureController.h"

#include "capture/CaptureLimits.h"
#include "capture/CaptureNames.h"
#include "common/Translate.h"

namespace vantu::capture {

// Wiring waits until the shared_ptr exists. Done in the constructor, weak_from_this would give an
// empty pointer and the callbacks would do nothing.
std::shared_ptr<CaptureController> CaptureController::create(CaptureServices services, const platform::Image& image,
                                                             std::string title, std::string source,
                                                             browser::CaptureKind kind, PromptAvailability prompt) {
    std::shared_ptr<CaptureController> controller(new CaptureController(services, image, std::move(title)));
    controller->wire(std::move(source), kind, prompt);
    return controller;
}

CaptureController::CaptureController(CaptureServices services, const platform::Image& image, std::string title)
    : services_(services), drawing_(image), titleText_(std::move(title)) {}

CaptureController::~CaptureController() {
    // The window may outlive this controller inside the toolkit until it is closed.
    if (window_) window_->close();
}

void CaptureController::wire(std::string source, browser::CaptureKind kind, PromptAvailability prompt) {
    platform::CaptureWindowSpec windowSpec;
    windowSpec.title = text::tr(kind == browser::CaptureKind::annotate ? annotateTitle : captureTitle);
    windowSpec.contentSize = {900, 660};
    windowSpec.minimumSize = {700, 460};
    for (auto tool : allAnnotationTools) windowSpec.tools.push_back(text::tr(label(tool)));
    windowSpec.selectedTool = rawValue(drawing_.tool());
    windowSpec.sourceLine = CaptureNames::sourceLine(source, titleText_);
    windowSpec.sourceTooltip = source;
    windowSpec.undoTitle = text::tr(undoTitle);
    windowSpec.redoTitle = text::tr(redoTitle);
    windowSpec.clearTitle = text::tr(clearTitle);
    windowSpec.copyTitle = text::tr(copyTitle);
    windowSpec.exportTitle = text::tr(exportTitle);
    windowSpec.canvasTitle = text::tr(canvasTitle);
    windowSpec.promptTitle = text::tr(promptTitle);
    windowSpec.doneTitle = text::tr(doneTitle);
    windowSpec.canvasLabel = text::tr(AnnotationView::accessibilityLabel);
    windowSpec.promptAvailable = prompt == PromptAvailability::available;
    window_ = services_.windows.createCaptureWindow(windowSpec);

    std::weak_ptr<CaptureController> weak = weak_from_this();
    // Turns a member function into a window callback. The locked pointer keeps the controller
    // alive until the action returns, even if the action causes its owner to let go; after
    // destruction the callback does nothing.
    auto bind = [weak](void (CaptureController::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock()) (self.get()->*action)();
        };
    };
    // The same for actions of the canvas, which is a member of the controller and so lives exactly
    // as long.
    auto canvas = [weak](void (AnnotationView::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock()) (self->drawing_.*action)();
        };
    };
    auto& w = *window_;
    w.onSelectTool = [weak](int index) {
        if (auto self = weak.lock()) self->selectTool(index);
    };
    w.onUndo = canvas(&AnnotationView::undoMark);
    w.onRedo = canvas(&AnnotationView::redoMark);
    w.onClear = canvas(&AnnotationView::clearMarks);
    w.onCopy = bind(&CaptureController::copyImage);
    w.onExport = bind(&CaptureController::exportImage);
    w.onSaveToCanvas = bind(&CaptureController::saveToCanvas);
    w.onUseInPrompt = bind(&CaptureController::useInPrompt);
    w.onDone = bind(&CaptureController::doneCapture);
    w.onCanvasResize = [weak](platform::Size size) {
        if (auto self = weak.lock()) self->drawing_.setFrame(size);
    };
    w.onPress = [weak](platform::Point p) {
        if (auto self = weak.lock()) self->drawing_.mouseDown(p);
    };
    w.onDrag = [weak](platform::Point p) {
        if (auto self = weak.lock()) self->drawing_.mouseDragged(p);
    };
    w.onRelease = canvas(&AnnotationView::mouseUp);
    w.onKey = [weak](platform::CanvasKey key) {
        auto self = weak.lock();
        return self && self->drawing_.keyDown(key);
    };
    w.onPaint = [weak](platform::Size size, double scale) {
        auto self = weak.lock();
        if (!self) return platform::Pixels{};
        // The size being painted is set first, so the image is fitted to this very frame and later
        // pointer positions are read against the same layout.
        self->drawing_.setFrame(size);
        return self->drawing_.draw(scale);
    };

    w.window().onCloseRequest = [weak] {
        auto self = weak.lock();
        // With the controller gone there are no marks left to protect, so the close is allowed.
        return !self || self->closeRequested();
    };

    drawing_.setHost(&services_.sheets, &w.window());
    drawing_.setScreenColors(w.backgroundColor(), w.accentColor());
    // These callbacks are stored inside the controller's own canvas; a strong pointer here would
    // make the controller own itself and never be destroyed.
    drawing_.onRedraw = [weak] {
        if (auto self = weak.lock()) self->window_->redrawCanvas();
    };
    drawing_.onFocus = [weak] {
        if (auto self = weak.lock()) self->window_->focusCanvas();
    };
    drawing_.changed = [weak] {
        if (auto self = weak.lock()) self->updateHistory();
    };
    // Sets the buttons for the empty history, before the first change is reported.
    updateHistory();
}

void CaptureController::updateHistory() {
    window_->setHistoryEnabled(drawing_.canUndo(), drawing_.canRedo(), !drawing_.marks.empty());
}

void CaptureController::present(platform::Window* parent) { window_->present(parent); }

void CaptureController::selectTool(int index) {
    // The range is tested before the lookup, so 0, 10 or a number without a tool falls back to
    // select.
    const auto tool = index >= 1 && index <= 9 ? annotationTool(index) : std::nullopt;
    drawing_.setTool(tool.value_or(AnnotationTool::select));
}

void CaptureController::copyImage() {
    auto png = drawing_.png();
    if (!png) return;
    const auto pixels = drawing_.pixelSize(), points = drawing_.imageSize();
    // The scale is pixels per point: 1800 pixels across 900 points gives 2. A width of zero points
    // gives 1 and avoids dividing by zero.
    services_.desktop.copyImage({static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                                 points.width > 0 ? pixels.width / points.width : 1, std::move(*png)});
    // Copying counts as delivery, so closing right afterwards does not ask. A further mark makes
    // the two differ again, and undoing it makes them equal.
    delivered_ = drawing_.marks;
    setFeedback(text::tr(copiedText));
}

void CaptureController::exportImage() {
    // The bytes are those of the moment the button was pressed.
    auto png = drawing_.png();
    if (!png) return;
    platform::Desktop::SaveOptions options;
    options.proposedName = exportName;
    options.contentTypes = {"image/png"};
    // An exported image belongs with the user's pictures.
    options.folder = services_.desktop.saveFolder(platform::Desktop::UserFolder::pictures);
    std::weak_ptr<CaptureController> weak = weak_from_this();
    services_.desktop.chooseSaveLocation(
        &window_->window(), options,
        [weak, bytes = std::move(*png), marks = drawing_.marks](std::optional<std::string> destination) {
            auto self = weak.lock();
            if (!self || !destination) return;
            auto failure = self->services_.desktop.writeFileAtomically(*destination, bytes);
            // A failed write leaves the earlier record alone, so unsaved marks stay protected.
            if (!failure) self->delivered_ = marks;
            self->setFeedback(failure ? failure->description : text::tr(exportedText));
        });
}

void CaptureController::saveReference(browser::CaptureDestination destination) {
    if (saving_) return;
    if (!onSave) return setFeedback(text::tr(noSaveText));
    auto png = drawing_.png();
    if (!png) return setFeedback(text::tr(unencodableText));
    if (!CaptureLimits::fits(png->size())) return setFeedback(text::tr(CaptureLimits::tooLargeText));
    // Set before the call because the completion can run before onSave returns, as with an early
    // refusal. Set afterwards, the flag would stay on and block later saves.
    saving_ = true;
    window_->setSaveEnabled(false);
    setFeedback(text::tr(savingText));
    std::weak_ptr<CaptureController> weak = weak_from_this();
    onSave(std::move(*png), destination, [weak](common::Result<common::Unit> result) {
        auto self = weak.lock();
        if (!self) return;
        self->saving_ = false;
        // Success closes the window, so the save buttons are left disabled; a failure enables them
        // again for another try with the marks intact.
        if (result) return self->window_->close();
        self->setFeedback(result.error().description + text::tr(saveFailedSuffix));
        self->window_->setSaveEnabled(true);
    });
}

// An empty canvas never asks, even if marks were delivered before. Otherwise the full lists are
// compared, so moving a delivered mark is enough to ask again.
bool CaptureController::wouldDiscardMarks() const { return !drawing_.marks.empty() && drawing_.marks != delivered_; }

void CaptureController::doneCapture() {
    if (wouldDiscardMarks()) return askBeforeDiscarding();
    window_->close();
}

bool CaptureController::closeRequested() {
    if (!wouldDiscardMarks()) return true;
    askBeforeDiscarding();
    // Refuses this close while the question is open; the sheet's completion closes the window
    // later if the user chooses to discard.
    return false;
}

void CaptureController::askBeforeDiscarding() {
    auto& window = window_->window();
    // Asked already (or the note dialog is up): that sheet answers first.
    if (services_.sheets.hasSheet(window)) return;
    platform::Alert alert;
    alert.message = text::tr(discardMessage);
    alert.informativeText = text::tr(discardInformative);
    // The order fixes the answer numbers: 0 keeps the marks and 1 discards them, which the button
    // settings below and the test in the completion rely on.
    alert.buttons = {text::tr(keepAnswer), text::tr(discardAnswer)};
    // Return and Escape keep the marks; only a deliberate choice drops them.
    alert.defaultButton = 0;
    alert.cancelButton = 0;
    alert.destructiveButton = 1;
    std::weak_ptr<CaptureController> weak = weak_from_this();
    services_.sheets.present(window, std::move(alert), [weak](platform::AlertResponse response) {
        auto self = weak.lock();
        if (!self || response.button != 1) return;
        self->window_->close();
    });
}

}  // namespace vantu::capture
