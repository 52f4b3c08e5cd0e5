// The emulated workspace service: pages, backend, sign-in and the test controls.
// It works on transport-neutral records; Server.cpp binds it to libsoup.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Http.h"

namespace vantu::emulator {

struct Config {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string token;
};

// A scripted misbehaviour of one path, set through /__control/fault.
struct Fault {
    std::string path;
    std::string method;    // empty: every method
    int status = 0;        // 0: keep the real status (unless a body is forced, then 200)
    std::string location;  // for 3xx
    std::string body;      // "", "notjson", "emptyerror", "empty", "deep", "json", "endless"
    std::string json;      // literal body for body=json
    double delay = 0;      // seconds to stall before answering
    bool drop = false;     // close the connection without answering
    std::string cookie;    // wrong session cookie for an approved sign-in poll
    bool pass = false;     // run the real handler first, then replace its answer
    int times = -1;        // remaining uses; -1 until cleared

    bool replacesAnswer() const { return status != 0 || !body.empty(); }
    bool actsOnDispatch() const { return replacesAnswer() || delay > 0 || drop; }
    Json describe() const;
};

class Emulator {
public:
    explicit Emulator(Config config);

    const Config& config() const { return config_; }
    std::string origin() const;         // "https://127.0.0.1:PORT", no trailing slash, no ":443"
    std::string foreignOrigin() const;  // "https://localhost:PORT", likewise
    // The key-file lines that point a browser panel's search and reference sites at the demo's
    // own pages (its second host name, so they are another site than the workspace).
    std::string demoSettings() const;

    // Control requests are answered at once and never logged or faulted.
    bool isControl(const Request& request) const;
    Response control(const Request& request);

    // Records the request and answers the fault that applies to it, consuming one use.
    std::optional<Fault> admit(Request& request);
    // The real answer, optionally shaped by the fault taken in admit().
    Response answer(const Request& request, const std::optional<Fault>& fault);
    // How much of an endless answer has been written so far, and whether the client has left.
    void noteStream(const Request& request, std::uint64_t bytes, bool ended);

private:
    struct Session {
        enum class Kind { valid, expired, otherHost, otherPath };
        Kind kind = Kind::valid;
        double expiresAt = 0;  // 0: no expiry
        std::uint64_t order = 0;
    };
    struct Attempt {
        std::string id;
        std::string code;
        std::string challenge;
        std::string mode;
        double expiresAt = 0;
        enum class Status { pending, approved, expired } status = Status::pending;
        std::string session;  // minted on the first approved poll
        std::uint64_t order = 0;
        unsigned polls = 0;
    };
    struct Bookmark {
        std::string id;
        std::string url;
        std::string title;
        double createdAt = 0;
    };

    Response route(const Request& request, const std::optional<Fault>& fault);
    static Response faultAnswer(const Fault& fault);

    // Pages.cpp
    Response page(const Request& request);
    Response studioPage(const Request& request);
    Response developerPage(const Request& request);
    struct PageTarget {
        std::string key;
        std::string label;
        std::string href;
    };
    std::vector<PageTarget> pageTargets() const;
    std::string desktopScript(const Request& request, const std::string& page) const;
    Response editorPage(const Request& request);
    Response framePage(const Request& request, bool foreign);
    Response authorizePage(const Request& request);
    Response sessionPage(const Request& request);
    Response signOutPage(const Request& request);
    Response download(const Request& request);
    Response foreignPage(const Request& request);
    std::map<std::string, std::string> templateValues(const Request& request) const;
    bool signedIn(const Request& request) const;

    // DemoPages.cpp: the face a person sees in the demo run
    Response desktopPage(const Request& request);
    void demoStudio(const Request& request, std::map<std::string, std::string>& values) const;
    Response demoPage(const Request& request);  // /demo/: search, reference pages, pictures

    // BenchPage.cpp
    Response benchPage(const Request& request);

    // Backend.cpp
    Response signIn(const Request& request, const std::optional<Fault>& fault);
    Response signInStart(const Json& body);
    Response signInPoll(const Json& body, const std::optional<Fault>& fault);
    Response approveFromPage(const Request& request);
    Response bookmarks(const Request& request, const std::string& session);
    Response resources(const Request& request);
    Response webSources(const Request& request);
    Response fileRecord(const Request& request);
    Response updateFeed(const Request& request) const;
    // nullopt when the request may reach the backend; otherwise its refusal.
    std::optional<Response> refuseNative(const Request& request, std::string& session) const;
    std::string mintSession(Session::Kind kind, double lifetime);
    Attempt* findAttempt(const std::string& id);
    void expireAttempts();

    // Faults.cpp
    Response setFault(const Request& request);
    std::string takeCookieFault(const std::string& path, const std::string& method);

    // Control.cpp
    bool controlAllowed(const Request& request) const;
    void record(Request& request);
    void noteAnswer(const Request& request, const Response& response);
    Response requestLog(const Request& request);
    Response lastRequest(const Request& request);
    Response signInControl(const Request& request, const std::string& what);
    Response webSourceControl(const Request& request, const std::string& what);
    Response seedBookmarks(const Request& request);
    void reset();

    Config config_;
    std::uint64_t counter_ = 0;

    std::map<std::string, Session> sessions_;
    std::map<std::string, Attempt> attempts_;
    double attemptLifetime_ = 300;
    std::map<std::string, std::vector<Bookmark>> bookmarks_;  // by session value
    std::map<std::string, Json> webSources_;                  // by requestId
    std::deque<std::string> webSourceOrder_;
    std::map<std::string, Json> resources_;  // by id
    std::deque<std::string> resourceOrder_;
    std::map<std::string, std::string> referenceBodies_;  // by id, the latest few only
    std::deque<std::string> referenceBodyOrder_;
    std::string releaseVersion_;  // the feed's one release; empty: none
    std::vector<Fault> faults_;
    bool desktopChannelCheck_ = false;  // the desktop page checks the workspace channel
    std::deque<Json> requestLog_;
    std::map<std::string, Json> lastRequests_;  // by path
    std::deque<std::string> lastRequestOrder_;
    std::deque<Json> streams_;  // endless answers, oldest first
};

// Caps that keep a long test run's memory flat.
inline constexpr std::size_t maxSessions = 2000;
inline constexpr std::size_t maxAttempts = 500;
inline constexpr std::size_t maxBookmarksPerSession = 500;
inline constexpr std::size_t maxSeededBookmarks = 100000;
inline constexpr std::size_t maxWebSources = 500;
inline constexpr std::size_t maxResources = 500;
inline constexpr std::size_t maxReferenceBodies = 8;
inline constexpr std::size_t maxFaults = 64;
inline constexpr std::size_t maxLoggedRequests = 5000;
inline constexpr std::size_t maxLastRequestPaths = 100;
inline constexpr std::size_t maxStreams = 100;
inline constexpr std::size_t maxRecordedJsonBody = 256 * 1024;
inline constexpr std::size_t maxReferenceBytes = 20 * 1024 * 1024;

inline const std::string sessionCookieName = "__Host-lumaform-desktop";
inline const std::string pathSignIn = "/api/v1/desktop/sign-in";
inline const std::string pathBookmarks = "/api/v1/desktop/bookmarks";
inline const std::string pathResources = "/api/v1/production/resources";
inline const std::string pathWebSources = "/api/v1/production/web-sources";
inline const std::string pathUpdateFeed = "/updates/feed.json";
inline const std::string pathReleasePage = "/download/vantu-linux";
inline constexpr std::size_t maxReleaseVersion = 64;

}  // namespace vantu::emulator
