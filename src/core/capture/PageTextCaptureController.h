#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "capture/CaptureServices.h"
#include "common/Translate.h"
#include "workspace/Backend.h"

namespace vantu::capture {

// The page-text window: shows the extracted text and sends it once as a private source
// document; every later press asks the backend about that same request instead of saving again.
class PageTextCaptureController : public std::enable_shared_from_this<PageTextCaptureController> {
public:
    using Request = std::function<void(const nlohmann::json& body, workspace::Done done)>;

    static constexpr const char* windowTitle = N_("Save webpage text");
    static constexpr const char* explanation =
        N_("Save this supplied text and declared URL as a private source document. Only the displayed text is "
           "included; page completeness and source accuracy are not verified. No AI or media generation occurs.");
    static constexpr const char* saveTitle = N_("Save source");
    static constexpr const char* checkTitle = N_("Check status");
    static constexpr const char* doneTitle = N_("Done");
    static constexpr const char* savingText = N_("Saving source\u2026");
    static constexpr const char* checkingText = N_("Checking original request\u2026");
    static constexpr const char* removedText = N_("Source was removed. This request will not recreate it.");
    static constexpr const char* unconfirmedPrefix = N_("Save remains unconfirmed. Request: ");
    static constexpr const char* requestSeparator = N_(" Request: ");

    // `source` holds "url", "title", "text" and "mode" ("page" or "selection"), and nothing else.
    static std::shared_ptr<PageTextCaptureController> create(CaptureServices services, nlohmann::json source);
    ~PageTextCaptureController();

    // Set by the browser right after construction; performs the backend request.
    Request onRequest;

    const nlohmann::json& source() const { return source_; }
    const std::string& requestId() const { return requestId_; }
    bool attempted() const { return attempted_; }
    platform::PageTextWindow& window() { return *window_; }

    void present(platform::Window* parent);
    void save();
    void closeCapture();

    // A confirmation: "source" is an object saved and available.
    static bool confirms(const nlohmann::json& response);

private:
    PageTextCaptureController(nlohmann::json source);
    void wire(CaptureServices services);
    void updateButton();

    const nlohmann::json source_;
    const std::string requestId_;
    bool attempted_ = false;
    std::unique_ptr<platform::PageTextWindow> window_;
};

}  // namespace vantu::capture
