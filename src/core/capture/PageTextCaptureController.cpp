/*
 * Shows a page's text in a window and runs its save as a small state machine over one request id.
 * The first press sends the source with that id; once attempted_ is set, a press sends only a
 * status query for the id. Each reply either closes the window, re-enables the button for another
 * press, or, for a deleted source, leaves it disabled.
 */
#include "capture/PageTextCaptureController.h"

#include "common/Translate.h"
#include "common/Uuid.h"

namespace vantu::capture {
namespace {

using nlohmann::json;

std::string textMember(const json& object, const char* key, const char* fallback) {
    // The contains test must come first, because operator[] on a const json object requires the
    // key to exist.
    if (object.is_object() && object.contains(key) && object[key].is_string()) return object[key].get<std::string>();
    return fallback;
}

// The pointer refers into the response, so it is valid only while that response lives; null means
// there is no usable "source" object.
const json* sourceObject(const json& response) {
    if (!response.is_object() || !response.contains("source") || !response["source"].is_object()) return nullptr;
    return &response["source"];
}

bool memberIs(const json& object, const char* key, const char* value) {
    return object.contains(key) && object[key].is_string() && object[key].get<std::string>() == value;
}

}  // namespace

std::shared_ptr<PageTextCaptureController> PageTextCaptureController::create(CaptureServices services, json source) {
    // Wiring is a separate step because weak_from_this gives an empty pointer until a shared_ptr
    // owns the controller.
    std::shared_ptr<PageTextCaptureController> controller(new PageTextCaptureController(std::move(source)));
    controller->wire(services);
    return controller;
}

// The id is drawn once per controller, so every save and status query from this window names the
// same request.
PageTextCaptureController::PageTextCaptureController(json source)
    : source_(std::move(source)), requestId_(common::randomUUID()) {}

PageTextCaptureController::~PageTextCaptureController() {
    if (window_) window_->close();
}

void PageTextCaptureController::wire(CaptureServices services) {
    platform::PageTextWindowSpec windowSpec;
    windowSpec.title = text::tr(windowTitle);
    windowSpec.contentSize = {800, 600};
    windowSpec.minimumSize = {640, 400};
    windowSpec.heading = textMember(source_, "title", text::tr("Webpage").c_str());
    windowSpec.address = textMember(source_, "url", "");
    windowSpec.explanation = text::tr(explanation);
    windowSpec.text = textMember(source_, "text", "");
    windowSpec.saveTitle = text::tr(saveTitle);
    windowSpec.doneTitle = text::tr(doneTitle);
    window_ = services.windows.createPageTextWindow(windowSpec);
    std::weak_ptr<PageTextCaptureController> weak = weak_from_this();
    // The controller owns the window, so a strong pointer in these callbacks would form a cycle
    // and keep both alive.
    window_->onSave = [weak] {
        if (auto self = weak.lock()) self->save();
    };
    window_->onDone = [weak] {
        if (auto self = weak.lock()) self->closeCapture();
    };
}

bool PageTextCaptureController::confirms(const json& response) {
    const json* source = sourceObject(response);
    return source && memberIs(*source, "status", "saved") && memberIs(*source, "availability", "available");
}

void PageTextCaptureController::present(platform::Window* parent) { window_->present(parent); }

// Does nothing until onRequest is set. The reply handler judges the answer by the kind of request
// sent, so that is captured in wasAttempted before attempted_ changes.
void PageTextCaptureController::save() {
    if (!onRequest) return;
    const bool wasAttempted = attempted_;
    json body;
    if (wasAttempted) {
        body = {{"action", "status"}, {"requestId", requestId_}};
    } else {
        body = source_;
        body["requestId"] = requestId_;
    }
    // Set before the reply is known: a save that fails with, say, a lost connection may still have
    // been stored, so the next press must ask instead of sending again. The button and feedback
    // also change before the call, so a reply that arrives during it is not overwritten.
    attempted_ = true;
    window_->setSaveButton(text::tr(saveTitle), false);
    window_->setFeedback(text::tr(wasAttempted ? checkingText : savingText));
    std::weak_ptr<PageTextCaptureController> weak = weak_from_this();
    onRequest(body, [weak, wasAttempted](workspace::Result result) {
        auto self = weak.lock();
        if (!self) return;
        auto fail = [&](const common::Error& error) {
            self->window_->setFeedback(error.description + text::tr(requestSeparator) + self->requestId_);
            // The backend holds no such request: the next press saves afresh with the same id.
            if (wasAttempted && error.kind == common::ErrorKind::workspaceRequest && error.code == 404)
                self->attempted_ = false;
            self->updateButton();
        };
        if (!result) return fail(result.error());
        const json* source = sourceObject(result.value());
        if (!source) return fail(common::URLError::badServerResponse());
        if (confirms(result.value())) return self->closeCapture();
        // Returning without updateButton keeps the button disabled, so this window cannot send the
        // removed source again.
        if (memberIs(*source, "availability", "deleted")) {
            self->window_->setFeedback(text::tr(removedText));
            return;
        }
        // Reached, for example, with status "saved" but no availability: the id is shown and the
        // button offers a status check.
        self->window_->setFeedback(text::tr(unconfirmedPrefix) + self->requestId_);
        self->updateButton();
    });
}

void PageTextCaptureController::updateButton() {
    window_->setSaveButton(text::tr(attempted_ ? checkTitle : saveTitle), true);
}

void PageTextCaptureController::closeCapture() { window_->close(); }

}  // namespace vantu::capture
