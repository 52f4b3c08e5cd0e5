/*
 * Declares a shared-owned adapter that keeps a reference on an engine download and turns its
 * signals into the platform download's callbacks.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "platform/WebView.h"

namespace vantu::gtkui {

// A WebKitDownload behind the platform download.
class WebKitDownloadAdapter : public platform::Download, public std::enable_shared_from_this<WebKitDownloadAdapter> {
public:
    WebKitDownloadAdapter(WebKitDownload* download, platform::WebView* view);
    ~WebKitDownloadAdapter() override;
    // Starts listening; `onDone` runs once the download has ended, failed or not.
    void connect(std::function<void(WebKitDownloadAdapter*)> onDone);

    std::string suggestedFilename() const override;
    std::optional<std::string> sourceURL() const override;
    platform::WebView* webView() const override { return view_; }
    void cancel() override;

private:
    static gboolean handleDecideDestination(WebKitDownload*, gchar*, gpointer);
    static void handleFailed(WebKitDownload*, GError*, gpointer);
    static void handleFinished(WebKitDownload*, gpointer);

    WebKitDownload* download_;
    // Borrowed: the adapter neither keeps the view alive nor deletes it.
    platform::WebView* view_;
    // Holds no name until the engine asks for a destination.
    std::string suggested_;
    std::function<void(WebKitDownloadAdapter*)> onDone_;
    // Set by the failure signal and read at the finish that follows it.
    bool failed_ = false;
    std::vector<SignalConnection> connections_;
};

}  // namespace vantu::gtkui
