#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Result.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"

namespace vantu::signin {

// A dictionary of texts, sent as one JSON object.
using SignInBody = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* signInPath = "api/v1/desktop/sign-in";
// The longest answer body the sign-in endpoint may send: its answers are a few short texts.
inline constexpr std::size_t largestAnswer = 64 * 1024;

// The production workspace URL with "api/v1/desktop/sign-in" appended.
std::string signInURL();

// One request to the sign-in endpoint (`authenticationRequest`): POST of `body` as
// JSON with "Content-Type" "application/json", no cookie sent and none kept, 60 s on the request
// (the client cuts under it nowhere), and no answer body longer than `largestAnswer` (the
// client stops reading there and fails with URLError answerTooLarge, which the caller turns into
// its sentence for an unusable answer). A transfer error passes through unchanged; an
// answer from another address (a redirect is never followed, so it arrives as its own 3xx) or
// with a status outside 2xx is code 1. On success the response is answered whole: its body
// bytes and its headers (the poll reads "Set-Cookie").
//
// Answers the request's identifier, through which the caller may cancel it (it then fails
// with URLError cancelled); none when nothing was sent, and then `done` runs on a later turn
// of the loop. `done` runs exactly once.
std::optional<platform::HttpClient::RequestId> authenticationRequest(
    platform::HttpClient& http, platform::MainLoop& loop, const SignInBody& body,
    std::function<void(common::Result<platform::HttpResponse>)> done);

}  // namespace vantu::signin
