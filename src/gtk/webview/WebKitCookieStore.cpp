/*
 * Reads and writes the engine's cookies asynchronously, translating between libsoup's cookies and
 * the platform's. Each operation gives its C callback a heap-allocated Call with the caller's
 * function and a weak token of the store. The callback takes the Call back into a unique_ptr,
 * completes the engine's operation, and runs the function only if the store still exists. Engine
 * errors are not passed on: a failed read gives an empty list, and a failed write completes like a
 * successful one.
 */
#include "gtk/webview/WebKitCookieStore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace vantu::gtkui {
namespace {

using std::chrono::system_clock;

// The range GDateTime can hold: 0001-01-01 to 9999-12-31T23:59:59 UTC.
constexpr std::int64_t kFirstUnixSecond = -62135596800;
constexpr std::int64_t kLastUnixSecond = 253402300799;

// While an operation is pending, only the C side's user data pointer refers to this object, so its
// callback must reclaim it exactly once.
template <typename Callback>
struct Call {
    std::weak_ptr<void> alive;
    Callback done;
};

template <typename Callback>
void run(Callback& done, auto&&... args) {
    if (!done) return;
    try {
        done(std::forward<decltype(args)>(args)...);
    } catch (...) {
        // Nothing may unwind through the main loop's C frames.
    }
}

// system_clock counts in units too fine for the year 9999; dates past its range saturate.
system_clock::time_point toTimePoint(GDateTime* date) {
    const std::int64_t seconds = g_date_time_to_unix(date);
    using std::chrono::duration_cast;
    // Where the clock ticks in 64-bit nanoseconds, the limit is 9223372036 whole seconds, in the
    // year 2262, so a cookie expiring in 9999 becomes time_point::max().
    const std::int64_t maxSeconds = duration_cast<std::chrono::seconds>(system_clock::duration::max()).count();
    const std::int64_t minSeconds = duration_cast<std::chrono::seconds>(system_clock::duration::min()).count();
    // Equality saturates too, because adding the microseconds to the last whole second could
    // already pass the clock's range.
    if (seconds >= maxSeconds) return system_clock::time_point::max();
    if (seconds <= minSeconds) return system_clock::time_point::min();
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::microseconds(g_date_time_get_microsecond(date))));
}

}  // namespace

WebKitCookieStore::WebKitCookieStore(WebKitCookieManager* manager)
    : manager_(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))), cancellable_(g_cancellable_new()) {}

WebKitCookieStore::~WebKitCookieStore() {
    // The token expires before the cancellation, so a callback completing because of it finds the
    // store gone and does not call its function.
    alive_.reset();
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_object_unref(manager_);
}

platform::Cookie WebKitCookieStore::fromSoup(SoupCookie* soup) {
    platform::Cookie cookie;
    auto text = [](const char* value) { return value ? std::string(value) : std::string(); };
    cookie.name = text(soup_cookie_get_name(soup));
    cookie.value = text(soup_cookie_get_value(soup));
    cookie.domain = text(soup_cookie_get_domain(soup));
    cookie.path = text(soup_cookie_get_path(soup));
    cookie.secure = soup_cookie_get_secure(soup);
    cookie.httpOnly = soup_cookie_get_http_only(soup);
    // A cookie without an expiry date lasts for the session, and the field then stays empty.
    if (GDateTime* expires = soup_cookie_get_expires(soup)) cookie.expires = toTimePoint(expires);
    return cookie;
}

SoupCookie* WebKitCookieStore::toSoup(const platform::Cookie& cookie) {
    // The age of -1 makes a session cookie, and a known expiry is set further down. The caller
    // owns the result and must free it.
    SoupCookie* soup =
        soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(), cookie.path.c_str(), -1);
    if (!soup) return nullptr;
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    if (cookie.expires) {
        const std::int64_t seconds =
            std::chrono::duration_cast<std::chrono::seconds>(cookie.expires->time_since_epoch()).count();
        // GLib returns null for a date outside its range, which would leave the cookie without its
        // expiry, so the seconds are clamped first.
        if (GDateTime* date = g_date_time_new_from_unix_utc(std::clamp(seconds, kFirstUnixSecond, kLastUnixSecond))) {
            soup_cookie_set_expires(soup, date);
            g_date_time_unref(date);
        }
    }
    return soup;
}

void WebKitCookieStore::allCookies(std::function<void(std::vector<platform::Cookie>)> done) {
    using Pending = Call<std::function<void(std::vector<platform::Cookie>)>>;
    auto* call = new Pending{alive_, std::move(done)};
    webkit_cookie_manager_get_all_cookies(
        manager_, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> call(static_cast<Pending*>(data));
            GError* error = nullptr;
            GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            std::vector<platform::Cookie> cookies;
            for (GList* item = list; item; item = item->next)
                cookies.push_back(fromSoup(static_cast<SoupCookie*>(item->data)));
            // The list and its cookies belong to this callback. The converted cookies hold their
            // own strings, so the originals can go before the caller's function runs.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            g_clear_error(&error);
            // This check follows the cleanup so that the list and the error are released even when
            // the store is gone.
            if (call->alive.expired()) return;
            run(call->done, std::move(cookies));
        },
        call);
}

void WebKitCookieStore::setCookie(const platform::Cookie& cookie, std::function<void()> done) {
    using Pending = Call<std::function<void()>>;
    auto* call = new Pending{alive_, std::move(done)};
    SoupCookie* soup = toSoup(cookie);
    if (!soup) {
        // Still answered on a later turn, like every other outcome.
        g_idle_add(
            [](gpointer data) -> gboolean {
                std::unique_ptr<Pending> call(static_cast<Pending*>(data));
                // Cancelling the cancellable does not reach an idle source, so the token alone
                // keeps the function from running after the store's destruction.
                if (!call->alive.expired()) run(call->done);
                return G_SOURCE_REMOVE;
            },
            call);
        return;
    }
    webkit_cookie_manager_add_cookie(
        manager_, soup, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> call(static_cast<Pending*>(data));
            GError* error = nullptr;
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            g_clear_error(&error);
            if (call->alive.expired()) return;
            run(call->done);
        },
        call);
    // The manager does not take ownership of the cookie, so it is freed here, although the
    // operation may still be pending.
    soup_cookie_free(soup);
}

}  // namespace vantu::gtkui
