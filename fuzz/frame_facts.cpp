// The extension's messages as the UI reads them, a few in a row: any fields, present or not, with
// plausible or arbitrary frame facts and bodies, read into frame facts, page messages and tags,
// and on into the bridge reader and the two request ledgers, whose answers the engine's requests
// take in between.
// Reads: src/core/page/ExtensionMessageReader.cpp
// Reads: src/core/media/MediaRequestLedger.cpp
// Reads: src/core/navigation/WindowOpenLedger.cpp
// Reads: src/core/page/MessageReader.cpp
#include <limits>

#include "FuzzInput.h"
#include "Ledgers.h"
#include "Workspace.h"
#include "page/ExtensionMessageReader.h"
#include "protocol/ExtensionProtocol.h"

namespace target {

using namespace vantu;
using nlohmann::json;
using page::ExtensionFields;
namespace Read = page::ExtensionMessageReader;

// The first four are messages from the extension; mediaAsked and windowAsked are the engine's
// questions to the ledgers. eventCount must stay last, as it is the bound in layout().
enum Event { pageMessage, mediaTag, mediaDone, windowOpen, mediaAsked, windowAsked, eventCount };

// Every message goes through checkReaders() whatever its event, which only decides what happens
// next. The seeds fill the members by position, so their order matters.
struct Message {
    int event = pageMessage;
    ExtensionFields fields;
    // The body is padded with spaces to the page message limit (1) or one byte past it (2).
    int padding = 0;
    // Takes the workspace's address from the message's own frameURI; without it the address is
    // unknown.
    bool workspaceKnown = false;
    bool studio = false;
    int wait = 0;
};

struct Case {
    std::vector<Message> messages;
};

// These include both ends of the accepted range and the values just outside it, -1 and 65536. The
// field is 64 bits wide, so far larger and smaller numbers must be refused as well, not cut down.
const std::vector<std::int64_t> ports = {0, 443, 65535, -1, 65536, 8443, std::numeric_limits<std::int64_t>::min()};
// The last differs from the first by a trailing newline, which must be kept as sent.
const std::vector<std::string> ids = {"1.1", "42.7", "", "1.1\n"};
const std::vector<std::string> urls = {"https://workspace.vantu.example/editor?id=0123456789abcdef&version=1",
                                       "https://workspace.vantu.example/studio", "https://elsewhere.example/",
                                       "about:blank", ""};
const std::vector<int> waits = {0, 1, 30, 61};

template <class Io>
void text(Io& io, std::optional<std::string>& value, const std::vector<std::string>& plausible, std::size_t limit) {
    io.optional(value, [&](auto& io, std::string& text) { io.oneOf(text, plausible, limit); });
}

template <class Io>
void layout(Io& io, Message& m) {
    io.number(m.event, eventCount);
    auto& f = m.fields;
    io.optional(f.isMainFrame, [](auto& io, bool& main) { io.flag(main); });
    text(io, f.frameURI, fuzz::frameURLs, 128);
    text(io, f.protocol, fuzz::protocols, 16);
    text(io, f.host, fuzz::hosts, 64);
    io.optional(f.port, [](auto& io, std::int64_t& port) {
        // Worked out from the value already held, so that a seed's port takes the right branch
        // when written out; the flag then tells whether the port comes from the list or is any
        // integer.
        bool plausible = std::find(ports.begin(), ports.end(), port) != ports.end();
        io.flag(plausible);
        if (plausible)
            io.among(port, ports);
        else
            io.integer(port);
    });
    text(io, f.id, ids, 32);
    text(io, f.url, urls, 128);
    io.optional(f.body, [](auto& io, std::string& body) { io.text(body, 4096); });
    io.number(m.padding, 3);
    io.flag(m.workspaceKnown);
    io.flag(m.studio);
    io.among(m.wait, waits);
}

template <class Io>
void layout(Io& io, Case& c) {
    io.repeated(c.messages, 8, [](auto& io, Message& m) { layout(io, m); });
}

// Whether the message yields a request of the workspace, read as the UI reads it.
bool heard(const ExtensionFields& fields, const page::MessageReader::Workspace& workspace) {
    auto message = Read::readScriptMessage(fields);
    return message && page::MessageReader::read(*message, workspace);
}

// The readers take the fields exactly as sent, and none when any is missing or out of range.
void checkReaders(const ExtensionFields& f) {
    const auto frame = Read::readFrameOrigin(f);
    const bool complete = f.isMainFrame && f.frameURI && f.protocol && f.host && f.port;
    // The port is looked at only once complete has shown that it is there. 0 and 65535 are
    // accepted, -1 and 65536 are not.
    FUZZ_CHECK(frame.has_value() == (complete && *f.port >= 0 && *f.port <= 65535));
    if (frame)
        FUZZ_CHECK(*frame == (platform::FrameOrigin{*f.isMainFrame, *f.frameURI, *f.protocol, *f.host,
                                                    static_cast<int>(*f.port)}));
    const auto message = Read::readScriptMessage(f);
    // A missing body is treated like an unparsable one, so one test below covers both.
    const json parsed = f.body ? json::parse(*f.body, nullptr, false) : json(json::value_t::discarded);
    // The size limit is inclusive and applies to the text as sent, padding included. The check
    // goes both ways: a message that should be read must be, and no other.
    FUZZ_CHECK(message.has_value() ==
               (frame && f.body && f.body->size() <= protocol::pageMessageLimit && !parsed.is_discarded()));
    if (message) FUZZ_CHECK(message->frame == *frame && message->body == parsed);
    const auto tag = Read::readMediaTag(f);
    FUZZ_CHECK(tag.has_value() == (frame && f.id));
    if (tag) FUZZ_CHECK(tag->id == *f.id && tag->frame == *frame);
    const auto open = Read::readWindowOpen(f);
    FUZZ_CHECK(open.has_value() == (frame && f.url));
    if (open) FUZZ_CHECK(open->url == *f.url && open->frame == *frame);
    // Needs no frame facts, unlike the others: the id is returned as it stands, and a missing one
    // stays missing.
    FUZZ_CHECK(Read::readMediaDone(f) == f.id);
}

// A request comes only from the workspace's main frame and is of the body's kind; with any
// frame fact taken away, put out of range or changed, the same message yields none.
void checkBridge(const ExtensionFields& f, const page::MessageReader::Workspace& workspace) {
    const auto message = Read::readScriptMessage(f);
    if (!message) return;
    const auto request = page::MessageReader::read(*message, workspace);
    if (!request) return;
    FUZZ_CHECK(fuzz::trustedWorkspaceFrame(message->frame));
    const auto kind = message->body.find("kind");
    FUZZ_CHECK(kind != message->body.end() && kind->is_string() &&
               kind->get<std::string>() == fuzz::requestKind(*request));
    // Ten copies of an accepted message, each with one fact spoiled. If a change is added, the
    // count has to grow with it, as the indexing is unchecked.
    std::vector<ExtensionFields> changed(10, f);
    changed[0].isMainFrame.reset();
    changed[1].frameURI.reset();
    changed[2].protocol.reset();
    changed[3].host.reset();
    changed[4].port.reset();
    changed[5].port = -1;
    changed[6].port = 65536;
    // A port that would read as 443 if it were cut to 16 bits.
    changed[7].port = 443 + 65536;
    changed[8].isMainFrame = false;
    // frameURI keeps the right address, so the host alone must be enough for a refusal.
    changed[9].host = "elsewhere.example";
    for (const auto& fields : changed) FUZZ_CHECK(!heard(fields, workspace));
}

void check(const Case& c) {
    fuzz::installProduction();
    // Each ledger runs beside a model that gets the same calls, and every answer of the ledger is
    // put to the model. A call made to one but not the other would let them drift apart.
    media::MediaRequestLedger media;
    fuzz::MediaLedgerModel mediaPromise;
    navigation::WindowOpenLedger windows;
    fuzz::WindowOpenLedgerModel windowPromise;
    // Time is made up and moves only by each message's wait, so the moments given to the ledgers
    // depend on nothing but the input.
    auto now = platform::Clock::time_point{} + std::chrono::seconds(1000);
    for (const auto& m : c.messages) {
        now += std::chrono::seconds(m.wait);
        ExtensionFields fields = m.fields;
        // Spaces after a JSON value do not change what it parses to, so only the size differs.
        // With a limit of L, a body of 100 bytes gets L - 100 spaces, or one more for padding 2. A
        // body already over the limit is left alone, as the unsigned subtraction would wrap.
        if (fields.body && m.padding > 0 && fields.body->size() <= protocol::pageMessageLimit)
            fields.body->append(protocol::pageMessageLimit - fields.body->size() + (m.padding == 2 ? 1 : 0), ' ');
        checkReaders(fields);
        switch (m.event) {
        case pageMessage: {
            // A known workspace is at the very address the message gives for its frame; if
            // frameURI is missing, the workspace is unknown too.
            const page::MessageReader::Workspace workspace{m.workspaceKnown ? fields.frameURI : std::nullopt, m.studio};
            checkBridge(fields, workspace);
            break;
        }
        case mediaTag:
            if (auto tag = Read::readMediaTag(fields)) {
                media.record(tag->id, tag->frame, now);
                mediaPromise.record(tag->id, tag->frame, now);
            }
            break;
        case mediaDone:
            // The id may be one that was not recorded or is already settled; the ledger and the
            // model both get it all the same.
            if (auto id = Read::readMediaDone(fields)) {
                media.settle(*id);
                mediaPromise.settle(*id);
            }
            break;
        case windowOpen:
            if (auto open = Read::readWindowOpen(fields)) {
                windows.record(open->url, open->frame, now);
                windowPromise.record(open->url, open->frame, now);
            }
            break;
        case mediaAsked: mediaPromise.checkAnswer(media.attribute(now), now); break;
        case windowAsked: {
            const std::string url = fields.url.value_or("");
            windowPromise.checkAnswer(url, windows.attribute(url, now), now);
            break;
        }
        }
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    ExtensionFields main;
    main.isMainFrame = true;
    main.frameURI = fuzz::studioURL;
    main.protocol = "https";
    main.host = fuzz::productionHost;
    main.port = 0;
    ExtensionFields sub = main;
    sub.isMainFrame = false;
    sub.frameURI = "https://elsewhere.example/";
    sub.host = "elsewhere.example";
    // Takes the fields by value, so main and sub stay as they are for the other seeds.
    auto with = [](ExtensionFields fields, auto change) {
        change(fields);
        return fields;
    };
    auto body = [&](const ExtensionFields& frame, std::string text) {
        return with(frame, [&](ExtensionFields& f) { f.body = std::move(text); });
    };
    auto id = [&](const ExtensionFields& frame, std::string text) {
        return with(frame, [&](ExtensionFields& f) { f.id = std::move(text); });
    };
    auto url = [&](const ExtensionFields& frame, std::string text) {
        return with(frame, [&](ExtensionFields& f) { f.url = std::move(text); });
    };
    const std::string editor = urls[0];
    const std::string layoutBody = R"({"kind":"layout","path":"/studio","studio":true,"captureReady":true})";
    // In media_one_asker the second ask comes when 1.1 is done but 1.2 is not. In media_two_askers
    // it comes 61 seconds after the first ask. The two limit seeds send the same layout at exactly
    // the limit, where it can be read, and one byte past it, where it must be refused.
    return {
        {"layout", {{{pageMessage, body(main, layoutBody), 0, true, true, 0}}}},
        {"layout_at_limit", {{{pageMessage, body(main, layoutBody), 1, true, true, 0}}}},
        {"layout_past_limit", {{{pageMessage, body(main, layoutBody), 2, true, true, 0}}}},
        {"folder",
         {{{pageMessage, body(main, R"({"kind":"settings-local-folder","action":"reveal"})"), 0, true, true, 0}}}},
        {"updates", {{{pageMessage, body(main, R"({"kind":"settings-check-updates"})"), 0, true, true, 0}}}},
        {"layout_without_port",
         {{{pageMessage, with(body(main, layoutBody), [](auto& f) { f.port.reset(); }), 0, true, true, 0}}}},
        {"media_one_asker",
         {{{mediaTag, id(main, "1.1"), 0, false, false, 0},
           {mediaTag, id(main, "1.2"), 0, false, false, 1},
           {mediaAsked, main, 0, false, false, 0},
           {mediaDone, id(main, "1.1"), 0, false, false, 0},
           {mediaAsked, main, 0, false, false, 0}}}},
        {"media_two_askers",
         {{{mediaTag, id(main, "1.1"), 0, false, false, 0},
           {mediaTag, id(sub, "2.1"), 0, false, false, 0},
           {mediaAsked, main, 0, false, false, 0},
           {mediaAsked, main, 0, false, false, 61}}}},
        {"window_open",
         {{{windowOpen, url(main, editor), 0, false, false, 0}, {windowAsked, url(main, editor), 0, false, false, 1}}}},
        {"window_open_disputed",
         {{{windowOpen, url(main, editor), 0, false, false, 0},
           {windowOpen, url(sub, editor), 0, false, false, 0},
           {windowAsked, url(main, editor), 0, false, false, 0}}}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
