#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/Result.h"
#include "common/Translate.h"
#include "platform/Application.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"

namespace vantu::workspace {

using Result = common::Result<nlohmann::json>;
using Done = std::function<void(Result)>;

// A request body's content type and, for an uploaded file, the file's name. The name travels in
// a header of its own, so no name can change the content type or the request's other headers.
struct Content {
    std::string type;
    std::optional<std::string> fileName = std::nullopt;

    bool operator==(const Content&) const = default;
};

// Hears that the sign-in installed a session, so a word that saving needs one no longer holds.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    virtual void sessionStarted() = 0;
};

// The workspace's native backend, shared by every feature that keeps something on the account.
class Backend {
public:
    virtual ~Backend() = default;
    // Sends `body` to `path` with `method` and answers the decoded object, exactly once and
    // always on a later turn of the loop. The body is taken over, so an upload is never copied.
    virtual void request(const std::string& path, const std::string& method, std::optional<std::string> body,
                         const Content& content, Done done) = 0;

    static constexpr common::ErrorKind errorKind = common::ErrorKind::workspaceRequest;
    static constexpr const char* sessionCookieName = "__Host-lumaform-desktop";
    static constexpr const char* signInMessage = N_("Sign in to Vantu to save bookmarks and references.");
    static constexpr const char* failureMessage = N_("Could not save this reference. Please try again.");
    // The three paths a request may name.
    static constexpr const char* resourcesPath = "api/v1/production/resources";
    static constexpr const char* webSourcesPath = "api/v1/production/web-sources";
    static constexpr const char* bookmarksPath = "api/v1/desktop/bookmarks";

    // The longest answer body read from each path, generous for real answers: a reference's or a
    // web source's record is a few hundred bytes; an account's bookmarks list is about 200 bytes an
    // entry, so tens of thousands of entries still fit.
    static constexpr std::size_t largestRecordAnswer = 1024 * 1024;
    static constexpr std::size_t largestBookmarksAnswer = 16 * 1024 * 1024;

    // The sign-in installed a session: the listener, held weakly, hears it.
    void sessionStarted() {
        if (auto listener = sessionListener_.lock()) listener->sessionStarted();
    }
    void setSessionListener(std::weak_ptr<SessionListener> listener) { sessionListener_ = std::move(listener); }

private:
    std::weak_ptr<SessionListener> sessionListener_;
};

// What the session backend needs of the platform. The caller keeps all three alive for as long
// as a request it started may still answer.
struct SessionServices {
    platform::HttpClient& http;
    // Its workspace cookie store, asked for at each request: the store is made on first use.
    platform::Application& application;
    platform::MainLoop& loop;
};

// The backend over HTTPS with the desktop session cookie. Sends `body` to one of the three
// paths of the production origin and answers the response's JSON object (an empty object when
// the body is empty, not JSON or not an object). Fails with URLError badURL for any other path,
// with "LumaformBrowser" 401 when there is no usable session cookie, with "LumaformBrowser" and
// the status for a non-2xx answer (a redirect is never followed), with URLError
// badServerResponse when another address answered or the answer is longer than the path's
// largest (the client stops reading there), and passes other transfer errors through.
// The content's type is sent as it is, its file name (when there is one) encoded in a header
// of its own. Nothing throws.
class SessionBackend final : public Backend {
public:
    explicit SessionBackend(SessionServices services) : services_(services) {}
    void request(const std::string& path, const std::string& method, std::optional<std::string> body,
                 const Content& content, Done done) override;

private:
    SessionServices services_;
};

// `name` with every character outside the letters, marks and numbers written as
// percent-encoded UTF-8 bytes; bytes that are not valid UTF-8 are encoded one by one.
std::string encodeFileName(std::string_view name);

}  // namespace vantu::workspace
