#include "capture/BrowserCapture.h"

#include "app/WorkspaceRequest.h"
#include "capture/AnnotationView.h"
#include "capture/CaptureNames.h"
#include "policy/BrowserPolicy.h"
#include "common/Translate.h"

namespace vantu::capture {
namespace {

using browser::BrowserController;
using browser::CaptureDestination;
using nlohmann::json;
using policy::BrowserPolicy::allows;

using Outcome = common::Result<common::Unit>;

// The selected page, when it is still `page` at `address`.
bool stillShowing(const BrowserController& browser, const platform::WebView* page, const std::string& address) {
    return page && browser.page() == page && page->url() == std::optional<std::string>(address);
}

}  // namespace

const char* const BrowserCapture::extractionScript =
    "(() => { const selected=window.getSelection()?.toString() || ''; const "
    "text=selected.trim()?selected:(document.body?.innerText || ''); return "
    "{url:location.href,title:document.title.slice(0,160).replace(/[\\uD800-\\uDBFF]$/, ''),text:text.slice(0,40001),"
    "mode:selected.trim()?'selection':'page'}; })()";

std::shared_ptr<BrowserCapture> BrowserCapture::create(CaptureServices services,
                                                       std::weak_ptr<browser::BrowserController> browser) {
    return std::shared_ptr<BrowserCapture>(new BrowserCapture(services, std::move(browser)));
}

BrowserCapture::BrowserCapture(CaptureServices services, std::weak_ptr<browser::BrowserController> browser)
    : services_(services), browser_(std::move(browser)) {}

void BrowserCapture::capturePage(browser::CaptureKind kind) {
    auto browser = browser_.lock();
    if (!browser || browser->captureBusy) return;
    auto page = browser->selectedPage();
    const auto address = page ? page->url() : std::nullopt;
    if (!page || !address || !allows(*address)) return browser->setStatus(text::tr(noWebsiteText));
    std::string title = page->title();
    // The engine reports no title for a page without one.
    if (title.empty()) title = text::tr(untitledReference);
    browser->captureBusy = true;
    browser->setStatus(text::tr(capturingText));
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    std::weak_ptr<BrowserController> weakBrowser = browser;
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
    if (!stillShowing(*browser, page, address)) {
        browser->captureBusy = false;
        return browser->setStatus(text::tr(changedText));
    }
    if (!image) {
        browser->captureBusy = false;
        return browser->setStatus(error ? error->description : text::tr(snapshotFailedText));
    }
    if (kind == browser::CaptureKind::annotate || !browser->supportsPromptCapture)
        return openWindow(*browser, *image, title, address, kind);
    directSave(browser, *image, title);
}

bool BrowserCapture::needsSignIn(const common::Error& error) {
    return error == common::URLError::userAuthenticationRequired() ||
           (error.kind == app::WorkspaceRequest::errorKind && error.code == 401);
}

void BrowserCapture::directSave(std::shared_ptr<BrowserController> browser, const platform::Image& image,
                                const std::string& title) {
    auto finish = [browser](Outcome outcome) {
        if (!outcome && BrowserCapture::needsSignIn(outcome.error())) browser->setStatus(text::tr(signInToSaveText));
        else if (!outcome) browser->setStatus(outcome.error().description + text::tr(directSaveSuffix));
        browser->captureBusy = false;
    };
    auto png = AnnotationView(image).png();
    if (!png) return finish(common::URLError::cannotDecodeContentData());
    saveCapture(std::move(*png), title, CaptureDestination::prompt, finish);
}

void BrowserCapture::openWindow(BrowserController& browser, const platform::Image& image, const std::string& title,
                                const std::string& address, browser::CaptureKind kind) {
    browser.captureBusy = false;
    auto controller = CaptureController::create(
        services_, image, title, address, kind,
        browser.supportsPromptCapture ? PromptAvailability::available : PromptAvailability::unavailable);
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    std::weak_ptr<BrowserController> weakBrowser = browser_;
    controller->onSave = [weakSelf, weakBrowser, title](std::vector<std::uint8_t> png, CaptureDestination destination,
                                                        CaptureController::SaveDone done) {
        auto self = weakSelf.lock();
        if (!self || !weakBrowser.lock()) return done(common::URLError::cancelled());
        self->saveCapture(std::move(png), title, destination, std::move(done));
    };
    capture = controller;
    if (auto* window = browser.chrome().window()) controller->present(window);
}

void BrowserCapture::saveCapture(std::vector<std::uint8_t> png, const std::string& title,
                                 CaptureDestination destination, std::function<void(Outcome)> done) {
    if (png.size() > CaptureController::byteLimit) return done(common::Error{errorKind, 2, text::tr(tooLargeText)});
    auto browser = browser_.lock();
    if (!browser || !browser->api) return done(common::URLError::userAuthenticationRequired());
    std::weak_ptr<BrowserController> weakBrowser = browser;
    browser->api(resourcesPath, "POST", std::string(png.begin(), png.end()),
                 {"image/png", CaptureNames::referenceFileName(title)},
                 [weakBrowser, destination, done = std::move(done)](browser::ApiResult result) {
                     if (!result) return done(result.error());
                     const json& response = result.value();
                     const bool confirmed = response.is_object() && response.contains("resource") &&
                                            response["resource"].is_object() &&
                                            response["resource"].contains("id") &&
                                            response["resource"]["id"].is_string();
                     if (!confirmed) return done(common::Error{errorKind, 1, text::tr(unconfirmedText)});
                     if (auto browser = weakBrowser.lock()) {
                         if (browser->onCaptureSaved) browser->onCaptureSaved(response["resource"], destination);
                         browser->setStatus(text::tr(destination == CaptureDestination::prompt ? savedToPromptText
                                                                                      : savedToCanvasText));
                     }
                     done(common::Unit{});
                 });
}

void BrowserCapture::savePageText() {
    auto browser = browser_.lock();
    if (!browser) return;
    auto page = browser->selectedPage();
    const auto address = page ? page->url() : std::nullopt;
    if (!page || !address || !allows(*address)) return browser->setStatus(text::tr(noPageText));
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    std::weak_ptr<BrowserController> weakBrowser = browser;
    std::weak_ptr<platform::WebView> weakPage = page;
    page->evaluateScript(extractionScript, [weakSelf, weakBrowser, weakPage, address = *address](platform::ScriptResult result) {
        auto self = weakSelf.lock();
        auto browser = weakBrowser.lock();
        auto page = weakPage.lock();
        if (!self || !browser || !stillShowing(*browser, page.get(), address)) return;
        self->textExtracted(*browser, address, std::move(result));
    });
}

void BrowserCapture::textExtracted(BrowserController& browser, const std::string& address,
                                   platform::ScriptResult result) {
    const json value = result.value.value_or(json());
    const bool accepted = !result.error && value.is_object() && value.contains("text") && value["text"].is_string() &&
                          !CaptureNames::trimmedWhitespace(value["text"].get<std::string>()).empty() &&
                          CaptureNames::utf16Length(value["text"].get<std::string>()) <= pageTextLimit &&
                          value.contains("url") && value["url"].is_string() &&
                          value["url"].get<std::string>() == address;
    if (!accepted) return browser.setStatus(result.error ? result.error->description : text::tr(unusableTextText));
    // The script runs in the page's own world, where the page can change what it answers: only
    // the four members the script makes are kept, each rebuilt here.
    const auto title = value.find("title");
    const std::string pageTitle = title != value.end() && title->is_string() ? title->get<std::string>() : "";
    const bool selection = value.contains("mode") && value["mode"] == "selection";
    json source{{"url", address},
                {"title", CaptureNames::pageTextTitle(pageTitle, address)},
                {"text", value["text"]},
                {"mode", selection ? "selection" : "page"}};
    auto controller = PageTextCaptureController::create(services_, std::move(source));
    std::weak_ptr<BrowserCapture> weakSelf = weak_from_this();
    controller->onRequest = [weakSelf](const json& body, std::function<void(browser::ApiResult)> done) {
        auto self = weakSelf.lock();
        if (!self) return done(common::URLError::userAuthenticationRequired());
        self->requestText(body, std::move(done));
    };
    textCapture = controller;
    if (auto* window = browser.chrome().window()) controller->present(window);
}

void BrowserCapture::requestText(const json& body, std::function<void(browser::ApiResult)> done) {
    auto browser = browser_.lock();
    if (!browser || !browser->api) return done(common::URLError::userAuthenticationRequired());
    std::string encoded;
    try {
        encoded = body.dump();
    } catch (const json::exception&) {
        return done(common::Error{errorKind, 3, text::tr(unencodableTextText)});
    }
    std::weak_ptr<BrowserController> weakBrowser = browser;
    browser->api(webSourcesPath, "POST", encoded, {"application/json"},
                 [weakBrowser, done = std::move(done)](browser::ApiResult result) {
                     if (result && PageTextCaptureController::confirms(result.value()))
                         if (auto browser = weakBrowser.lock()) browser->setStatus(text::tr(pageTextSavedText));
                     done(std::move(result));
                 });
}

}  // namespace vantu::capture
