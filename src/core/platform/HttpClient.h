#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Result.h"
#include "platform/MainLoop.h"

namespace vantu::platform {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    // The deadline from sending to the answer's last byte; none given (zero) is 60 s. Nothing in
    // the client cuts under it.
    Duration timeout = std::chrono::seconds(60);
    // The longest answer body the caller can use, in bytes. The client stops reading as soon
    // as the body passes it and the request fails with URLError answerTooLarge, so no answer
    // takes much more memory than this. Every caller names its own; the default accepts only
    // an empty body.
    std::size_t maxResponseBytes = 0;
    // Sending it twice does what sending it once does (a poll, a put, a removal). Such a request,
    // whatever its method, goes over a connection kept open from an earlier one; another POST
    // opens a connection of its own, so that nothing it does can be blamed on a connection the
    // server was closing. A GET, HEAD, PUT or DELETE is repeatable by its method alone.
    bool repeatable = false;
};

struct HttpResponse {
    int status = 0;
    // The address that answered.
    std::string url;
    Headers headers;
    std::string body;
};

// Native HTTPS. All requests share one session that neither stores nor adds cookies and keeps
// connections open for the next request; none follows a redirect (a redirect arrives as its own
// 3xx response). A body longer than the request's `maxResponseBytes` is never read whole: the
// request fails with URLError answerTooLarge instead.
class HttpClient {
public:
    using RequestId = std::uint64_t;
    virtual ~HttpClient() = default;
    virtual RequestId send(HttpRequest request, std::function<void(common::Result<HttpResponse>)> done) = 0;
    // The request completes with URLError cancelled.
    virtual void cancel(RequestId request) = 0;
};

}  // namespace vantu::platform
