#pragma once

#include <memory>
#include <string>

#include "capture/BrowserCapture.h"
#include "gtk/app/Compat.h"
#include "gtk/testing/TestChannel.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "workspace/Backend.h"

namespace vantu::gtkui {

// A development-only action through which the benchmark times the application's own native
// requests: "test-timed-requests" runs `count` requests of one kind one after another, each
// started when the one before has answered, and answers each one's duration on the main
// loop's clock. The kinds take the product's paths:
//   "bookmarks"  the browser's bookmarks list (the backend's GET, with the stored session)
//   "poll"       the sign-in's poll of attempt "attempt" with "verifier"
//   "upload"     the screenshot's upload of the file "file" as a reference
// The series stops at the first failure, which the answer names.
class TimedRequestHooks {
public:
    struct Targets {
        platform::MainLoop& loop;
        platform::HttpClient& http;
        workspace::Backend& backend;
        std::weak_ptr<capture::BrowserCapture> captures;
    };

    TimedRequestHooks(GtkApplication* application, Targets targets, TestChannel& channel);
    ~TimedRequestHooks();
    TimedRequestHooks(const TimedRequestHooks&) = delete;
    TimedRequestHooks& operator=(const TimedRequestHooks&) = delete;

private:
    struct Series;
    void run(const std::string& argument);
    void next(const std::shared_ptr<Series>& series);

    GtkApplication* application_;
    Targets targets_;
    TestChannel& channel_;
    AliveToken alive_ = std::make_shared<bool>(true);
};

}  // namespace vantu::gtkui
