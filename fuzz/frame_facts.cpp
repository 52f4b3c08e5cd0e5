// The extension's messages as the UI reads them: any fields, present or not, with plausible or
// arbitrary frame facts and bodies, through the reader to the steps that receive its results.
#include <limits>

#include "FuzzInput.h"
#include "policy/ExtensionMessages.h"
#include "policy/MediaRequestLedger.h"
#include "policy/WindowOpenLedger.h"
#include "protocol/ExtensionProtocol.h"
#include "shell/BridgeMessageReader.h"

namespace {

using namespace vantu;

std::optional<std::string> maybeText(fuzz::FuzzInput& in, const char* const* plausible, int count,
                                     std::size_t limit) {
    switch (in.pick(4)) {
    case 0: return std::nullopt;
    case 1: return in.text(limit);
    default: return std::string(plausible[in.pick(count)]);
    }
}

std::int64_t port(fuzz::FuzzInput& in) {
    switch (in.pick(6)) {
    case 0: return 0;
    case 1: return 443;
    case 2: return 65535;
    case 3: return -1;
    case 4: return 65536;
    default: {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | in.byte();
        return static_cast<std::int64_t>(bits);
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::installProduction();
    fuzz::FuzzInput in(data, size);
    static const char* urls[] = {"https://workspace.vantu.example/studio", "https://workspace.vantu.example/",
                                 "https://elsewhere.example/studio", "http://workspace.vantu.example/studio",
                                 "about:blank", ""};
    static const char* protocols[] = {"https", "http", "", "HTTPS", "file"};
    static const char* hosts[] = {"workspace.vantu.example", "elsewhere.example", "", "WORKSPACE.vantu.example"};
    static const char* ids[] = {"1.1", "42.7", "", "1.1\n"};

    policy::ExtensionFields fields;
    if (in.pick(8) != 0) fields.isMainFrame = in.flag();
    fields.frameURI = maybeText(in, urls, 6, 128);
    fields.protocol = maybeText(in, protocols, 5, 16);
    fields.host = maybeText(in, hosts, 4, 64);
    if (in.pick(8) != 0) fields.port = port(in);
    fields.id = maybeText(in, ids, 4, 32);
    fields.url = maybeText(in, urls, 6, 128);
    const bool workspaceKnown = in.flag();
    const bool studio = in.flag();
    if (in.pick(8) != 0) fields.body = in.rest();

    namespace Read = policy::ExtensionMessages;
    const auto frame = Read::readFrameOrigin(fields);
    if (frame && (frame->port < 0 || frame->port > 65535)) __builtin_trap();
    if (auto message = Read::readScriptMessage(fields)) {
        if (!frame || !(message->frame == *frame) || fields.body->size() > protocol::pageMessageLimit)
            __builtin_trap();
        shell::BridgeMessageReader::Workspace workspace{
            workspaceKnown ? std::optional<std::string>(*fields.frameURI) : std::nullopt, studio};
        (void)shell::BridgeMessageReader::read(*message, workspace);
    }
    const auto now = platform::Clock::time_point{} + std::chrono::seconds(1000);
    if (auto tag = Read::readMediaTag(fields)) {
        if (!frame || !(tag->frame == *frame)) __builtin_trap();
        policy::MediaRequestLedger ledger;
        ledger.record(tag->id, tag->frame, now);
        if (auto done = Read::readMediaDone(fields)) ledger.settle(*done);
        (void)ledger.attribute(now);
    }
    if (auto open = Read::readWindowOpen(fields)) {
        if (!frame || !(open->frame == *frame)) __builtin_trap();
        policy::WindowOpenLedger ledger;
        ledger.record(open->url, open->frame, now);
        if (auto attributed = ledger.attribute(open->url, now); !attributed || !(*attributed == *frame))
            __builtin_trap();
    }
    return 0;
}
