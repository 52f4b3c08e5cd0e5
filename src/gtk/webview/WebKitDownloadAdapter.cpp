/*
 * Drives one engine download from its signals. Choosing a destination, failing and finishing each
 * reach a static handler, which recovers the adapter and passes the news to a callback the owner
 * has set. A shared_ptr must own the adapter before these signals arrive, since the destination
 * answer may come later and holds only a weak reference.
 */
#include "gtk/webview/WebKitDownloadAdapter.h"

#include "gtk/webview/WebKitErrors.h"

namespace vantu::gtkui {

WebKitDownloadAdapter::WebKitDownloadAdapter(WebKitDownload* download, platform::WebView* view)
    : download_(download), view_(view) {
    g_object_ref(download_);
}

WebKitDownloadAdapter::~WebKitDownloadAdapter() {
    // The handlers hold a raw pointer to this adapter, so they are disconnected while the download
    // is still referenced.
    connections_.clear();
    g_object_unref(download_);
}

void WebKitDownloadAdapter::connect(std::function<void(WebKitDownloadAdapter*)> onDone) {
    onDone_ = std::move(onDone);
    connections_.emplace_back(download_, "decide-destination", G_CALLBACK(handleDecideDestination), this);
    connections_.emplace_back(download_, "failed", G_CALLBACK(handleFailed), this);
    connections_.emplace_back(download_, "finished", G_CALLBACK(handleFinished), this);
}

gboolean WebKitDownloadAdapter::handleDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* self = static_cast<WebKitDownloadAdapter*>(data);
    self->suggested_ = text(suggested);
    if (!self->onDecideDestination) {
        webkit_download_cancel(download);
        return TRUE;
    }
    std::weak_ptr<WebKitDownloadAdapter> weak = self->weak_from_this();
    self->onDecideDestination(self->suggested_, [weak](std::optional<std::string> path) {
        auto self = weak.lock();
        if (!self) return;
        if (!path) return webkit_download_cancel(self->download_);
        // Set before the destination, so that an existing file at the chosen path is replaced.
        webkit_download_set_allow_overwrite(self->download_, TRUE);
        webkit_download_set_destination(self->download_, path->c_str());
    });
    // TRUE with no destination yet makes the engine wait for the answer.
    return TRUE;
}

void WebKitDownloadAdapter::handleFailed(WebKitDownload*, GError* error, gpointer data) {
    auto* self = static_cast<WebKitDownloadAdapter*>(data);
    self->failed_ = true;
    if (self->onFailed) self->onFailed(errorFromEngine(error));
}

void WebKitDownloadAdapter::handleFinished(WebKitDownload* download, gpointer data) {
    auto* self = static_cast<WebKitDownloadAdapter*>(data);
    // A failed download also finishes; that finish is only clean-up.
    if (!self->failed_ && self->onFinished) self->onFinished(text(webkit_download_get_destination(download)));
    // A copy, because the callback may drop the last reference to this adapter, and onDone_ with
    // it, while it runs; nothing touches self afterwards.
    auto done = self->onDone_;
    if (done) done(self);
}

std::string WebKitDownloadAdapter::suggestedFilename() const { return suggested_; }

std::optional<std::string> WebKitDownloadAdapter::sourceURL() const {
    WebKitURIRequest* request = webkit_download_get_request(download_);
    if (!request) return std::nullopt;
    return text(webkit_uri_request_get_uri(request));
}

void WebKitDownloadAdapter::cancel() { webkit_download_cancel(download_); }

}  // namespace vantu::gtkui
