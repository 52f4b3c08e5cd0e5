// What the page-text script hands back, which the page controls, and the backend's answers to
// the save: a window opens only for non-blank text within the limit from the address shown, and
// it keeps only the known members, the title cleaned and cut; the text is sent once, every later
// press asks about that request, and only a confirmation closes the window.
// Reads: src/core/capture/BrowserCapture.cpp
// Reads: src/core/capture/PageTextCaptureController.cpp
// Reads: src/core/capture/CaptureNames.cpp
#include "Browser.h"
#include "browser/BrowserDelegatePolicy.h"
#include "capture/CaptureNames.h"

namespace target {

using namespace vantu;
using capture::BrowserCapture;
using nlohmann::json;
namespace CaptureNames = capture::CaptureNames;

const std::string address = "https://example.com/a";

// A text as a fragment written `repeat + 1` times, so that the limits are in reach.
struct Long {
    std::string fragment;
    int repeat = 0;
    std::string text() const {
        std::string out;
        out.reserve(fragment.size() * static_cast<std::size_t>(repeat + 1));
        for (int i = 0; i <= repeat; ++i) out += fragment;
        return out;
    }
};

struct Member {
    std::string name, value;
};

// The script's answer: an object of the four members, each present or not, and more.
struct PageAnswer {
    bool failed = false;
    bool object = true;
    std::optional<std::string> url = address;
    std::optional<Long> title;
    std::optional<Long> text;
    bool textNotText = false;
    std::optional<std::string> mode;
    std::vector<Member> more;
};

struct Case {
    PageAnswer page;
    std::vector<fuzz::BackendAnswer> answers;
};

const std::vector<std::string> urls = {address, "https://example.com/b", "https://example.com/a#top", ""};
const std::vector<std::string> modes = {"page", "selection"};
const std::vector<std::string> memberNames = {"projectId", "requestId", "url", "title", "text", "mode", "kind"};
const std::vector<std::string> fragments = {"Some text. ", " ", "\u00E9\u4E2D\U0001F600", "\n\t", "\x07"};

template <class Io>
void layout(Io& io, Long& l, std::size_t limit, int longest) {
    io.oneOf(l.fragment, fragments, limit);
    io.number(l.repeat, longest);
}

template <class Io>
void layout(Io& io, PageAnswer& a) {
    io.flag(a.failed);
    io.flag(a.object);
    io.optional(a.url, [](auto& io, std::string& url) { io.oneOf(url, urls, 64); });
    io.optional(a.title, [](auto& io, Long& l) { layout(io, l, 64, 256); });
    io.optional(a.text, [](auto& io, Long& l) { layout(io, l, 16, 4096); });
    io.flag(a.textNotText);
    io.optional(a.mode, [](auto& io, std::string& mode) { io.oneOf(mode, modes, 16); });
    io.counted(a.more, 3, [](auto& io, Member& m) {
        io.oneOf(m.name, memberNames, 16);
        io.text(m.value, 32);
    });
}

template <class Io>
void layout(Io& io, Case& c) {
    layout(io, c.page);
    // The last answer's body is the rest of the input; the ones before it are short.
    io.counted(c.answers, 3, [](auto& io, fuzz::BackendAnswer& a) {
        io.flag(a.failed);
        if (a.failed) {
            const std::vector<int> codes = {401, 404, 500};
            io.among(a.code, codes);
        }
        io.text(a.body, 256);
    });
}

platform::ScriptResult scriptResult(const PageAnswer& a) {
    if (a.failed) return {std::nullopt, common::Error{"WebKitJavascriptError", 699, "The page's script failed."}};
    if (!a.object) return {json::array({address, "text"}), std::nullopt};
    json value = json::object();
    for (const auto& m : a.more) value[m.name] = m.value;
    if (a.url) value["url"] = *a.url;
    if (a.title) value["title"] = a.title->text();
    if (a.text) value["text"] = a.text->text();
    if (a.textNotText) value["text"] = 40000;
    if (a.mode) value["mode"] = *a.mode;
    // The engine hands the script's value over as JSON.
    return {fuzz::throughText(value), std::nullopt};
}

// The text a page may hand over: non-blank, within the limit, from the address shown.
bool usable(const platform::ScriptResult& result) {
    if (result.error || !result.value || !result.value->is_object()) return false;
    const json& value = *result.value;
    if (!value.contains("text") || !value["text"].is_string() || !value.contains("url") || !value["url"].is_string())
        return false;
    const std::string text = value["text"].get<std::string>();
    return !CaptureNames::trimmedWhitespace(text).empty() &&
           CaptureNames::utf16Length(text) <= BrowserCapture::pageTextLimit && value["url"] == address;
}

void checkSource(const json& source, const json& value, const platform::PageTextWindowSpec& shown) {
    FUZZ_CHECK(source.is_object());
    for (const auto& [name, member] : source.items())
        FUZZ_CHECK(name == "url" || name == "title" || name == "text" || name == "mode");
    FUZZ_CHECK(source.value("url", json()) == address && source.value("text", json()) == value["text"]);
    FUZZ_CHECK(source.contains("title") && source["title"].is_string());
    const std::string title = source["title"].get<std::string>();
    // Cleaned and cut natively, whatever the page's script did.
    FUZZ_CHECK(!title.empty() && CaptureNames::controlsAsSpaces(title) == title &&
               CaptureNames::trimmedWhitespace(title) == title);
    FUZZ_CHECK(browser::BrowserDelegatePolicy::prefixCharacters(title, 160) == title);
    FUZZ_CHECK(shown.heading == title && shown.address == address && shown.text == value["text"]);
}

void check(const Case& c) {
    fuzz::Browser b(address, "Example page");
    b.controller->savePageText();
    auto& page = b.page();
    FUZZ_CHECK(page.pendingEvaluations.size() == 1);
    auto extracted = std::move(page.pendingEvaluations.front());
    page.pendingEvaluations.clear();
    const auto result = scriptResult(c.page);
    extracted(result);
    b.loop.runPending();

    const bool opened = !b.windows.pageTextWindows.empty();
    FUZZ_CHECK(opened == usable(result));
    if (!opened) return FUZZ_CHECK(!b.captures->textCapture && b.calls.empty());
    auto controller = b.captures->textCapture;
    FUZZ_CHECK(controller);
    auto* window = b.windows.lastPageText();
    checkSource(controller->source(), *result.value, window->windowSpec);

    for (const auto& answer : c.answers) {
        if (window->closed || !window->saveEnabled) break;
        const bool attempted = controller->attempted();
        window->onSave();
        FUZZ_CHECK(b.calls.size() == 1);
        const auto& call = b.calls.front();
        FUZZ_CHECK(call.path == workspace::Backend::webSourcesPath && call.method == "POST" && call.body);
        const json body = json::parse(*call.body, nullptr, false);
        FUZZ_CHECK(body.is_object() && body.value("requestId", json()) == controller->requestId());
        if (attempted) {
            // Asked again about the same request, never saved twice.
            FUZZ_CHECK(body == (json{{"action", "status"}, {"requestId", controller->requestId()}}));
        } else {
            json sent = body;
            sent.erase("requestId");
            FUZZ_CHECK(sent == controller->source());
        }
        const auto reply = answer.result();
        const bool failedCheck = attempted && !reply && reply.error().code == 404;
        b.answer(reply);
        const bool confirmed = reply && capture::PageTextCaptureController::confirms(reply.value());
        FUZZ_CHECK(window->closed == confirmed);
        FUZZ_CHECK((b.chrome->status() == BrowserCapture::pageTextSavedText) == confirmed);
        // The backend holding no such request lets the next press save afresh.
        if (failedCheck)
            FUZZ_CHECK(!controller->attempted());
        else
            FUZZ_CHECK(controller->attempted());
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    PageAnswer good;
    good.title = Long{"Example page", 0};
    good.text = Long{fragments[0], 20};
    good.mode = "page";
    auto backend = [](bool failed, int code, std::string body) {
        return fuzz::BackendAnswer{failed, code, std::move(body)};
    };
    const auto saved = backend(false, 500, R"({"source":{"status":"saved","availability":"available"}})");
    const auto pending = backend(false, 500, R"({"source":{"status":"processing","availability":"pending"}})");
    PageAnswer extra = good;
    extra.more = {{"projectId", "p1"}, {"kind", "page"}};
    PageAnswer longTitle = good;
    longTitle.title = Long{"A title ", 40};
    PageAnswer controls = good;
    controls.title = Long{"\n\t", 3};
    PageAnswer tooLong = good;
    tooLong.text = Long{"abcdefghij", 4000};
    PageAnswer blank = good;
    blank.text = Long{" ", 30};
    PageAnswer elsewhere = good;
    elsewhere.url = urls[1];
    PageAnswer failed = good;
    failed.failed = true;
    return {
        {"saved", {good, {saved}}},
        {"checked_then_saved", {good, {pending, saved}}},
        {"checked_unknown", {good, {backend(true, 500, ""), backend(true, 404, ""), saved}}},
        {"extra_members", {extra, {saved}}},
        {"long_title", {longTitle, {}}},
        {"control_title", {controls, {}}},
        {"too_long", {tooLong, {}}},
        {"blank", {blank, {}}},
        {"elsewhere", {elsewhere, {}}},
        {"failed", {failed, {}}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
