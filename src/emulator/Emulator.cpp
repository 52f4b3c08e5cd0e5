/*
 * Turns one request into one response in two steps, with a fault as the link between them. admit()
 * records the request and takes the first matching entry of faults_, using up one of its turns.
 * answer() then gets that fault back and either lets the handler that route() picks by path reply
 * or puts the fault's own answer in its place. The caller must carry the fault across, since it
 * may already be gone from the list.
 */
#include "Emulator.h"

#include <algorithm>

namespace vantu::emulator {

Emulator::Emulator(Config config) : config_(std::move(config)) {}

// Origins are serialised as browsers do: the default HTTPS port is left out.
std::string Emulator::origin() const {
    return "https://" + config_.host + (config_.port == 443 ? "" : ":" + std::to_string(config_.port));
}

std::string Emulator::foreignOrigin() const {
    return "https://localhost" + (config_.port == 443 ? std::string() : ":" + std::to_string(config_.port));
}

std::optional<Fault> Emulator::admit(Request& request) {
    record(request);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // Cookie-only faults are passed over here and keep their uses for takeCookieFault().
        if (it->path != request.path || !it->actsOnDispatch()) continue;
        if (!it->method.empty() && it->method != request.method) continue;
        // Copied first, as erase() below destroys the entry once its last use is spent.
        Fault taken = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

Response Emulator::answer(const Request& request, const std::optional<Fault>& fault) {
    Response response;
    if (fault && fault->replacesAnswer() && !fault->pass) {
        response = faultAnswer(*fault);
    } else {
        response = route(request, fault);
        if (fault && fault->replacesAnswer())
            response = faultAnswer(*fault);  // "pass": the real handler ran and kept its effects
    }
    noteAnswer(request, response);
    return response;
}

Response Emulator::route(const Request& request, const std::optional<Fault>& fault) {
    const std::string& path = request.path;
    if (path == pathSignIn) return signIn(request, fault);
    if (path == pathBookmarks || path == pathResources || path == pathWebSources) {
        std::string session;
        if (auto refusal = refuseNative(request, session)) return *refusal;
        if (path == pathBookmarks) return bookmarks(request, session);
        if (path == pathResources) return resources(request);
        return webSources(request);
    }
    if (path == pathUpdateFeed) return updateFeed(request);
    if (path == "/desktop/authorize/approve") return approveFromPage(request);
    if (path.rfind("/files/", 0) == 0) return fileRecord(request);
    if (path.rfind("/download/", 0) == 0) return download(request);
    // Must follow the exact API paths above, or it would answer 404 for them too.
    if (path.rfind("/api/", 0) == 0) return errorResponse(404, "No such endpoint.");
    if (path.rfind("/bench/", 0) == 0) return benchPage(request);
    return page(request);
}

}  // namespace vantu::emulator
