#include "signin/SignInFlow.h"

#include "common/Translate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/Json.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "navigation/NavigationPolicy.h"
#include "signin/AuthenticationRequest.h"
#include "signin/ProofKey.h"
#include "signin/SessionCookie.h"
#include "signin/SignInErrors.h"
#include "signin/StartAnswer.h"

namespace vantu::signin {

// Cancellation reaches whatever the task is waiting for: the request in flight (which then
// fails with URLError cancelled) or the 2-second wait (which then ends early, on a later turn).
class SignInFlow::Task : public std::enable_shared_from_this<SignInFlow::Task> {
public:
    Task(platform::MainLoop& loop, platform::HttpClient& http) : loop_(loop), http_(http) {}

    bool cancelled() const { return cancelled_; }

    void cancel() {
        if (cancelled_) return;
        cancelled_ = true;
        if (sleep_) {
            loop_.cancelTimer(*sleep_);
            sleep_.reset();
            auto wake = std::move(wake_);
            wake_ = nullptr;
            if (wake) loop_.post([wake] { wake(false); });
        }
        if (request_) {
            const auto request = *request_;
            request_.reset();
            http_.cancel(request);
        }
    }

    // The request in flight, until its answer arrives.
    void sending(std::optional<platform::HttpClient::RequestId> request) { request_ = request; }
    void answered() { request_.reset(); }

    // `wake(true)` after `delay`, or `wake(false)` on a later turn once the task is cancelled.
    // The wait holds the task only weakly: its owner keeps it.
    void sleep(platform::Duration delay, std::function<void(bool)> wake) {
        if (cancelled_) {
            loop_.post([wake = std::move(wake)] { wake(false); });
            return;
        }
        wake_ = std::move(wake);
        sleep_ = loop_.startTimer(delay, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) return;
            self->sleep_.reset();
            auto wake = std::move(self->wake_);
            self->wake_ = nullptr;
            if (wake) wake(true);
        });
    }

private:
    platform::MainLoop& loop_;
    platform::HttpClient& http_;
    bool cancelled_ = false;
    std::optional<platform::HttpClient::RequestId> request_;
    std::optional<platform::MainLoop::TimerId> sleep_;
    std::function<void(bool)> wake_;
};

namespace {

using common::Error;

std::shared_ptr<SignInFlow::Task> newTask(platform::MainLoop& loop, platform::HttpClient& http) {
    return std::make_shared<SignInFlow::Task>(loop, http);
}

// The first "Set-Cookie" field of the response, in the order received.
const std::string* setCookieField(const platform::HttpResponse& response) {
    for (const auto& [name, value] : response.headers)
        if (common::Text::asciiLowercase(name) == "set-cookie") return &value;
    return nullptr;
}

bool sameCookie(const platform::Cookie& a, const platform::Cookie& b) {
    return a.name == b.name && a.value == b.value && a.domain == b.domain && a.path == b.path;
}

}  // namespace

std::shared_ptr<SignInFlow> SignInFlow::create(Services services, Host host) {
    return std::shared_ptr<SignInFlow>(new SignInFlow(services, std::move(host)));
}

SignInFlow::SignInFlow(Services services, Host host) : services_(services), host_(std::move(host)) {}

SignInFlow::~SignInFlow() {
    if (signInTimer_) services_.loop.cancelTimer(*signInTimer_);
    if (auto task = std::move(signInTask_)) task->cancel();
}

platform::Alert SignInFlow::codeDialog(const std::string& code, SignInMode mode) {
    const bool signUp = mode == SignInMode::signUp;
    platform::Alert alert;
    alert.message = text::fill(text::tr(signUp ? N_("Sign-up code: {0}") : N_("Sign-in code: {0}")), {code});
    alert.informativeText =
        text::tr(signUp ? N_("Create your Vantu account in your browser, then confirm this matching code to connect "
                             "this computer. Studio access follows the current preview approval policy.")
                        : N_("Sign in in your browser, then confirm this matching code. Your Vantu account and saved "
                             "projects stay the same."));
    alert.buttons = {text::tr(signUp ? N_("Continue to sign up") : N_("Continue to sign in")), text::tr("Cancel")};
    return alert;
}

platform::Banner SignInFlow::codeBanner(const std::string& code, SignInMode mode) {
    const bool signUp = mode == SignInMode::signUp;
    return {text::fill(signUp ? text::tr("Sign-up code {0} · Confirm this code in your browser.")
                              : text::tr("Sign-in code {0} · Confirm this code in your browser."),
                       {code}),
            text::tr("Cancel")};
}

platform::Duration SignInFlow::expiryDelay(std::optional<double> expiresAt, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    if (!expiresAt) return duration_cast<platform::Duration>(missingExpiry);
    const double nowSeconds = duration<double>(now.time_since_epoch()).count();
    double seconds = *expiresAt - nowSeconds;
    // A NaN or anything short of a second waits one second; anything past the bound waits it.
    if (!(seconds >= static_cast<double>(shortestExpiry.count())))
        seconds = static_cast<double>(shortestExpiry.count());
    if (seconds > static_cast<double>(longestExpiry.count())) seconds = static_cast<double>(longestExpiry.count());
    return platform::Duration(static_cast<platform::Duration::rep>(std::ceil(seconds * 1000)));
}

// ---- The attempt -----------------------------------------------------------------------------

void SignInFlow::begin(SignInMode mode) {
    if (signingIn_) return;
    signingIn_ = true;
    if (onSigningInChange) onSigningInChange(true);
    auto task = newTask(services_.loop, services_.http);
    signInTask_ = task;
    // The task runs on a later turn, never inside the navigation decision that asked for it.
    std::weak_ptr<SignInFlow> weak = weak_from_this();
    services_.loop.post([weak, task, mode] {
        if (auto self = weak.lock()) self->start(task, mode);
    });
}

void SignInFlow::start(const std::shared_ptr<Task>& task, SignInMode mode) {
    if (task->cancelled() || signInTask_ != task) return;
    auto key = ProofKeys::make();
    if (!key) return startFailed(task, SignInError::site());
    const SignInBody body{
        {"action", "start"}, {"challenge", key->challenge}, {"transport", "browser"}, {"mode", modeText(mode)}};
    std::weak_ptr<SignInFlow> weak = weak_from_this();
    auto request = authenticationRequest(services_.http, services_.loop, body,
                                         [weak, task, mode, verifier = std::move(key->verifier)](HttpOutcome outcome) {
                                             task->answered();
                                             if (auto self = weak.lock())
                                                 self->started(task, mode, verifier, std::move(outcome));
                                         });
    task->sending(request);
}

void SignInFlow::started(const std::shared_ptr<Task>& task, SignInMode mode, const std::string& verifier,
                         HttpOutcome outcome) {
    // A cancelled start task ends silently.
    if (task->cancelled() || signInTask_ != task) return;
    // An answer too large to read is an invalid one.
    if (!outcome && common::URLError::isAnswerTooLarge(outcome.error()))
        return startFailed(task, SignInError::invalidResponse());
    if (!outcome) return startFailed(task, outcome.error());
    auto answer = StartAnswers::read(outcome.value().body, mode);
    if (!answer) return startFailed(task, answer.error());
    if (!host_.window) return startFailed(task, SignInError::site());
    const StartAnswer& accepted = answer.value();

    // The attempt is accepted: its code in the title, its identifier, its expiry.
    host_.window->setTitle(text::tr(codeTitlePrefix) + accepted.code);
    signInAttempt_ = accepted.id;
    code_ = accepted.code;
    mode_ = mode;
    std::weak_ptr<SignInFlow> weak = weak_from_this();
    signInTimer_ =
        services_.loop.startTimer(expiryDelay(accepted.expiresAt, services_.loop.wallNow()), [weak, id = accepted.id] {
            if (auto self = weak.lock()) self->expired(id);
        });

    // The code dialog, whose first button opens the browser.
    codeDialogAttempt_ = accepted.id;
    services_.sheets.present(*host_.window, codeDialog(accepted.code, mode),
                             [weak, id = accepted.id, url = accepted.url, verifier](platform::AlertResponse response) {
                                 if (auto self = weak.lock()) self->codeDialogEnded(id, url, verifier, response);
                             });
}

void SignInFlow::startFailed(const std::shared_ptr<Task>& task, const Error& error) {
    if (task->cancelled() || signInTask_ != task) return;
    finish();
    showError(error);
}

void SignInFlow::codeDialogEnded(const std::string& id, const std::string& url, const std::string& verifier,
                                 platform::AlertResponse response) {
    if (codeDialogAttempt_ == id) codeDialogAttempt_.reset();
    if (response.button != 0) {
        // "Cancel", or ended by expiry or cancellation (which finish again right after). A dialog
        // of an attempt that has already ended leaves the current state alone.
        if (isCurrent(id)) finish();
        return;
    }
    if (!isCurrent(id)) return;
    // The code stays in sight, with a way out, while the person is in the browser.
    if (host_.window) {
        std::weak_ptr<SignInFlow> weak = weak_from_this();
        host_.window->showBanner(codeBanner(code_, mode_), [weak] {
            if (auto self = weak.lock()) self->cancel();
        });
        bannerShown_ = true;
    }
    if (services_.desktop.openURL(url)) return awaitBrowser(id, verifier);
    if (!host_.offerAddress) {
        finish();
        return showError(SignInError::browser());
    }
    std::weak_ptr<SignInFlow> weak = weak_from_this();
    host_.offerAddress(url, [weak, id, verifier](bool copied) {
        auto self = weak.lock();
        if (!self || !self->isCurrent(id)) return;
        if (!copied) return self->finish();
        self->awaitBrowser(id, verifier);
    });
}

void SignInFlow::awaitBrowser(const std::string& id, const std::string& verifier) {
    // The polling task replaces the finished start task.
    auto task = newTask(services_.loop, services_.http);
    signInTask_ = task;
    poll(task, id, verifier);
}

void SignInFlow::expired(const std::string& id) {
    if (!isCurrent(id)) return;
    signInTimer_.reset();  // it has fired
    auto task = signInTask_;
    abortCodeDialog();
    finish();
    if (task) task->cancel();
    showError(SignInError::expired());
}

void SignInFlow::cancel() {
    if (!signingIn_) return;
    auto task = signInTask_;
    abortCodeDialog();
    finish();
    if (task) task->cancel();
}

void SignInFlow::finish() {
    if (signInTimer_) {
        services_.loop.cancelTimer(*signInTimer_);
        signInTimer_.reset();
    }
    signInAttempt_.reset();
    signingIn_ = false;
    signInTask_.reset();
    code_.clear();
    if (host_.window) {
        host_.window->setTitle(windowTitle);
        if (std::exchange(bannerShown_, false)) host_.window->hideBanner();
    }
    if (host_.pageEvents) host_.pageEvents->authFinished();
    if (onSigningInChange) onSigningInChange(false);
}

void SignInFlow::abortCodeDialog() {
    if (!codeDialogAttempt_ || !isCurrent(*codeDialogAttempt_) || !host_.window) return;
    if (services_.sheets.hasSheet(*host_.window)) services_.sheets.abortSheet(*host_.window);
}

void SignInFlow::showError(const Error& error) {
    if (host_.showError) host_.showError(error);
}

// ---- The exchange ----------------------------------------------------------------------------

void SignInFlow::poll(const std::shared_ptr<Task>& task, const std::string& id, const std::string& verifier) {
    if (!isCurrent(id)) return;
    if (task->cancelled()) return pollFailed(id, common::URLError::cancelled());
    const SignInBody body{{"action", "poll"}, {"id", id}, {"verifier", verifier}};
    std::weak_ptr<SignInFlow> weak = weak_from_this();
    auto request =
        authenticationRequest(services_.http, services_.loop, body, [weak, task, id, verifier](HttpOutcome outcome) {
            task->answered();
            if (auto self = weak.lock()) self->polled(task, id, verifier, std::move(outcome));
        });
    task->sending(request);
}

void SignInFlow::polled(const std::shared_ptr<Task>& task, const std::string& id, const std::string& verifier,
                        HttpOutcome outcome) {
    if (!isCurrent(id)) return;
    // An answer too large to read verifies nothing.
    if (!outcome && common::URLError::isAnswerTooLarge(outcome.error()))
        return pollFailed(id, SignInError::unverifiedSession());
    if (!outcome) return pollFailed(id, outcome.error());
    auto answer = common::Json::read(outcome.value().body);
    if (answer.is_discarded()) return pollFailed(id, JSONError::notJSON());
    std::string status;
    if (answer.is_object())
        if (auto it = answer.find("status"); it != answer.end() && it->is_string()) status = it->get<std::string>();

    if (status == "pending") {
        std::weak_ptr<SignInFlow> weak = weak_from_this();
        std::weak_ptr<Task> weakTask = task;
        task->sleep(pollInterval, [weak, weakTask, id, verifier](bool slept) {
            auto self = weak.lock();
            if (!self) return;
            if (!slept) return self->pollFailed(id, common::URLError::cancelled());
            if (auto current = weakTask.lock()) self->poll(current, id, verifier);
        });
        return;
    }
    if (status == "approved") return approved(id, outcome.value());
    pollFailed(id, SignInError::unverifiedSession());
}

void SignInFlow::approved(const std::string& id, const platform::HttpResponse& response) {
    const std::string* field = setCookieField(response);
    if (!field || !services_.cookieParser) return pollFailed(id, SignInError::unverifiedSession());
    auto cookies = services_.cookieParser->parseSetCookie(*field, navigation::NavigationPolicy::productionURL());
    if (cookies.empty()) return pollFailed(id, SignInError::unverifiedSession());
    const platform::Cookie cookie = cookies.front();
    if (!SessionCookie::acceptable(cookie, services_.loop.wallNow()))
        return pollFailed(id, SignInError::unverifiedSession());

    std::weak_ptr<SignInFlow> weak = weak_from_this();
    services_.cookies.setCookie(cookie, [weak, id, cookie] {
        if (auto self = weak.lock()) self->stored(id, cookie);
    });
}

// The store answers whether or not it took the cookie; reading it back tells which.
void SignInFlow::stored(const std::string& id, const platform::Cookie& cookie) {
    if (!isCurrent(id)) return;
    std::weak_ptr<SignInFlow> weak = weak_from_this();
    services_.cookies.allCookies([weak, id, cookie](std::vector<platform::Cookie> all) {
        if (auto self = weak.lock()) self->confirmed(id, cookie, all);
    });
}

void SignInFlow::confirmed(const std::string& id, const platform::Cookie& cookie,
                           const std::vector<platform::Cookie>& all) {
    if (!isCurrent(id)) return;
    const bool held =
        std::any_of(all.begin(), all.end(), [&](const platform::Cookie& c) { return sameCookie(c, cookie); });
    if (!held) return pollFailed(id, SignInError::unverifiedSession());
    finish();
    if (services_.backend) services_.backend->sessionStarted();
    if (host_.load) host_.load(navigation::NavigationPolicy::landingURL());
}

void SignInFlow::pollFailed(const std::string& id, const Error& error) {
    if (!isCurrent(id)) return;
    finish();
    showError(error);
}

}  // namespace vantu::signin
