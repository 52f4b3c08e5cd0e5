#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/BrowserController.h"
#include "browser/CaptureCommands.h"
#include "capture/CaptureController.h"
#include "capture/CaptureLink.h"
#include "capture/CaptureServices.h"
#include "capture/PageTextCaptureController.h"
#include "common/Result.h"
#include "common/Translate.h"
#include "workspace/Backend.h"

namespace vantu::capture {

// The browser's captures: a snapshot of the selected page's visible area, saved straight to
// the prompt or opened in the capture window, uploaded as a reference; and the page's text,
// checked and offered in the page-text window. Pages that change meanwhile give nothing stale.
class BrowserCapture : public browser::CaptureCommands,
                       public CaptureLink,
                       public workspace::SessionListener,
                       public std::enable_shared_from_this<BrowserCapture> {
public:
    static constexpr common::ErrorKind errorKind = common::ErrorKind::capture;
    static constexpr const char* noWebsiteText = N_("Open a website before capturing a reference.");
    // A screenshot's save found no session: nothing was sent, so no save is uncertain.
    static constexpr const char* signInToSaveText = N_("Sign in to save screenshots as references.");
    // Whether a save failed for want of a signed-in workspace.
    static bool needsSignIn(const common::Error& error);
    static constexpr const char* capturingText = N_("Capturing visible page\u2026");
    static constexpr const char* changedText = N_("The page changed. Capture the current page again.");
    static constexpr const char* snapshotFailedText = N_("Capture failed. Reload the page and try again.");
    static constexpr const char* directSaveSuffix = N_(" Check Files before capturing again if the save is uncertain.");
    static constexpr const char* unconfirmedText =
        N_("Reference could not be confirmed. Check Files before trying again.");
    static constexpr const char* savedToPromptText =
        N_("Reference saved. Review it in the prompt with your direction before sending.");
    static constexpr const char* savedToCanvasText =
        N_("Reference saved to Files. Check the canvas for the inserted reference.");
    static constexpr const char* untitledReference = N_("Browser reference");
    static constexpr const char* noPageText = N_("Open a website before saving its text.");
    static constexpr const char* unusableTextText =
        N_("Select up to 40,000 characters of page text, then save again. Images, PDFs and embedded frames are not "
           "extracted.");
    static constexpr const char* pageTextSavedText =
        N_("Page text saved to Files. Attach the ready document to Agent to read/cite it.");
    static constexpr const char* unencodableTextText = N_("The page text could not be encoded.");
    static constexpr std::size_t pageTextLimit = 40000;

    // The uploads go to `backend`, whose sessions it hears of; none saves nothing, for want of a
    // signed-in workspace.
    static std::shared_ptr<BrowserCapture> create(CaptureServices services,
                                                  std::weak_ptr<browser::BrowserController> browser,
                                                  std::shared_ptr<workspace::Backend> backend);

    void capturePage(browser::CaptureKind kind) override;
    void savePageText() override;
    void setPromptCaptureReady(bool ready) override { promptCaptureReady_ = ready; }
    void setReceiver(std::weak_ptr<ReferenceReceiver> receiver) override { receiver_ = std::move(receiver); }
    // A sign-in installed a session: the screenshot's word that saving needs one no longer holds.
    void sessionStarted() override;
    // Whether a screenshot is being taken or saved straight to the prompt; none starts meanwhile.
    bool busy() const { return busy_; }
    bool promptCaptureReady() const { return promptCaptureReady_; }
    // Uploads the PNG as a reference and tells the page; fails unless the backend confirms it.
    void saveCapture(std::vector<std::uint8_t> png, const std::string& title, browser::CaptureDestination destination,
                     std::function<void(common::Result<common::Unit>)> done);

    // The latest windows; each is replaced by the next capture of its kind.
    std::shared_ptr<CaptureController> capture;
    std::shared_ptr<PageTextCaptureController> textCapture;

private:
    BrowserCapture(CaptureServices services, std::weak_ptr<browser::BrowserController> browser,
                   std::shared_ptr<workspace::Backend> backend);
    void snapshotTaken(const std::shared_ptr<browser::BrowserController>& browser, platform::WebView* page,
                       const std::string& address, browser::CaptureKind kind, const std::string& title,
                       std::optional<platform::Image> image, std::optional<common::Error> error);
    void directSave(std::shared_ptr<browser::BrowserController> browser, platform::Image image,
                    const std::string& title);
    void openWindow(browser::BrowserController& browser, const platform::Image& image, const std::string& title,
                    const std::string& address, browser::CaptureKind kind);
    void textExtracted(browser::BrowserController& browser, const std::string& address, platform::ScriptResult result);
    // Tells the page and the status line of a reference the backend confirmed.
    void referenceConfirmed(const nlohmann::json& resource, browser::CaptureDestination destination);
    void requestText(const nlohmann::json& body, workspace::Done done);

    CaptureServices services_;
    std::weak_ptr<browser::BrowserController> browser_;
    std::shared_ptr<workspace::Backend> backend_;
    std::weak_ptr<ReferenceReceiver> receiver_;
    bool busy_ = false;
    bool promptCaptureReady_ = false;
};

}  // namespace vantu::capture
