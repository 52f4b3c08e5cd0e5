#pragma once

#include <vector>

#include "platform/HttpClient.h"

namespace vantu::fakes {

// Holds every request until the test answers it.
class FakeHttpClient : public platform::HttpClient {
public:
    struct Pending {
        RequestId id;
        platform::HttpRequest request;
        std::function<void(common::Result<platform::HttpResponse>)> done;
    };

    RequestId send(platform::HttpRequest request,
                   std::function<void(common::Result<platform::HttpResponse>)> done) override {
        sent.push_back(request);
        pending.push_back({++lastId_, std::move(request), std::move(done)});
        return lastId_;
    }
    void cancel(RequestId id) override {
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->id == id) {
                auto done = std::move(it->done);
                pending.erase(it);
                done(common::URLError::cancelled());
                return;
            }
    }
    // Answers the oldest pending request. A response whose body is longer than the request
    // accepts fails it with URLError answerTooLarge instead, as the real client does.
    void answer(common::Result<platform::HttpResponse> result) {
        auto p = std::move(pending.front());
        pending.erase(pending.begin());
        if (result && result.value().body.size() > p.request.maxResponseBytes)
            return p.done(common::URLError::answerTooLarge());
        p.done(std::move(result));
    }
    void answer(int status, std::string body, std::string url = {}) {
        platform::HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        response.url = url.empty() ? pending.front().request.url : url;
        answer(common::Result<platform::HttpResponse>(std::move(response)));
    }

    std::vector<platform::HttpRequest> sent;
    std::vector<Pending> pending;

private:
    RequestId lastId_ = 0;
};

}  // namespace vantu::fakes
