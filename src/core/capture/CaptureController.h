#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/BrowserPanel.h"
#include "browser/CaptureCommands.h"
#include "capture/AnnotationView.h"
#include "capture/CaptureServices.h"
#include "common/Result.h"
#include "common/Translate.h"

namespace vantu::capture {

enum class PromptAvailability { available, unavailable };

// The capture window: the annotation canvas of one captured page with its tool row, the export
// actions and the two reference saves ("Use in prompt", "Add to canvas").
class CaptureController : public std::enable_shared_from_this<CaptureController> {
public:
    using SaveDone = std::function<void(common::Result<common::Unit>)>;
    using Save =
        std::function<void(std::vector<std::uint8_t> png, browser::CaptureDestination destination, SaveDone done)>;

    static constexpr const char* annotateTitle = N_("Annotate reference");
    static constexpr const char* captureTitle = N_("Capture reference");
    static constexpr const char* undoTitle = N_("Undo");
    static constexpr const char* redoTitle = N_("Redo");
    static constexpr const char* clearTitle = N_("Clear marks");
    static constexpr const char* copyTitle = N_("Copy image");
    static constexpr const char* exportTitle = N_("Save PNG\u2026");
    static constexpr const char* canvasTitle = N_("Add to canvas");
    static constexpr const char* promptTitle = N_("Use in prompt");
    static constexpr const char* doneTitle = N_("Done");
    static constexpr const char* copiedText = N_("Image copied.");
    static constexpr const char* exportName = "Browser reference.png";
    static constexpr const char* exportedText = N_("PNG saved.");
    static constexpr const char* noSaveText = N_("Return to your approved Studio before saving.");
    static constexpr const char* unencodableText = N_("The reference could not be encoded.");
    static constexpr const char* savingText = N_("Saving reference\u2026");
    static constexpr const char* saveFailedSuffix = N_(" Check Files before retrying an uncertain save.");
    // The question before marks that were neither copied nor saved are dropped with the window.
    static constexpr const char* discardMessage = N_("Discard your marks?");
    static constexpr const char* discardInformative = N_("The marks drawn on this screenshot will be lost.");
    static constexpr const char* keepAnswer = N_("Keep Annotating");
    static constexpr const char* discardAnswer = N_("Discard");

    // `source` is the captured address; the kind only names the window.
    static std::shared_ptr<CaptureController> create(CaptureServices services, const platform::Image& image,
                                                     std::string title, std::string source, browser::CaptureKind kind,
                                                     PromptAvailability prompt = PromptAvailability::available);
    ~CaptureController();

    // Set by the browser right after construction; without it nothing can be saved.
    Save onSave;

    AnnotationView& drawing() { return drawing_; }
    platform::CaptureWindow& window() { return *window_; }
    const std::string& titleText() const { return titleText_; }
    bool saving() const { return saving_; }

    // Shows the window attached to `parent`.
    void present(platform::Window* parent);

    // The window's actions.
    void selectTool(int index);
    void copyImage();
    void exportImage();
    void useInPrompt() { saveReference(browser::CaptureDestination::prompt); }
    void saveToCanvas() { saveReference(browser::CaptureDestination::canvas); }
    void saveReference(browser::CaptureDestination destination);
    // "Done" and Escape: closes the window, first asking whether to drop marks that would be
    // lost with it.
    void doneCapture();
    // The window's close button: true closes it now; false keeps it open, asking first.
    bool closeRequested();
    // Closing now would lose marks: some are drawn and this drawing was not copied or saved
    // to a file as it is.
    bool wouldDiscardMarks() const;

private:
    CaptureController(CaptureServices services, const platform::Image& image, std::string title);
    void wire(std::string source, browser::CaptureKind kind, PromptAvailability prompt);
    void updateHistory();
    void setFeedback(const std::string& text) { window_->setFeedback(text); }
    void askBeforeDiscarding();

    CaptureServices services_;
    AnnotationView drawing_;
    std::unique_ptr<platform::CaptureWindow> window_;
    bool saving_ = false;
    // The marks as last copied or saved to a file, if they ever were.
    std::optional<AnnotationView::Marks> delivered_;
    const std::string titleText_;
};

}  // namespace vantu::capture
