// Checks the frame-tagged page channel against a real engine: two local HTTP origins, a main page
// with a same-origin and a cross-origin iframe, each posting through
// window.webkit.messageHandlers.lumaformWorkspace. Runs the page twice: once where the engine
// defines no window.webkit of its own, and once where a user-content-manager handler makes it do so.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gtk/app/GLibMainLoop.h"
#include "gtk/webview/WebKitWebViewAdapter.h"
#include "gtk/webview/WebProcessExtension.h"

namespace {

using nlohmann::json;
using vantu::platform::ScriptMessage;

int portA = 0;  // main page and same-origin iframe
int portB = 0;  // cross-origin iframes

std::string origin(int port) { return "http://127.0.0.1:" + std::to_string(port); }

const json kMainBody = json::parse(R"({"kind": "main", "flag": true, "off": false,
    "list": [1, "two", false, null, [3]], "nested": {"a": {"b": [{"c": 1.5}]}},
    "text": "\u00fcn\u00efc\u00f6de \u2713", "none": null})");

// Replaces the first occurrence only and leaves the text alone when the token is absent.
void replace(std::string& text, const std::string& token, const std::string& value) {
    if (auto at = text.find(token); at != std::string::npos) text.replace(at, token.size(), value);
}

// The script posts the body, tries values that cannot be serialised, then makes every tampering
// attempt, each in its own try so that one throwing does not stop the rest. It posts through the
// handler it took first. On its first load the "same" frame gives up its postMessage and is sent
// to /cross2; on the second load the kept function is called and must be refused. The `settled`
// flag lets only one "stale" report out, and after 3 seconds the answer is "unsettled", well
// inside main()'s 30 second limit.
std::string mainPage() {
    std::string page = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
const h = window.webkit.messageHandlers.lumaformWorkspace;
h.postMessage(@BODY@);
(async () => {
  const outcome = async (v) => { try { await h.postMessage(v); return 'resolved'; } catch (e) { return 'rejected'; } };
  const undef = await outcome(undefined);
  const fn = await outcome(function () {});
  let value = 'unset';
  try { value = await h.postMessage({kind: 'ping'}); } catch (e) { value = 'rejected'; }
  h.postMessage({kind: 'results', undef, fn, resolvedUndefined: value === undefined});
})();
const original = h, originalPost = h.postMessage;
const engineNamespace = Object.getPrototypeOf(window.webkit) !== Object.prototype;
const other = typeof (window.webkit.messageHandlers.probeOther || {}).postMessage;
[
  () => { window.webkit.messageHandlers.lumaformWorkspace = {postMessage() {}}; },
  () => { delete window.webkit.messageHandlers.lumaformWorkspace; },
  () => { Object.defineProperty(window.webkit.messageHandlers, 'lumaformWorkspace', {value: {}}); },
  () => { window.webkit.messageHandlers = {}; },
  () => { Object.defineProperty(window.webkit, 'messageHandlers', {value: {}}); },
  () => { delete window.webkit.messageHandlers; },
  () => { window.webkit = {}; },
  () => { Object.defineProperty(window, 'webkit', {value: {}}); },
  () => { delete window.webkit; },
  () => { Object.defineProperty(AdwWindowAdapter.prototype, 'webkit', {get() { return {}; }}); },
  () => { Object.defineProperty(Object.getPrototypeOf(window.webkit), 'messageHandlers', {get() { return {}; }}); },
  () => { h.postMessage = function () {}; },
  () => { Object.setPrototypeOf(h, {postMessage() {}}); },
].forEach(f => { try { f(); } catch (e) {} });
let intact = false;
try { intact = window.webkit.messageHandlers.lumaformWorkspace === original && original.postMessage === originalPost; } catch (e) {}
h.postMessage({kind: 'tamper', intact, engineNamespace, other});

let sameLoads = 0, kept = null;
function sameLoaded(frame) {
  if (++sameLoads === 1) {
    kept = frame.contentWindow.webkit.messageHandlers.lumaformWorkspace.postMessage;
    frame.src = '@B@/cross2';
    return;
  }
  let settled = false;
  const report = (outcome) => { if (!settled) { settled = true; h.postMessage({kind: 'stale', outcome}); } };
  try {
    Promise.resolve(kept({kind: 'stale-leak'})).then(() => report('resolved'), () => report('rejected'));
  } catch (e) { report('threw'); }
  setTimeout(() => report('unsettled'), 3000);
}
</script></head><body>
<iframe id="same" src="/same" onload="sameLoaded(this)"></iframe>
<iframe id="cross" src="@B@/cross"></iframe>
<iframe id="hop" src="/hop1"></iframe>
<iframe id="sandboxed" sandbox="allow-scripts" src="/boxed"></iframe>
</body></html>)HTML";
    // The dumped JSON is also a valid JavaScript literal, so it goes into the script unquoted.
    replace(page, "@BODY@", kMainBody.dump());
    // Called twice because replace() changes one occurrence at a time and the page has two: the
    // /cross2 address in the script and the /cross iframe.
    replace(page, "@B@", origin(portB));
    replace(page, "@B@", origin(portB));
    return page;
}

// `then` runs only once the promise resolves. For hop1 this means the frame navigates after its
// message was delivered; leaving earlier could lose the message or tag it with the next document.
// `kind` lands inside a single-quoted literal, so it must hold no quote.
std::string framePage(const std::string& kind, const std::string& then = {}) {
    return R"(<!doctype html><html><body><script>
window.webkit.messageHandlers.lumaformWorkspace.postMessage({kind: ')" +
           kind + "'}).then(() => { " + then + " });\n</script></body></html>";
}

// One handler serves both ports; `data` is the number given to listen(), 0 for the main origin and
// 1 for the other. Paths belong to one origin each: /cross on the main port is a 404, so a frame
// loaded from the wrong origin cannot pass by accident.
void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    const bool isA = GPOINTER_TO_INT(data) == 0;
    std::string body;
    if (isA && g_strcmp0(path, "/main") == 0)
        body = mainPage();
    else if (isA && g_strcmp0(path, "/same") == 0)
        body = framePage("same");
    else if (isA && g_strcmp0(path, "/boxed") == 0)
        body = framePage("sandboxed");
    else if (isA && g_strcmp0(path, "/hop1") == 0)
        body = framePage("hop1", "location.href = '/hop2';");
    else if (isA && g_strcmp0(path, "/hop2") == 0)
        body = framePage("hop2");
    else if (!isA && g_strcmp0(path, "/cross") == 0)
        body = framePage("cross");
    else if (!isA && g_strcmp0(path, "/cross2") == 0)
        body = framePage("cross2");
    // No page is empty, so an empty body means that no path matched.
    if (body.empty()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    // The body is a local string that dies on return, hence the copy.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, body.data(), body.size());
}

// Starts a server on a port the system picks, so parallel runs do not collide, and returns that
// port, or 0 on failure. `which` reaches serve() as its user data.
int listen(int which) {
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, serve, GINT_TO_POINTER(which), nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::fprintf(stderr, "cannot listen: %s\n", error->message);
        return 0;
    }
    GSList* uris = soup_server_get_uris(server);
    const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;  // the server lives for the whole run
}

struct Check {
    std::string name;
    bool passed;
    std::string detail;
};
std::vector<Check> checks;

// Only records the result; a failed check stops nothing, so the run reports all of them at the
// end.
void check(const std::string& name, bool passed, const std::string& detail = {}) {
    checks.push_back({name, passed, detail});
}

std::string describe(const ScriptMessage& m) {
    return "isMainFrame=" + std::to_string(m.frame.isMainFrame) + " frameURI=" + m.frame.frameURL +
           " origin=" + m.frame.protocol + "://" + m.frame.host + ":" + std::to_string(m.frame.port) +
           " body=" + m.body.dump();
}

// The run is complete when each of these has arrived. "stale-leak" is left out on purpose: if it
// arrives, the refused function did get through, and it counts as a stray.
const std::vector<std::string> kExpectedKinds = {"main",   "ping",  "results", "tamper", "same",     "cross",
                                                 "cross2", "stale", "hop1",    "hop2",   "sandboxed"};

// What the view's delegate hears of the channel.
struct Messages : vantu::platform::WebViewDelegate {
    // Must be set before a message is delivered, since calling an empty std::function throws.
    std::function<void(const ScriptMessage&)> onMessage;
    void scriptMessageReceived(vantu::platform::WebView&, const ScriptMessage& message) override { onMessage(message); }
};

// The state of one view and its page. Runs are allocated once and never freed, because the message
// callback keeps a plain pointer to its run.
struct Run {
    std::string label;
    bool engineNamespace = false;
    WebKitWebView* view = nullptr;
    // The application's own reading of the channel.
    std::unique_ptr<vantu::gtkui::WebKitWebViewAdapter> adapter;
    std::shared_ptr<Messages> messages = std::make_shared<Messages>();
    // Messages by the "kind" in their body, in order of arrival.
    std::map<std::string, std::vector<ScriptMessage>> received;
    bool complete = false;
};

std::vector<Run*> runs;
GMainLoop* loop = nullptr;

// Looks only for presence. Duplicates and unexpected kinds do not hold up the end; evaluate()
// counts them.
bool allArrived(const Run& run) {
    for (const auto& kind : kExpectedKinds)
        if (!run.received.count(kind)) return false;
    return true;
}

// Called once by each run as it completes, but only the last call gets past the loop, so a single
// timer is started.
void finishWhenDone() {
    for (const Run* run : runs)
        if (!run->complete) return;
    // A short grace period, so duplicates or strays are still counted.
    g_timeout_add(
        400,
        [](gpointer) -> gboolean {
            g_main_loop_quit(loop);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// Compares the first message of the kind; a second one is caught by the count in evaluate(). The
// defaults fit the documents served from 127.0.0.1.
void expectTags(const Run& run, const char* kind, bool isMain, const std::string& url, int port,
                const std::string& protocol = "http", const std::string& host = "127.0.0.1") {
    const std::string name = run.label + ": " + kind + " frame tags";
    auto found = run.received.find(kind);
    if (found == run.received.end()) {
        check(name, false, "no message");
        return;
    }
    const ScriptMessage& m = found->second.front();
    check(name,
          m.frame.isMainFrame == isMain && m.frame.frameURL == url && m.frame.protocol == protocol &&
              m.frame.host == host && m.frame.port == port,
          describe(m));
}

// Points into the run's map, or is null when the kind never arrived, which the callers turn into a
// failed check.
const json* body(const Run& run, const char* kind) {
    auto found = run.received.find(kind);
    return found == run.received.end() ? nullptr : &found->second.front().body;
}

// Runs after the main loop has ended, so nothing is added to `received` while it reads.
void evaluate(const Run& run) {
    expectTags(run, "main", true, origin(portA) + "/main", portA);
    expectTags(run, "same", false, origin(portA) + "/same", portA);
    expectTags(run, "cross", false, origin(portB) + "/cross", portB);
    expectTags(run, "cross2", false, origin(portB) + "/cross2", portB);
    expectTags(run, "hop1", false, origin(portA) + "/hop1", portA);
    expectTags(run, "hop2", false, origin(portA) + "/hop2", portA);
    // A sandboxed document has an opaque origin, whatever its address: no parts to trust.
    expectTags(run, "sandboxed", false, origin(portA) + "/boxed", 0, "", "");
    expectTags(run, "tamper", true, origin(portA) + "/main", portA);

    const json* main = body(run, "main");
    check(run.label + ": body JSON round-trips", main && *main == kMainBody, main ? main->dump() : "no message");

    const json* results = body(run, "results");
    check(run.label + ": undefined and functions are rejected, a delivered message resolves with undefined",
          results && results->value("undef", "") == "rejected" && results->value("fn", "") == "rejected" &&
              results->value("resolvedUndefined", false) == true,
          results ? results->dump() : "no message");

    const json* tamper = body(run, "tamper");
    check(run.label + ": page script cannot replace the handler", tamper && tamper->value("intact", false) == true,
          tamper ? tamper->dump() : "no message");
    // The fallback is the opposite of the expected value, so a missing field fails: in the plain
    // run it reads as true where false is wanted. "probeOther" must be a function only where
    // startRun() registered it.
    check(run.label + (run.engineNamespace ? ": engine namespace kept with its own handlers"
                                           : ": channel installed where the engine defines no namespace"),
          tamper && tamper->value("engineNamespace", !run.engineNamespace) == run.engineNamespace &&
              tamper->value("other", "") == (run.engineNamespace ? "function" : "undefined"),
          tamper ? tamper->dump() : "no message");

    // Both halves matter: the promise must reject and the message must not arrive. "resolved",
    // "threw" and "unsettled" all fail.
    const json* stale = body(run, "stale");
    check(run.label + ": a function kept after its document navigated is rejected",
          !run.received.count("stale-leak") && stale && stale->value("outcome", "") == "rejected",
          stale ? stale->dump() + (run.received.count("stale-leak")
                                       ? " leaked: " + describe(run.received.at("stale-leak").front())
                                       : "")
                : "no message");

    // Collects missing, unknown and repeated kinds as text, so two pings give "ping x2 " and an
    // empty string is a pass.
    std::string strays;
    for (const auto& kind : kExpectedKinds)
        if (!run.received.count(kind)) strays += kind + " missing ";
    for (const auto& [kind, messages] : run.received) {
        const bool expected = std::find(kExpectedKinds.begin(), kExpectedKinds.end(), kind) != kExpectedKinds.end();
        if (!expected || messages.size() != 1) strays += kind + " x" + std::to_string(messages.size()) + " ";
    }
    check(run.label + ": each expected message arrives exactly once, nothing else", strays.empty(), strays);
}

// Ends the wait at once instead of running into the timeout; the messages that never came then
// show up as failed checks.
void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    std::fprintf(stderr, "web process terminated (reason %d)\n", static_cast<int>(reason));
    g_main_loop_quit(loop);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
    std::fprintf(stderr, "load of %s failed: %s\n", uri, error->message);
    return FALSE;
}

Run* startRun(WebKitWebContext* context, WebKitNetworkSession* session, GtkBox* box, const char* label,
              bool engineNamespace) {
    auto* run = new Run;
    run->label = label;
    run->engineNamespace = engineNamespace;
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // Done before the view loads its page, so that the engine has already defined window.webkit
    // when the channel is installed.
    if (engineNamespace) webkit_user_content_manager_register_script_message_handler(ucm, "probeOther", nullptr);
    run->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                                             "user-content-manager", ucm, nullptr));
    g_object_unref(ucm);
    gtk_widget_set_size_request(GTK_WIDGET(run->view), 400, 300);
    gtk_box_append(box, GTK_WIDGET(run->view));

    // Shared by both adapters and static so that it outlives this call; it is built at the first
    // run, after gtk_init().
    static vantu::gtkui::GLibMainLoop mainLoop;
    run->adapter = std::make_unique<vantu::gtkui::WebKitWebViewAdapter>(run->view, mainLoop);
    run->adapter->setDelegate(run->messages);
    run->messages->onMessage = [run](const ScriptMessage& message) {
        // A body that is no object, or has no "kind", is filed under "?" and so reported as a
        // stray.
        const std::string kind = message.body.is_object() ? message.body.value("kind", "?") : "?";
        run->received[kind].push_back(message);
        if (!run->complete && allArrived(*run)) {
            run->complete = true;
            finishWhenDone();
        }
    };
    g_signal_connect(run->view, "web-process-terminated", G_CALLBACK(onTerminated), nullptr);
    g_signal_connect(run->view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
    // Comes last, when the delegate and the signal handlers are in place.
    webkit_web_view_load_uri(run->view, (origin(portA) + "/main").c_str());
    return run;
}

// CTest hands over private HOME and XDG directories; the engine expects them to exist.
void prepareEnvironment() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        if (const char* dir = g_getenv(name)) g_mkdir_with_parents(dir, 0700);
}

}  // namespace

int main() {
    prepareEnvironment();
    gtk_init();
    loop = g_main_loop_new(nullptr, FALSE);

    // Both servers must be up before startRun(), because the main page is built with the second
    // port in its addresses.
    portA = listen(0);
    portB = listen(1);
    if (!portA || !portB) return 2;

    WebKitWebContext* context = webkit_web_context_new();
    // Set on the context before a view exists, since a web process loads its extension when it
    // starts.
    vantu::gtkui::enableWebProcessExtension(context);
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();

    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    runs.push_back(startRun(context, session, GTK_BOX(box), "plain page", false));
    runs.push_back(startRun(context, session, GTK_BOX(box), "engine namespace", true));
    gtk_window_present(GTK_WINDOW(window));

    // The callback writes to this local through its address, which holds because the loop runs
    // inside main().
    bool timedOut = false;
    g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            g_main_loop_quit(loop);
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    // Returns when both runs are complete, when a web process ends, or at the timeout. The checks
    // run in each case, so a timeout still shows which messages were missing.
    g_main_loop_run(loop);

    check("finished in time", !timedOut);
    for (const Run* run : runs) evaluate(*run);

    int passed = 0, failed = 0;
    for (const auto& c : checks) {
        std::printf("[ %s ] %s%s%s\n", c.passed ? "    OK  " : " FAILED ", c.name.c_str(),
                    c.passed || c.detail.empty() ? "" : ": ", c.passed ? "" : c.detail.c_str());
        (c.passed ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    // Views and web processes are left to process exit.
    return failed == 0 ? 0 : 1;
}
