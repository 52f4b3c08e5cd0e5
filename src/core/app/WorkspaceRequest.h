#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browser/BrowserPanel.h"
#include "platform/CookieStore.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "common/Translate.h"

namespace vantu::app {

// What a native backend request needs of the platform. The caller keeps all three alive
// for as long as a request it started may still answer.
struct WorkspaceRequestServices {
    platform::HttpClient& http;
    platform::CookieStore& cookies;
    platform::MainLoop& loop;
};

// Sends `body` to one of the three backend paths of the production origin with the desktop
// session cookie, and answers the response's JSON object (an empty object when the body is
// empty, not JSON or not an object). Fails with URLError badURL for any other path, with
// "LumaformBrowser" 401 when there is no usable session cookie, with "LumaformBrowser" and
// the status for a non-2xx answer (a redirect is never followed), with URLError
// badServerResponse when another address answered or the answer is longer than the path's
// largest (the client stops reading there), and passes other transfer errors through.
// The content's type is sent as it is, its file name (when there is one) encoded in a header
// of its own. `done` runs exactly once, always on a later turn of the loop; nothing throws.
void workspaceRequest(WorkspaceRequestServices services, const std::string& path, const std::string& method,
                      const std::optional<std::string>& body, const browser::ApiContent& content,
                      std::function<void(browser::ApiResult)> done);

namespace WorkspaceRequest {

inline constexpr common::ErrorKind errorKind = common::ErrorKind::workspaceRequest;
inline constexpr const char* sessionCookieName = "__Host-lumaform-desktop";
inline constexpr const char* signInMessage = N_("Sign in to Vantu to save bookmarks and references.");
inline constexpr const char* failureMessage = N_("Could not save this reference. Please try again.");

// The longest answer body read from each path, generous for real answers: a reference's or a
// web source's record is a few hundred bytes; an account's bookmarks list is about 200 bytes an
// entry, so tens of thousands of entries still fit.
inline constexpr std::size_t largestRecordAnswer = 1024 * 1024;
inline constexpr std::size_t largestBookmarksAnswer = 16 * 1024 * 1024;

// `name` with every character outside the letters, marks and numbers written as
// percent-encoded UTF-8 bytes; bytes that are not valid UTF-8 are encoded one by one.
std::string encodeFileName(std::string_view name);

}  // namespace WorkspaceRequest
}  // namespace vantu::app
