#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/Error.h"

namespace vantu::platform {

class WebView;

// A download started by a web view (or by a response turned into one).
class Download {
public:
    virtual ~Download() = default;
    virtual std::string suggestedFilename() const = 0;
    virtual std::optional<std::string> sourceURL() const = 0;
    // The web view that started it, if it is still there.
    virtual WebView* webView() const = 0;
    virtual void cancel() = 0;

    // Asked once for a destination path; answering none cancels the download.
    std::function<void(const std::string& suggestedFilename, std::function<void(std::optional<std::string>)>)>
        onDecideDestination;
    std::function<void(const std::string& path)> onFinished;
    std::function<void(const common::Error&)> onFailed;
};

}  // namespace vantu::platform
