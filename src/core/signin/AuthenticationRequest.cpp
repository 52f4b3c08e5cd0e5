#include "signin/AuthenticationRequest.h"

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "navigation/NavigationPolicy.h"
#include "signin/SignInErrors.h"

namespace vantu::signin {
namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(60);

using Done = std::function<void(common::Result<platform::HttpResponse>)>;

void run(Done& done, common::Result<platform::HttpResponse> outcome) {
    auto callback = std::move(done);
    done = nullptr;
    if (!callback) return;
    try {
        callback(std::move(outcome));
    } catch (...) {
        // Nothing may unwind through the platform's callbacks.
    }
}

}  // namespace

std::string signInURL() {
    std::string url = navigation::NavigationPolicy::productionURL();
    if (url.empty() || url.back() != '/') url += '/';
    return url + signInPath;
}

std::optional<platform::HttpClient::RequestId> authenticationRequest(platform::HttpClient& http,
                                                                     platform::MainLoop& loop, const SignInBody& body,
                                                                     Done done) {
    auto holder = std::make_shared<Done>(std::move(done));
    auto failLater = [&loop, holder](common::Error error) {
        loop.post([holder, error = std::move(error)] { run(*holder, error); });
    };

    platform::HttpRequest request;
    try {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, value] : body) object[key] = value;
        // Text that is not UTF-8 cannot be encoded; that is the request's failure.
        request.body = object.dump();
    } catch (...) {
        failLater(JSONError::notEncodable());
        return std::nullopt;
    }
    request.method = "POST";
    request.url = signInURL();
    request.headers.emplace_back("Content-Type", "application/json");
    request.timeout = kRequestTimeout;
    request.maxResponseBytes = largestAnswer;
    // A poll asked twice answers twice alike; a start asked twice leaves one attempt unused.
    request.repeatable = true;

    const std::string url = request.url;
    try {
        return http.send(std::move(request), [holder, url](common::Result<platform::HttpResponse> outcome) {
            if (!outcome) return run(*holder, outcome.error());
            const auto& response = outcome.value();
            if (response.url != url || response.status < 200 || response.status > 299)
                return run(*holder, SignInError::site());
            run(*holder, std::move(outcome));
        });
    } catch (...) {
        if (*holder) failLater(SignInError::site());
        return std::nullopt;
    }
}

}  // namespace vantu::signin
