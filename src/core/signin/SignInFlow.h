#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Error.h"
#include "common/Result.h"
#include "common/Translate.h"
#include "page/PageEvents.h"
#include "platform/CookieParser.h"
#include "platform/CookieStore.h"
#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/SheetPresenter.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "signin/SignInMode.h"
#include "workspace/Backend.h"

namespace vantu::signin {

// Desktop sign-in: the attempt with its proof key and matching code, the
// code dialog on the main window, the default browser, the expiry timer, the polling exchange
// and the installation of the session cookie. The application delegate owns one and forwards
// `beginSignIn`, `cancelSignIn` and `finishSignIn` to it.
//
// Everything runs on the main loop. Every continuation (an HTTP answer, the 2-second wait, the
// code dialog, the timer, the cookie store) first compares the current attempt with its own and
// does nothing on a mismatch. Nothing of an attempt is logged or written anywhere.
class SignInFlow : public std::enable_shared_from_this<SignInFlow> {
public:
    struct Services {
        platform::MainLoop& loop;
        platform::HttpClient& http;
        platform::SheetPresenter& sheets;
        platform::Desktop& desktop;
        // The workspace web view's cookie store, where the session cookie goes.
        platform::CookieStore& cookies;
        // RFC 6265 reading of "Set-Cookie"; none accepts no cookie at all.
        const platform::CookieParser* cookieParser = nullptr;
        // Told of each session installed; none tells nobody.
        workspace::Backend* backend = nullptr;
    };
    // What the owner lends: the main window and the workspace web view (both alive for the
    // whole attempt), the load-failure alert and the workspace load.
    struct Host {
        std::shared_ptr<platform::Window> window;
        // The workspace page, told when an attempt ends.
        std::shared_ptr<page::PageEvents> pageEvents;
        std::function<void(const common::Error&)> showError;
        std::function<void(const std::string&)> load;
        // Offers the authorisation address no browser opened; `done` answers whether it was
        // copied, which lets the attempt go on. None ends the attempt with an error instead.
        std::function<void(const std::string& url, std::function<void(bool copied)> done)> offerAddress = nullptr;
    };

    // The cancellable work of one attempt: the start task, then the polling task. Cancelling
    // cancels the request in flight or ends the 2-second wait early.
    class Task;

    static std::shared_ptr<SignInFlow> create(Services services, Host host);
    ~SignInFlow();
    SignInFlow(const SignInFlow&) = delete;
    SignInFlow& operator=(const SignInFlow&) = delete;

    // `beginSignIn(register:)`: starts an attempt unless one runs.
    void begin(SignInMode mode);
    // `cancelSignIn`: ends the current attempt without an error; nothing at all when none runs.
    void cancel();
    // `finishSignIn()`: the common end of every attempt. Resets the state, gives the main window
    // its title back and dispatches "lumaform-auth-finished" into the workspace page.
    void finish();

    // The attempt's state, for the owner and the tests.
    bool signingIn() const { return signingIn_; }
    const std::optional<std::string>& attempt() const { return signInAttempt_; }
    bool hasTask() const { return signInTask_ != nullptr; }
    bool hasTimer() const { return signInTimer_.has_value(); }
    // Told when an attempt starts and when it ends.
    std::function<void(bool signingIn)> onSigningInChange;

    static constexpr const char* windowTitle = "Vantu";
    static constexpr const char* codeTitlePrefix = N_("Vantu · Sign-in code ");
    static constexpr std::chrono::seconds pollInterval{2};
    static constexpr std::chrono::seconds missingExpiry{300};
    static constexpr std::chrono::seconds shortestExpiry{1};
    // An "expiresAt" further out than this is held to it, so the timer cannot overflow and the
    // attempt (and its polling) still ends.
    static constexpr std::chrono::seconds longestExpiry{3600};

    // The dialog that shows the matching code.
    static platform::Alert codeDialog(const std::string& code, SignInMode mode);
    // The main window's banner that keeps the code in sight while the browser is used.
    static platform::Banner codeBanner(const std::string& code, SignInMode mode);
    // The delay of the expiry timer for `expiresAt` (seconds since 1970, none when the answer
    // had no number) at wall-clock `now`: at least 1 s, 300 s when missing, at most an hour.
    static platform::Duration expiryDelay(std::optional<double> expiresAt, std::chrono::system_clock::time_point now);

private:
    SignInFlow(Services services, Host host);

    using HttpOutcome = common::Result<platform::HttpResponse>;

    void start(const std::shared_ptr<Task>& task, SignInMode mode);
    void started(const std::shared_ptr<Task>& task, SignInMode mode, const std::string& verifier, HttpOutcome outcome);
    void startFailed(const std::shared_ptr<Task>& task, const common::Error& error);
    void codeDialogEnded(const std::string& id, const std::string& url, const std::string& verifier,
                         platform::AlertResponse response);
    void expired(const std::string& id);
    // The browser step of the attempt: the banner, then the polling.
    void awaitBrowser(const std::string& id, const std::string& verifier);

    void poll(const std::shared_ptr<Task>& task, const std::string& id, const std::string& verifier);
    void polled(const std::shared_ptr<Task>& task, const std::string& id, const std::string& verifier,
                HttpOutcome outcome);
    void approved(const std::string& id, const platform::HttpResponse& response);
    void stored(const std::string& id, const platform::Cookie& cookie);
    void confirmed(const std::string& id, const platform::Cookie& cookie, const std::vector<platform::Cookie>& all);
    void pollFailed(const std::string& id, const common::Error& error);

    bool isCurrent(const std::string& id) const { return signInAttempt_ && *signInAttempt_ == id; }
    void showError(const common::Error& error);
    // Ends the code dialog with the abort response, if it is still up for the current attempt.
    void abortCodeDialog();

    Services services_;
    Host host_;

    // The attempt's state, in this order.
    std::shared_ptr<Task> signInTask_;
    bool signingIn_ = false;
    std::optional<std::string> signInAttempt_;
    std::optional<platform::MainLoop::TimerId> signInTimer_;

    // The attempt whose code dialog has been presented and has not ended yet.
    std::optional<std::string> codeDialogAttempt_;
    // The current attempt's code and kind, for its banner.
    std::string code_;
    SignInMode mode_ = SignInMode::signIn;
    bool bannerShown_ = false;
};

}  // namespace vantu::signin
