// The window-open ledger fed tags and new-window requests from a few frames, with floods of tags
// and waits past the tags' lifetime: a request is honoured only for a frame whose tag for its
// address is in flight, never while another frame's tag for it is, however many tags came
// between; a sole tagger's request is honoured; and the ledger holds no more than its capacity.
// Reads: src/core/navigation/WindowOpenLedger.cpp
#include "FuzzInput.h"
#include "Ledgers.h"

namespace target {

using namespace vantu;
using navigation::WindowOpenLedger;

enum Kind { tag, flood, request, kindCount };

struct Step {
    int kind = tag;
    int url = 0;
    int frame = 0;
    // A flood's size, beyond one.
    int count = 0;
    int wait = 0;
};

struct Case {
    std::vector<Step> steps;
};

const std::vector<std::string> urls = {"https://workspace.vantu.example/editor?id=0123456789abcdef&version=1",
                                       "https://workspace.vantu.example/editor?id=0123456789abcdef&version=2",
                                       "https://elsewhere.example/", "about:blank"};
const std::vector<platform::FrameOrigin> frames = {
    {true, "https://workspace.vantu.example/studio", "https", "workspace.vantu.example", 0},
    {false, "https://workspace.vantu.example/studio", "https", "workspace.vantu.example", 0},
    {false, "https://elsewhere.example/", "https", "elsewhere.example", 0},
    {true, "https://workspace.vantu.example/editor", "https", "workspace.vantu.example", 0},
    {false, "https://elsewhere.example/", "https", "elsewhere.example", 8443}};
const std::vector<int> waits = {0, 1, 5, 10, 11};

template <class Io>
void layout(Io& io, Step& s) {
    io.number(s.kind, kindCount);
    io.number(s.url, static_cast<int>(urls.size()));
    io.number(s.frame, static_cast<int>(frames.size()));
    if (s.kind == flood) io.number(s.count, 64);
    io.among(s.wait, waits);
}

template <class Io>
void layout(Io& io, Case& c) {
    io.repeated(c.steps, 512, [](auto& io, Step& s) { layout(io, s); });
}

void check(const Case& c) {
    WindowOpenLedger ledger;
    fuzz::WindowOpenLedgerModel promise;
    auto now = platform::Clock::time_point{} + std::chrono::seconds(1000);
    for (const auto& s : c.steps) {
        now += std::chrono::seconds(s.wait);
        const auto& url = urls[static_cast<std::size_t>(s.url)];
        const auto& frame = frames[static_cast<std::size_t>(s.frame)];
        switch (s.kind) {
        case tag:
            ledger.record(url, frame, now);
            promise.record(url, frame, now);
            break;
        case flood:
            // Tags for addresses of the frame's own, none of which is ever requested.
            for (int i = 0; i <= s.count; ++i) {
                const std::string own = "https://elsewhere.example/" + std::to_string(i);
                ledger.record(own, frame, now);
                promise.record(own, frame, now);
            }
            break;
        default: promise.checkAnswer(url, ledger.attribute(url, now), now); break;
        }
        FUZZ_CHECK(ledger.size() <= WindowOpenLedger::capacity);
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    const Step workspaceTag{tag, 0, 0, 0, 0};
    const Step foreignTag{tag, 0, 2, 0, 0};
    const Step ask{request, 0, 0, 0, 0};
    return {
        {"sole_tagger", {{workspaceTag, ask, ask}}},
        {"disputed", {{workspaceTag, foreignTag, ask}}},
        {"disputed_then_flooded", {{foreignTag, workspaceTag, Step{flood, 0, 2, 40, 0}, ask}}},
        {"expired", {{workspaceTag, Step{request, 0, 0, 0, 11}}}},
        {"crowded", {{workspaceTag, Step{flood, 0, 0, 35, 1}, Step{request, 0, 0, 0, 1}}}},
        {"two_addresses", {{workspaceTag, Step{tag, 1, 3, 0, 0}, Step{request, 1, 0, 0, 5}, ask}}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
