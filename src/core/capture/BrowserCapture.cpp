/*
 * Captures the selected page, either as a picture or as text, and posts the result to the backend.
 * A picture goes from the snapshot either straight to upload or into a capture window whose save
 * callback leads to the same upload; text is checked, rebuilt as JSON and offered in its own
 * window first. The snapshot and the script answer later, so their callbacks hold weak references
 * and compare the page and its address again before using the answer. The busy flag covers a
 * picture from the snapshot request until a window opens or the direct save ends.
 */
#include "capture/BrowserCapture.h"

#include "capture/CaptureLimits.h"
#include "capture/CaptureNames.h"
#include "common/Translate.h"
#include "navigation/BrowserPolicy.h"
#include "page/PageScripts.h"

namespace vantu::capture {
namespace {

using browser::BrowserController;
using browser::CaptureDestination;
using navigation::BrowserPolicy::allows;
using nlohmann::json;

using Outcome = common::Result<common::Unit>;

// The selected page, when it is still `page` at `address`.
bool stillShowing(const BrowserController& browser, const platform::WebView* page, const std::string& address) {
    // A page that has closed arrives as null and fails first. The address must match exactly, so a
    // tab that went from /a to /b while the answer was pending counts as changed even though the
    // page object is the same.
    return page && browser.page() == page && page->url() == std::optional<std::string>(address);
}

}  // namespace

// Built in two steps because weak_from_this, used by the callbacks, works only once a shared_ptr
// owns the object. A null backend is accepted: saves then fail with the authentication error
// instead of being sent.
std::shared_ptr<BrowserCapture> BrowserCapture::create(CaptureServices services,
                                                       std::weak_ptr<browser::BrowserController> browser,
                                                       std::shared_ptr<workspace::Backend> backend) {
    std::shared_ptr<BrowserCapture> capture(new BrowserCapture(services, std::move(browser), backend));
    if (backend) backend->setSessionListener(capture);
    return capture;
}

BrowserCapture::BrowserCapture(CaptureServices services, std::weak_ptr<browser::BrowserController> browser,
                               std::shared_ptr<workspace::Backend> backend)
    : services_(services), browser_(std::move(browser)), backend_(std::move(backend)) {}

// The flag is set only after the checks have passed, so a refused capture leaves nothing to reset.
// From there each outcome that reaches snapshotTaken must clear it, or later captures would be
// ignored.
void BrowserCapture::capturePage(browser::CaptureKind kind) {
    auto browser = browser_.lock();
    if (!browser || busy_) return;
    auto page = browser->selectedPage();
    const auto address = page ? page->url() : std::nullopt;
    if (!page || !address || !allows(*address)) return browser->setStatus(text::tr(noWebsiteText));
    std::string title = page->title();
    // The engine reports no title for a page without one.
    if (title.empty()) title = text::tr(untitledReference);
    busy_ = true;
    browser->setStatus(text::tr(capturingText));
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    std::weak_ptr<BrowserController> weakBrowser = browser;
    // The address is copied and the page held weakly, so a pending snapshot does not keep a closed
    // tab alive.
    std::weak_ptr<platform::WebView> weakPage = page;
    page->takeSnapshot([weakSelf, weakBrowser, weakPage, address = *address, kind, title](
                           std::optional<platform::Image> image, std::optional<common::Error> error) {
        auto self = weakSelf.lock();
        auto browser = weakBrowser.lock();
        if (!self || !browser) return;
        auto page = weakPage.lock();
        self->snapshotTaken(browser, page.get(), address, kind, title, std::move(image), std::move(error));
    });
}

void BrowserCapture::snapshotTaken(const std::shared_ptr<BrowserController>& browser, platform::WebView* page,
                                   const std::string& address, browser::CaptureKind kind, const std::string& title,
                                   std::optional<platform::Image> image, std::optional<common::Error> error) {
    // Tested before the image, so a page that changed is reported as changed even when the
    // snapshot failed as well.
    if (!stillShowing(*browser, page, address)) {
        busy_ = false;
        return browser->setStatus(text::tr(changedText));
    }
    if (!image) {
        busy_ = false;
        return browser->setStatus(error ? error->description : text::tr(snapshotFailedText));
    }
    // Readiness is read when the snapshot arrives, not when the capture was asked for. An annotate
    // capture opens the window in either case; another kind does so only while the prompt is not
    // ready.
    if (kind == browser::CaptureKind::annotate || !promptCaptureReady_)
        return openWindow(*browser, *image, title, address, kind);
    // The busy flag stays set on this path; the completion in directSave clears it.
    directSave(browser, std::move(*image), title);
}

void BrowserCapture::sessionStarted() {
    auto browser = browser_.lock();
    if (!browser) return;
    auto& chrome = browser->chrome();
    // Only the sign-in message is removed. If another status has replaced it since, that one
    // stays.
    if (chrome.status() == text::tr(signInToSaveText)) chrome.setStatus("");
}

// Two errors mean the same here: the one saveCapture makes itself when there is no backend, and a
// backend error with code 401.
bool BrowserCapture::needsSignIn(const common::Error& error) {
    return error == common::URLError::userAuthenticationRequired() ||
           (error.kind == workspace::Backend::errorKind && error.code == 401);
}

void BrowserCapture::directSave(std::shared_ptr<BrowserController> browser, platform::Image image,
                                const std::string& title) {
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    // Holds the browser strongly but the capture weakly, so a failure still reaches the status
    // line after the capture object is gone. On success it writes nothing, because
    // referenceConfirmed sets that message.
    auto finish = [weakSelf, browser](Outcome outcome) {
        // This text replaces the error's own description and carries no suffix about checking
        // Files; it is also the text sessionStarted looks for.
        if (!outcome && BrowserCapture::needsSignIn(outcome.error()))
            browser->setStatus(text::tr(signInToSaveText));
        else if (!outcome)
            browser->setStatus(outcome.error().description + text::tr(directSaveSuffix));
        if (auto self = weakSelf.lock()) self->busy_ = false;
    };
    // Without marks the export is the snapshot itself: its PNG goes up as it came, so the
    // pixels are never decoded or painted again.
    if (image.png.empty()) return finish(common::URLError::cannotDecodeContentData());
    saveCapture(std::move(image.png), title, CaptureDestination::prompt, finish);
}

void BrowserCapture::openWindow(BrowserController& browser, const platform::Image& image, const std::string& title,
                                const std::string& address, browser::CaptureKind kind) {
    // Cleared before the window opens, so another capture can be started while this one is still
    // being annotated.
    busy_ = false;
    auto controller = CaptureController::create(
        services_, image, title, address, kind,
        promptCaptureReady_ ? PromptAvailability::available : PromptAvailability::unavailable);
    // Readiness was handed over as a fixed value; a later setPromptCaptureReady does not alter a
    // window already built.
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    std::weak_ptr<BrowserController> weakBrowser = browser_;
    controller->onSave = [weakSelf, weakBrowser, title](std::vector<std::uint8_t> png, CaptureDestination destination,
                                                        CaptureController::SaveDone done) {
        auto self = weakSelf.lock();
        // The callback must be answered even when there is nobody left to save, since the window
        // keeps its save buttons disabled until it hears back.
        if (!self || !weakBrowser.lock()) return done(common::URLError::cancelled());
        self->saveCapture(std::move(png), title, destination, std::move(done));
    };
    // This member keeps the controller alive, as the callbacks hold it only weakly. Assigning it
    // lets go of the previous controller, whose destructor closes its window. Without a parent
    // window the new one is kept but not presented.
    capture = controller;
    if (auto* window = browser.chrome().window()) controller->present(window);
}

void BrowserCapture::saveCapture(std::vector<std::uint8_t> png, const std::string& title,
                                 CaptureDestination destination, std::function<void(Outcome)> done) {
    // The capture window checks the size before calling, but a direct save has not, so the limit
    // is applied here for both. This failure and the next one answer before the function returns.
    if (!CaptureLimits::fits(png.size()))
        return done(common::Error{errorKind, 2, text::tr(CaptureLimits::tooLargeText)});
    if (!backend_ || browser_.expired()) return done(common::URLError::userAuthenticationRequired());
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    // The one copy the upload makes: the vector's bytes become the body, then the vector goes.
    std::string body(png.begin(), png.end());
    // Swapping with an empty temporary frees the buffer now, where clear() could keep its
    // capacity. A 5 MB picture is thus held twice only during the copy, not for the rest of the
    // call.
    std::vector<std::uint8_t>().swap(png);
    backend_->request(workspace::Backend::resourcesPath, "POST", std::move(body),
                      {"image/png", CaptureNames::referenceFileName(title)},
                      [weakSelf, destination, done = std::move(done)](workspace::Result result) {
                          // The backend's error is passed on unchanged so that needsSignIn can
                          // still recognise its kind and code.
                          if (!result) return done(result.error());
                          const json& response = result.value();
                          // Each test guards the next, because operator[] on a const json must not
                          // be given a missing key. {"resource":{"id":"a1"}} is confirmed;
                          // {"resource":{"id":7}} or an empty object is not, even though the
                          // request itself succeeded.
                          const bool confirmed = response.is_object() && response.contains("resource") &&
                                                 response["resource"].is_object() &&
                                                 response["resource"].contains("id") &&
                                                 response["resource"]["id"].is_string();
                          if (!confirmed) return done(common::Error{errorKind, 1, text::tr(unconfirmedText)});
                          // The receiver and the status line are told before the completion runs,
                          // which may close the window. If the capture is gone the save still
                          // counts as done.
                          if (auto self = weakSelf.lock()) self->referenceConfirmed(response["resource"], destination);
                          done(common::Unit{});
                      });
}

// Without the browser the receiver is not told either. A missing receiver only skips the
// hand-over; the status is still set.
void BrowserCapture::referenceConfirmed(const json& resource, CaptureDestination destination) {
    auto browser = browser_.lock();
    if (!browser) return;
    if (auto receiver = receiver_.lock()) receiver->referenceSaved(resource, destination);
    browser->setStatus(text::tr(destination == CaptureDestination::prompt ? savedToPromptText : savedToCanvasText));
}

// Does not use the busy flag, so it can run beside a screenshot. If the page has changed when the
// script answers, the result is dropped without a message.
void BrowserCapture::savePageText() {
    auto browser = browser_.lock();
    if (!browser) return;
    auto page = browser->selectedPage();
    const auto address = page ? page->url() : std::nullopt;
    if (!page || !address || !allows(*address)) return browser->setStatus(text::tr(noPageText));
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    std::weak_ptr<BrowserController> weakBrowser = browser;
    std::weak_ptr<platform::WebView> weakPage = page;
    page->evaluateScript(vantu::page::scripts().pageText,
                         [weakSelf, weakBrowser, weakPage, address = *address](platform::ScriptResult result) {
                             auto self = weakSelf.lock();
                             auto browser = weakBrowser.lock();
                             auto page = weakPage.lock();
                             if (!self || !browser || !stillShowing(*browser, page.get(), address)) return;
                             self->textExtracted(*browser, address, std::move(result));
                         });
}

void BrowserCapture::textExtracted(BrowserController& browser, const std::string& address,
                                   platform::ScriptResult result) {
    // A missing value becomes JSON null, which fails the object test below instead of needing its
    // own branch.
    const json value = result.value.value_or(json());
    // The order matters: each member is known to exist and be a string before it is read. Blank
    // text is refused, and a length of exactly 40,000 passes while 40,001 does not. The address
    // the script reports must also equal the one the request began with.
    const bool accepted = !result.error && value.is_object() && value.contains("text") && value["text"].is_string() &&
                          !CaptureNames::trimmedWhitespace(value["text"].get<std::string>()).empty() &&
                          CaptureNames::utf16Length(value["text"].get<std::string>()) <= pageTextLimit &&
                          value.contains("url") && value["url"].is_string() &&
                          value["url"].get<std::string>() == address;
    if (!accepted) return browser.setStatus(result.error ? result.error->description : text::tr(unusableTextText));
    // The script runs in the page's own world, where the page can change what it answers: only
    // the four members the script makes are kept, each rebuilt here.
    const auto title = value.find("title");
    // A title that is absent or not a string becomes empty rather than rejecting the text.
    const std::string pageTitle = title != value.end() && title->is_string() ? title->get<std::string>() : "";
    // Only the exact string "selection" is kept; a missing or different mode is recorded as
    // "page".
    const bool selection = value.contains("mode") && value["mode"] == "selection";
    json source{{"url", address},
                {"title", CaptureNames::pageTextTitle(pageTitle, address)},
                {"text", value["text"]},
                {"mode", selection ? "selection" : "page"}};
    auto controller = PageTextCaptureController::create(services_, std::move(source));
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    controller->onRequest = [weakSelf](const json& body, workspace::Done done) {
        auto self = weakSelf.lock();
        if (!self) return done(common::URLError::userAuthenticationRequired());
        self->requestText(body, std::move(done));
    };
    // Keeps the window's controller alive until the next page text replaces it.
    textCapture = controller;
    if (auto* window = browser.chrome().window()) controller->present(window);
}

void BrowserCapture::requestText(const json& body, workspace::Done done) {
    if (!backend_ || browser_.expired()) return done(common::URLError::userAuthenticationRequired());
    std::string encoded;
    // dump() throws when a string is not valid UTF-8. Catching it here turns that into an ordinary
    // failure for the window, with nothing sent.
    try {
        encoded = body.dump();
    } catch (const json::exception&) {
        return done(common::Error{errorKind, 3, text::tr(unencodableTextText)});
    }
    std::weak_ptr<BrowserController> weakBrowser = browser_;
    backend_->request(workspace::Backend::webSourcesPath, "POST", encoded, {"application/json"},
                      [weakBrowser, done = std::move(done)](workspace::Result result) {
                          // An answer can succeed without confirming the save, so the status is
                          // set only when both hold. The result is read here before it is moved
                          // into the completion, which receives it in either case.
                          if (result && PageTextCaptureController::confirms(result.value()))
                              if (auto browser = weakBrowser.lock()) browser->setStatus(text::tr(pageTextSavedText));
                          done(std::move(result));
                      });
}

}  // namespace vantu::capture
