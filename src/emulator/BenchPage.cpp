// The benchmark's studio (bench/run.sh): a page shaped like the real workspace studio for
// measuring start-up, memory and CPU side by side with other hosts.
//
//   GET /bench/studio[?run=ID][&every=S][&spin=1][&relayout=1]
//                    about 1,900 elements once its script has run; it takes the studio's path
//                    (/studio) with history.replaceState, as the workspace's client-side router does
//                    (every=0: the page never changes itself)
//   GET /bench/app.js
//                    the studio's script, about 200 KB, generated once per process
//   GET /bench/tab?n=K
//                    a reference page for a browser tab: an article with a CSS animation and a
//                    requestAnimationFrame counter (window.benchFrames), so a tab that keeps
//                    drawing while hidden shows as CPU
//   POST /bench/mark?run=ID&what=load|paint&...
//                    the page's timing marks; answered 204 and kept in the request log
//                    (/__control/requests?path=/bench/mark)
//
// While idle the page changes only its "Saved" line, every 10 s (or every S s). It offers
// window.bench: changes (how many of those so far), elements(), burst(n) (n DOM mutations in one
// task, inside the story canvas, leaving the page as it was), with spin=1, frames (an endless
// animation's frames so far) and, with relayout=1, relayouts (moves of the story canvas so far).
#include <cstdint>
#include <string>

#include "Emulator.h"
#include "Resources.h"

namespace vantu::emulator {

namespace {

// Every element of the page: the static markup's, the script's views, then hidden filler.
constexpr int benchElements = 1900;
constexpr std::size_t benchScriptBytes = 200 * 1024;

// Deterministic, so every run and every host gets the same bytes.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    std::uint32_t state_;
};

const char* const words[] = {"frame",  "shot",   "scene", "light", "lens",   "angle", "cut",  "story",
                             "motion", "colour", "grade", "wide",  "close",  "pan",   "tilt", "dolly",
                             "beat",   "mood",   "cast",  "set",   "prop",   "cue",   "take", "track",
                             "focus",  "depth",  "grain", "tone",  "shadow", "key",   "fill", "rim"};
constexpr std::uint32_t wordCount = sizeof words / sizeof words[0];

std::string phrase(Random& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += words[random.next(wordCount)];
    }
    return text;
}

// One view module of the bundle. Most are never used at start-up, as in a real bundle.
std::string viewModule(Random& random, int index) {
    const std::string name = "v" + std::to_string(index);
    const std::string tag = random.next(2) ? "div" : "section";
    std::string code = "define('ui/" + name + "', function (use) {\n  var copy = use('copy');\n";
    code += "  function render(host, item, i) {\n    var root = el('" + tag + "', '" + name +
            " ' + (i % 2 ? 'odd' : 'even'));\n";
    code += "    root.dataset.id = item.id;\n    root.title = copy.t" + std::to_string(random.next(400)) + ";\n";
    code += "    var head = el('h5', '" + name + "-head', item.name + ' \\u00b7 ' + copy.t" +
            std::to_string(random.next(400)) + ");\n    root.appendChild(head);\n";
    const int fields = 2 + static_cast<int>(random.next(4));
    for (int f = 0; f < fields; ++f)
        code += "    root.appendChild(el('span', '" + name + "-f" + std::to_string(f) + "', String(item.weight * " +
                std::to_string(1 + random.next(9)) + " % " + std::to_string(7 + random.next(90)) + ")));\n";
    code += "    host.appendChild(root);\n    return root;\n  }\n";
    code +=
        "  function update(root, item) {\n    if (root.dataset.id !== item.id) root.dataset.id = item.id;\n"
        "    root.classList.toggle('" +
        name + "-heavy', item.weight > " + std::to_string(random.next(100)) + ");\n  }\n";
    code += "  function measure(items) {\n    var total = " + std::to_string(random.next(1000)) +
            ";\n"
            "    for (var j = 0; j < items.length; j++) total = (total * 31 + items[j].weight + j) % " +
            std::to_string(10007 + random.next(5000)) + ";\n    return total;\n  }\n";
    code += "  return { render: render, update: update, measure: measure, label: '" + phrase(random, 3) + "' };\n});\n";
    return code;
}

std::string makeScript() {
    Random random(20240611u);
    std::string js = pageText("bench-bundle-start.js");
    js += "define('copy', function () {\n  return {\n";
    for (int i = 0; i < 400; ++i)
        js += "    t" + std::to_string(i) + ": '" + phrase(random, 3 + static_cast<int>(random.next(6))) + "',\n";
    js += "    end: ''\n  };\n});\n";

    // The studio's own views, after which the generated modules fill the bundle to its size.
    std::string main = pageText("bench-bundle-views.js");
    std::string tail = "studio();\n})();\n";

    int views = 0;
    std::string modules;
    const std::size_t fixed = js.size() + main.size() + tail.size() + 64;
    while (fixed + modules.size() < benchScriptBytes) modules += viewModule(random, views++);
    // The view loop rounds views down to multiples of four; at least the four filler views exist.
    const std::string count = std::to_string(views);
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"VIEW_COUNT", count}, {"ELEMENTS", std::to_string(benchElements)}}) {
        for (auto at = main.find(key); at != std::string::npos; at = main.find(key, at + value.size()))
            main.replace(at, key.size(), value);
    }
    return js + modules + main + tail;
}

}  // namespace

Response Emulator::benchPage(const Request& request) {
    if (request.path == "/bench/mark") {
        Response response;
        response.status = 204;
        return response;
    }
    if (request.method != "GET" && request.method != "HEAD")
        return errorResponse(405, "The benchmark's pages answer GET only.");
    if (request.path == "/bench/studio") return htmlResponse(pageText("bench-studio.html"));
    if (request.path == "/bench/tab") {
        std::string number = "1";
        if (auto n = request.params.find("n"); n != request.params.end() && !n->second.empty() &&
                                               n->second.size() < 4 &&
                                               n->second.find_first_not_of("0123456789") == std::string::npos)
            number = n->second;
        std::string page = pageText("bench-tab.html");
        for (auto at = page.find("TAB_NUMBER"); at != std::string::npos; at = page.find("TAB_NUMBER", at))
            page.replace(at, 10, number);
        return htmlResponse(page);
    }
    if (request.path == "/bench/app.js") {
        static const std::string script = makeScript();
        Response response;
        response.contentType = "text/javascript; charset=utf-8";
        response.body = script;
        response.headers.emplace_back("Cache-Control", "no-store");
        return response;
    }
    return errorResponse(404, "No such benchmark page.");
}

}  // namespace vantu::emulator
