/*
 * Runs a requested number of identical requests strictly in sequence and reports how long each one
 * took. The action's JSON argument becomes a shared Series, which run fills and next carries from
 * one request to the following one. Each completion records its duration and calls next again,
 * until the count is used up or a request fails. The pending callback holds the Series between
 * turns, and a weak token is checked before a completion touches the hook itself.
 */
#include "gtk/testing/TimedRequestHooks.h"

#include <chrono>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gtk/testing/TestAnswers.h"
#include "signin/AuthenticationRequest.h"

namespace vantu::gtkui {
namespace {

using nlohmann::json;
constexpr const char* actionName = "test-timed-requests";

// The domain and code are the ones common::reported gives for the error, while the description
// comes from the error itself.
json errorJSON(const common::Error& error) {
    const auto seen = common::reported(error);
    return {{"domain", seen.domain}, {"code", seen.code}, {"description", error.description}};
}

}  // namespace

struct TimedRequestHooks::Series {
    std::string id;
    std::string kind;
    // Requests still to start. A count of zero or less starts none and is answered with an empty
    // list of durations.
    int remaining = 0;
    std::string attempt;
    std::string verifier;
    std::vector<std::uint8_t> upload;
    // One start time serves the whole series, being overwritten for each request, so two requests
    // must not be in flight at once.
    platform::Clock::time_point started;
    json durations = json::array();
};

TimedRequestHooks::TimedRequestHooks(GtkApplication* application, Targets targets, TestChannel& channel)
    : application_(application), targets_(std::move(targets)), channel_(channel) {
    addTestAction(application_, actionName, alive_, [this](const std::string& argument) { run(argument); });
}

TimedRequestHooks::~TimedRequestHooks() { g_action_map_remove_action(G_ACTION_MAP(application_), actionName); }

void TimedRequestHooks::run(const std::string& argument) {
    auto request = json::parse(argument, nullptr, false);
    // Parsing is told not to throw, so malformed text yields a discarded value, which is not an
    // object either. Without an object there is no id to answer under, hence the silent return.
    if (!request.is_object()) return;
    auto series = std::make_shared<Series>();
    series->id = request.value("id", "");
    series->kind = request.value("kind", "");
    series->remaining = request.value("count", 1);
    series->attempt = request.value("attempt", "");
    series->verifier = request.value("verifier", "");
    if (series->kind == "upload") {
        // Read before the first request starts: the timing covers the upload alone.
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(request.value("file", "").c_str(), &contents, &length, nullptr))
            return channel_.answer(series->id, json{{"error", "the upload's file could not be read"}}.dump());
        series->upload.assign(contents, contents + length);
        g_free(contents);
    }
    next(series);
}

void TimedRequestHooks::next(const std::shared_ptr<Series>& series) {
    // With a count of 2, successive calls see 2, 1 and 0: the first two start a request and the
    // third answers with both durations.
    if (series->remaining-- <= 0) return channel_.answer(series->id, json{{"durationsMs", series->durations}}.dump());
    WeakAlive alive = alive_;
    auto finish = [this, alive, series](std::optional<common::Error> error) {
        // A request can outlast the hook, so this check has to come before any use of targets_ or
        // channel_.
        if (!alive.lock()) return;
        const std::chrono::duration<double, std::milli> took = targets_.loop.now() - series->started;
        series->durations.push_back(took.count());
        if (error)
            return channel_.answer(series->id,
                                   json{{"durationsMs", series->durations}, {"error", errorJSON(*error)}}.dump());
        next(series);
    };
    if (series->kind == "bookmarks") {
        series->started = targets_.loop.now();
        // As the browser asks for the account's list.
        targets_.backend.request(
            workspace::Backend::bookmarksPath, "GET", std::nullopt, {"application/json"},
            [finish](workspace::Result result) { finish(result ? std::nullopt : std::optional(result.error())); });
    } else if (series->kind == "poll") {
        series->started = targets_.loop.now();
        signin::authenticationRequest(targets_.http, targets_.loop,
                                      {{"action", "poll"}, {"id", series->attempt}, {"verifier", series->verifier}},
                                      [finish](common::Result<platform::HttpResponse> result) {
                                          finish(result ? std::nullopt : std::optional(result.error()));
                                      });
    } else if (series->kind == "upload") {
        auto captures = targets_.captures.lock();
        if (!captures) return finish(common::URLError::cancelled());
        // The copy the screenshot hands over is made before the clock starts.
        std::vector<std::uint8_t> png = series->upload;
        series->started = targets_.loop.now();
        captures->saveCapture(std::move(png), "Timed upload", browser::CaptureDestination::canvas,
                              [finish](common::Result<common::Unit> result) {
                                  finish(result ? std::nullopt : std::optional(result.error()));
                              });
    } else {
        channel_.answer(series->id, json{{"error", "unknown kind"}}.dump());
    }
}

}  // namespace vantu::gtkui
