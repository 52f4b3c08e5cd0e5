// The backend's answer to a capture upload, with any body or failure: a capture is saved, the page
// told and the status set only when the answer confirms a resource with a text id, and then the
// page is handed exactly that resource, once; every other answer fails the save.
// Reads: src/core/capture/BrowserCapture.cpp
#include "Browser.h"

namespace target {

using namespace vantu;
using capture::BrowserCapture;
using nlohmann::json;

struct Case {
    bool canvas = false;
    std::string title;
    fuzz::BackendAnswer answer;
};

// The seeds pick these by index. The third holds characters that have a meaning in file paths and
// upload headers; the last is long but still within the limit in layout().
const std::vector<std::string> titles = {"Example page", "", "A/B;name=other.png", std::string(100, 'x')};

template <class Io>
void layout(Io& io, Case& c) {
    io.flag(c.canvas);
    io.oneOf(c.title, titles, 128);
    layout(io, c.answer);
}

// Decides apart from the code under test what counts as confirmed: {"resource":{"id":7}} does not,
// nor does a resource that is an array. Each test guards the next, as at() needs an object that
// has the key.
bool confirms(const workspace::Result& result) {
    if (!result) return false;
    const json& answer = result.value();
    if (!answer.is_object() || !answer.contains("resource")) return false;
    const json& resource = answer.at("resource");
    return resource.is_object() && resource.contains("id") && resource.at("id").is_string();
}

void check(const Case& c) {
    fuzz::Browser b("https://example.com/a", c.title);
    // Records each resource handed over, so that a second call shows as a second element.
    struct Receiver : capture::ReferenceReceiver {
        void referenceSaved(json resource, browser::CaptureDestination destination) override {
            told.emplace_back(std::move(resource), destination);
        }
        std::vector<std::pair<json, browser::CaptureDestination>> told;
    };
    auto receiver = std::make_shared<Receiver>();
    b.captures->setReceiver(receiver);
    // Refers into the receiver, which has to live until the last check.
    auto& told = receiver->told;
    const auto destination = c.canvas ? browser::CaptureDestination::canvas : browser::CaptureDestination::prompt;
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Counted apart from the stored result, which a second callback would overwrite unseen.
    int outcomes = 0;
    std::optional<common::Result<common::Unit>> outcome;
    b.captures->saveCapture(png, c.title, destination, [&](common::Result<common::Unit> result) {
        ++outcomes;
        outcome = std::move(result);
    });
    // The upload is out but unanswered, so nothing may have been reported yet.
    FUZZ_CHECK(b.calls.size() == 1 && outcomes == 0);
    const auto& call = b.calls.front();
    FUZZ_CHECK(call.path == workspace::Backend::resourcesPath && call.method == "POST");
    FUZZ_CHECK(call.body == std::string(png.begin(), png.end()) && call.content.type == "image/png" &&
               call.content.fileName);

    // Kept in one variable because the same result is both given to the code and used to work out
    // what should come of it.
    const auto result = c.answer.result();
    b.answer(result);
    // Exactly one callback, which also means that outcome holds a value for the checks below.
    FUZZ_CHECK(outcomes == 1);
    const bool confirmed = confirms(result);
    FUZZ_CHECK(outcome->ok() == confirmed);
    if (confirmed) {
        // Just the resource is compared, so other members of the answer, such as "other" in the
        // second seed, must not be handed on.
        FUZZ_CHECK(told.size() == 1 && told[0].first == result.value().at("resource") && told[0].second == destination);
        FUZZ_CHECK(b.chrome->status() ==
                   (c.canvas ? BrowserCapture::savedToCanvasText : BrowserCapture::savedToPromptText));
    } else {
        FUZZ_CHECK(told.empty());
        // A failed request keeps its own error; an answer that confirms nothing says so.
        FUZZ_CHECK(result ? outcome->error().description == BrowserCapture::unconfirmedText
                          : outcome->error() == result.error());
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    // For seeds with a body to read; the failed one spells out its own answer.
    auto answer = [](std::string body) { return fuzz::BackendAnswer{false, 500, std::move(body)}; };
    return {
        {"confirmed", {false, titles[0], answer(R"({"resource":{"id":"r1","name":"Browser - Example page.png"}})")}},
        {"confirmed_to_canvas", {true, titles[2], answer(R"({"resource":{"id":"r2"},"other":[1,2]})")}},
        {"id_not_text", {false, titles[0], answer(R"({"resource":{"id":7}})")}},
        {"resource_not_object", {false, titles[1], answer(R"({"resource":["id","r1"]})")}},
        {"nothing", {true, titles[3], answer("{}")}},
        {"failed", {false, titles[0], fuzz::BackendAnswer{true, 401, ""}}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
