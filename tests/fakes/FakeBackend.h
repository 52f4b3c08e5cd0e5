#pragma once

#include <deque>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "workspace/Backend.h"

namespace vantu::fakes {

// The account's backend: every request waits, in order, for the test's answer.
class FakeBackend : public workspace::Backend {
public:
    struct Call {
        std::string path, method;
        std::optional<std::string> body;
        workspace::Content content;
        workspace::Done done;
    };

    void request(const std::string& path, const std::string& method, std::optional<std::string> body,
                 const workspace::Content& content, workspace::Done done) override {
        calls.push_back({path, method, std::move(body), content, std::move(done)});
        ++sent;
    }

    const Call& next() const { return calls.front(); }
    nlohmann::json nextBody() const { return nlohmann::json::parse(next().body.value_or("null")); }
    // Answers the oldest request.
    void answer(workspace::Result result) {
        auto call = std::move(calls.front());
        calls.pop_front();
        call.done(std::move(result));
    }
    // Answers the newest request.
    void answerLatest(workspace::Result result) {
        auto call = std::move(calls.back());
        calls.pop_back();
        call.done(std::move(result));
    }
    void list(const nlohmann::json& entries) { answer(nlohmann::json{{"bookmarks", entries}}); }

    std::deque<Call> calls;
    int sent = 0;
};

}  // namespace vantu::fakes
