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

#include "Emulator.hpp"

namespace emu {

namespace {

// Every element of the page: the static markup's, the script's views, then hidden filler.
constexpr int benchElements = 1900;
constexpr std::size_t benchScriptBytes = 200 * 1024;

const char* const benchHtml = R"HTML(<!doctype html>
<html lang="en" data-theme="dark">
<head>
<meta charset="utf-8">
<title>Vantu · Studio</title>
<script>
(function () {
  var query = new URLSearchParams(location.search), data = document.documentElement.dataset;
  data.nativeCaptureReady = 'true';
  data.nativeCapturePromptReady = 'true';
  if (location.pathname !== '/studio') history.replaceState(null, '', '/studio' + location.search);
  // When a native host's bridge script ran, and how often the host asked for a layout report.
  var bridge = null, hostLayouts = 0;
  new MutationObserver(function () {
    if (bridge === null && document.documentElement.classList.contains('lumaform-native')) bridge = performance.now();
  }).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
  window.addEventListener('lumaform-native-layout', function () { hostLayouts++; });
  if (window.PerformanceObserver) {
    try {
      new PerformanceObserver(function (list) {
        list.getEntries().forEach(function (entry) {
          if (entry.name !== 'first-contentful-paint') return;
          var paint = new URLSearchParams({ run: query.get('run') || '', what: 'paint',
                                            fcp: (performance.timeOrigin + entry.startTime).toFixed(1) });
          navigator.sendBeacon('/bench/mark?' + paint.toString());
        });
      }).observe({ type: 'paint', buffered: true });
    } catch (e) {}
  }
  window.addEventListener('load', function () {
    // After the load event's own handlers, so the navigation entry has its end.
    setTimeout(function () {
      var nav = performance.getEntriesByType('navigation')[0], origin = performance.timeOrigin;
      var mark = new URLSearchParams({
        run: query.get('run') || '', what: 'load',
        nav: origin.toFixed(1),
        request: (origin + (nav ? nav.requestStart : 0)).toFixed(1),
        responseStart: (origin + (nav ? nav.responseStart : 0)).toFixed(1),
        response: (origin + (nav ? nav.responseEnd : 0)).toFixed(1),
        dcl: (origin + (nav ? nav.domContentLoadedEventEnd : 0)).toFixed(1),
        load: (origin + (nav ? nav.loadEventEnd : performance.now())).toFixed(1),
        elements: String(document.getElementsByTagName('*').length),
        bridge: bridge === null ? '' : (origin + bridge).toFixed(1),
        hostLayouts: String(hostLayouts)
      });
      navigator.sendBeacon('/bench/mark?' + mark.toString());
    }, 0);
  });
})();
</script>
<script defer src="/bench/app.js"></script>
<style>
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; font: 12px system-ui, sans-serif; }
html[data-theme="dark"] body { background: #0b1414; color: #d8e4e4; }
.studio-shell { display: grid; height: 100%; grid-template-columns: 240px 1fr 300px; grid-template-rows: 44px 1fr 180px 24px;
  grid-template-areas: "top top top" "side canvas agent" "side timeline agent" "status status status"; }
#toolbar { grid-area: top; display: flex; gap: 4px; align-items: center; padding: 0 8px; border-bottom: 1px solid #1f3333; }
#toolbar button { background: #142424; color: inherit; border: 1px solid #244040; border-radius: 4px; padding: 3px 8px; }
#toolbar .title { font-weight: 600; margin-right: 12px; }
#projects { grid-area: side; overflow: auto; border-right: 1px solid #1f3333; }
#projects ul { list-style: none; margin: 0; padding: 4px; }
#projects li { display: grid; grid-template-columns: 24px 1fr; padding: 4px; border-radius: 4px; }
#projects li:nth-child(3n) { background: #102020; }
.icon { width: 18px; height: 18px; border-radius: 4px; background: #2a4a4a; grid-row: span 2; }
.meta { color: #7f9a9a; font-size: 10px; }
.story-canvas { grid-area: canvas; position: relative; overflow: auto; background-color: rgb(16, 27, 27); padding: 10px; }
#shots { display: grid; grid-template-columns: repeat(auto-fill, minmax(150px, 1fr)); gap: 8px; }
.card { background: #152828; border: 1px solid #224040; border-radius: 6px; padding: 6px; }
.thumb { height: 60px; border-radius: 4px; background: linear-gradient(135deg, #224444, #113030); position: relative; }
.badge { position: absolute; right: 4px; top: 4px; background: #0b1414; padding: 0 4px; border-radius: 3px; font-size: 10px; }
.card h4 { margin: 4px 0 2px; font-size: 12px; }
.card p { margin: 0; color: #9bb3b3; font-size: 11px; }
.tags span { display: inline-block; margin: 3px 3px 0 0; padding: 0 4px; border-radius: 3px; background: #1d3838; font-size: 10px; }
.foot { display: flex; gap: 4px; margin-top: 4px; }
.foot button { flex: 1; font-size: 10px; background: #1a3030; color: inherit; border: 0; border-radius: 3px; }
#burst { position: absolute; left: 0; top: 0; width: 0; height: 0; overflow: hidden; }
#timeline { grid-area: timeline; overflow: auto; border-top: 1px solid #1f3333; }
.track { display: flex; height: 26px; margin: 2px 0; white-space: nowrap; }
.track .head { flex: 0 0 90px; padding: 4px; position: sticky; left: 0; background: #0b1414; }
.clip { flex: 0 0 auto; margin-right: 2px; padding: 4px 6px; border-radius: 3px; background: #1e3a3a; font-size: 10px; }
#agent { grid-area: agent; display: flex; flex-direction: column; border-left: 1px solid #1f3333; }
#chat { flex: 1; overflow: auto; margin: 0; padding: 6px 6px 6px 22px; }
#chat li { margin-bottom: 6px; }
#chat .author { font-weight: 600; font-size: 11px; }
#chat p { margin: 2px 0; }
#chat time { color: #6f8a8a; font-size: 10px; }
#prompt { padding: 6px; border-top: 1px solid #1f3333; }
#prompt textarea { width: 100%; height: 54px; background: #0f1e1e; color: inherit; border: 1px solid #244040; }
#status { grid-area: status; padding: 4px 8px; border-top: 1px solid #1f3333; color: #7f9a9a; }
#library { display: none; }
.spinner { width: 14px; height: 14px; margin-left: auto; border: 2px solid #4a7a7a; border-top-color: transparent; border-radius: 50%; }
</style>
</head>
<body>
<div class="studio-shell" id="studio-shell">
  <header id="toolbar"><span class="title">Studio</span></header>
  <aside id="projects"><ul id="project-list"></ul></aside>
  <div class="story-canvas" id="story-canvas"><div id="shots"></div><div id="burst"></div></div>
  <section id="timeline"></section>
  <aside id="agent">
    <ol id="chat"></ol>
    <div id="prompt"><textarea id="prompt-text" placeholder="Describe the next shot"></textarea>
      <button type="button" id="prompt-send">Send</button></div>
  </aside>
  <footer id="status"><span id="save-state">Saved</span> · <span id="element-count"></span></footer>
  <div id="library"></div>
</div>
</body>
</html>
)HTML";

// Deterministic, so every run and every host gets the same bytes.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next(std::uint32_t bound)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    std::uint32_t state_;
};

const char* const words[] = {"frame",  "shot",  "scene",  "light",  "lens",   "angle", "cut",    "story",
                             "motion", "colour", "grade", "wide",   "close",  "pan",   "tilt",   "dolly",
                             "beat",   "mood",  "cast",   "set",    "prop",   "cue",   "take",   "track",
                             "focus",  "depth", "grain",  "tone",   "shadow", "key",   "fill",   "rim"};
constexpr std::uint32_t wordCount = sizeof words / sizeof words[0];

std::string phrase(Random& random, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        text += words[random.next(wordCount)];
    }
    return text;
}

// One view module of the bundle. Most are never used at start-up, as in a real bundle.
std::string viewModule(Random& random, int index)
{
    const std::string name = "v" + std::to_string(index);
    const std::string tag = random.next(2) ? "div" : "section";
    std::string code = "define('ui/" + name + "', function (use) {\n  var copy = use('copy');\n";
    code += "  function render(host, item, i) {\n    var root = el('" + tag + "', '" + name + " ' + (i % 2 ? 'odd' : 'even'));\n";
    code += "    root.dataset.id = item.id;\n    root.title = copy.t" + std::to_string(random.next(400)) + ";\n";
    code += "    var head = el('h5', '" + name + "-head', item.name + ' \\u00b7 ' + copy.t" + std::to_string(random.next(400))
        + ");\n    root.appendChild(head);\n";
    const int fields = 2 + static_cast<int>(random.next(4));
    for (int f = 0; f < fields; ++f)
        code += "    root.appendChild(el('span', '" + name + "-f" + std::to_string(f) + "', String(item.weight * "
            + std::to_string(1 + random.next(9)) + " % " + std::to_string(7 + random.next(90)) + ")));\n";
    code += "    host.appendChild(root);\n    return root;\n  }\n";
    code += "  function update(root, item) {\n    if (root.dataset.id !== item.id) root.dataset.id = item.id;\n"
            "    root.classList.toggle('" + name + "-heavy', item.weight > " + std::to_string(random.next(100)) + ");\n  }\n";
    code += "  function measure(items) {\n    var total = " + std::to_string(random.next(1000)) + ";\n"
            "    for (var j = 0; j < items.length; j++) total = (total * 31 + items[j].weight + j) % "
        + std::to_string(10007 + random.next(5000)) + ";\n    return total;\n  }\n";
    code += "  return { render: render, update: update, measure: measure, label: '" + phrase(random, 3) + "' };\n});\n";
    return code;
}

std::string makeScript()
{
    Random random(20240611u);
    std::string js = R"JS(// Studio bundle (benchmark build).
(function () {
'use strict';
var registry = Object.create(null);
function define(name, factory) { registry[name] = { factory: factory, ready: false, value: undefined }; }
function use(name) {
  var m = registry[name];
  if (!m.ready) { m.ready = true; m.value = m.factory(use); }
  return m.value;
}
function el(tag, cls, text) {
  var e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}
)JS";
    js += "define('copy', function () {\n  return {\n";
    for (int i = 0; i < 400; ++i)
        js += "    t" + std::to_string(i) + ": '" + phrase(random, 3 + static_cast<int>(random.next(6))) + "',\n";
    js += "    end: ''\n  };\n});\n";

    // The studio's own views, after which the generated modules fill the bundle to its size.
    std::string main = R"JS(
define('data', function () {
  var seed = 7;
  function rnd(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }
  var copy = use('copy'), names = Object.keys(copy);
  function text(k) { return copy[names[(k + rnd(names.length)) % names.length]] || 'untitled'; }
  function items(count, prefix) {
    var list = [];
    for (var i = 0; i < count; i++) list.push({ id: prefix + i, name: text(i), note: text(i + 3), weight: rnd(100) });
    return list.sort(function (a, b) { return a.weight - b.weight || (a.id < b.id ? -1 : 1); });
  }
  return { projects: items(80, 'p'), shots: items(60, 's'), tracks: [0, 1, 2, 3, 4, 5].map(function (t) { return items(28, 'c' + t + '-'); }),
           chat: items(50, 'm'), text: text };
});
function studio() {
  var data = use('data');
  var toolbar = document.getElementById('toolbar');
  ['Projects', 'Story', 'Shots', 'Timeline', 'Agent', 'Share', 'Export', 'Settings', 'Help'].forEach(function (label) {
    var b = el('button', 'tool', label); b.type = 'button'; toolbar.appendChild(b);
  });
  var list = document.getElementById('project-list');
  data.projects.forEach(function (p) {
    var li = el('li'); li.dataset.id = p.id;
    li.appendChild(el('div', 'icon')); li.appendChild(el('span', 'name', p.name)); li.appendChild(el('span', 'meta', p.note + ' \u00b7 ' + p.weight + ' shots'));
    list.appendChild(li);
  });
  var shots = document.getElementById('shots');
  data.shots.forEach(function (s, i) {
    var card = el('div', 'card'), thumb = el('div', 'thumb'), tags = el('div', 'tags'), foot = el('div', 'foot');
    card.dataset.id = s.id;
    thumb.appendChild(el('div', 'badge', String(i + 1)));
    card.appendChild(thumb); card.appendChild(el('h4', null, s.name)); card.appendChild(el('p', null, s.note));
    tags.appendChild(el('span', null, data.text(i))); tags.appendChild(el('span', null, data.text(i + 1)));
    card.appendChild(tags);
    ['Edit', 'Capture'].forEach(function (label) { var b = el('button', null, label); b.type = 'button'; foot.appendChild(b); });
    card.appendChild(foot);
    shots.appendChild(card);
  });
  var timeline = document.getElementById('timeline');
  data.tracks.forEach(function (clips, t) {
    var track = el('div', 'track');
    track.appendChild(el('div', 'head', 'Track ' + (t + 1)));
    clips.forEach(function (c) { var clip = el('div', 'clip'); clip.style.width = (40 + c.weight) + 'px'; clip.appendChild(el('span', null, c.name)); track.appendChild(clip); });
    timeline.appendChild(track);
  });
  var chat = document.getElementById('chat');
  data.chat.forEach(function (m, i) {
    var li = el('li');
    li.appendChild(el('div', 'author', i % 2 ? 'Agent' : 'You')); li.appendChild(el('p', null, m.name + ', ' + m.note + '.'));
    li.appendChild(el('time', null, (9 + (i >> 3)) + ':' + String((i * 7) % 60).padStart(2, '0')));
    chat.appendChild(li);
  });
  // A share of the bundle's views runs at start-up, as a real studio warms its caches.
  var checksum = 0;
  for (var v = 0; v < VIEW_COUNT; v += 4) checksum = (checksum + use('ui/v' + v).measure(data.projects)) % 1000003;
  document.documentElement.dataset.benchChecksum = String(checksum);
  // Hidden filler up to the page's element count (menus and dialogs that are not open).
  var library = document.getElementById('library');
  var views = ['ui/v1', 'ui/v3', 'ui/v5', 'ui/v7'].map(use), n = 0;
  while (document.getElementsByTagName('*').length < ELEMENTS) {
    var remaining = ELEMENTS - document.getElementsByTagName('*').length;
    if (remaining > 8) views[n % 4].render(library, data.projects[n % data.projects.length], n);
    else library.appendChild(el('i'));
    n++;
  }
  var saved = document.getElementById('save-state');
  document.getElementById('element-count').textContent = document.getElementsByTagName('*').length + ' elements';
  // Replacing a text node is a child-list change; it leaves the element count alone.
  var everyText = new URLSearchParams(location.search).get('every');
  var changes = 0, every = everyText === '0' ? 0 : Math.max(1, Number(everyText) || 10);
  if (every) setInterval(function () { changes++; window.bench.changes = changes; saved.textContent = 'Saved \u00b7 ' + (changes * every) + ' s ago'; }, every * 1000);
  window.bench = {
    changes: 0,
    frames: 0,
    elements: function () { return document.getElementsByTagName('*').length; },
    burst: function (count) {
      var host = document.getElementById('burst'), made = [];
      for (var i = 0; i < count; i++) {
        if (i % 2 === 0) { var node = el('i'); host.appendChild(node); made.push(node); }
        else host.removeChild(made.pop());
      }
      while (made.length) host.removeChild(made.pop());
      return count;
    }
  };
  // ?relayout=1: the story canvas moves every second (the side column's width alternates), as a
  // user resizing panels would; window.bench.relayouts counts the moves.
  if (new URLSearchParams(location.search).get('relayout') === '1') {
    var shell = document.querySelector('.studio-shell'), relayouts = 0;
    window.bench.relayouts = 0;
    setInterval(function () {
      relayouts++; window.bench.relayouts = relayouts;
      shell.style.gridTemplateColumns = (relayouts % 2 ? '260px' : '240px') + ' 1fr 300px';
    }, 1000);
  }
  // ?spin=1: an endless animation, for telling whether a hidden page stops drawing.
  var frames = 0;
  if (new URLSearchParams(location.search).get('spin') === '1') {
    var spinner = el('div', 'spinner');
    document.getElementById('toolbar').appendChild(spinner);
    (function frame() { frames++; window.bench.frames = frames; spinner.style.transform = 'rotate(' + (frames * 6) + 'deg)'; requestAnimationFrame(frame); })();
  }
}
)JS";
    std::string tail = "studio();\n})();\n";

    int views = 0;
    std::string modules;
    const std::size_t fixed = js.size() + main.size() + tail.size() + 64;
    while (fixed + modules.size() < benchScriptBytes)
        modules += viewModule(random, views++);
    // The view loop rounds views down to multiples of four; at least the four filler views exist.
    const std::string count = std::to_string(views);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"VIEW_COUNT", count},
                                     {"ELEMENTS", std::to_string(benchElements)}}) {
        for (auto at = main.find(key); at != std::string::npos; at = main.find(key, at + value.size()))
            main.replace(at, key.size(), value);
    }
    return js + modules + main + tail;
}

const char* const benchTabHtml = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Reference TAB_NUMBER</title>
<style>
body { font: 15px/1.5 sans-serif; margin: 0; color: #222; background: #fafafa; }
header { display: flex; align-items: center; gap: 16px; padding: 16px 32px; background: #fff; border-bottom: 1px solid #ddd; }
.pulse { width: 28px; height: 28px; border-radius: 50%; background: #e4572e; animation: pulse 1.2s ease-in-out infinite; }
@keyframes pulse { 0%, 100% { transform: scale(0.6); opacity: 0.5; } 50% { transform: scale(1); opacity: 1; } }
main { max-width: 760px; margin: 24px auto; padding: 0 24px; }
.bar { height: 6px; background: linear-gradient(90deg, #2e86e4, #8e2ee4); transform-origin: left; }
figure { margin: 24px 0; height: 180px; background: repeating-linear-gradient(45deg, #ddd 0 12px, #eee 12px 24px); }
</style>
</head>
<body>
<header><div class="pulse"></div><h1>Reference TAB_NUMBER</h1><span id="frames">0</span></header>
<div class="bar" id="bar"></div>
<main id="main"></main>
<script>
(function () {
  var main = document.getElementById('main'), words = 'light frame colour story shot lens scene cut motion grain'.split(' ');
  for (var s = 0; s < 12; s++) {
    var h = document.createElement('h2'); h.textContent = 'Section ' + (s + 1); main.appendChild(h);
    if (s % 3 === 0) main.appendChild(document.createElement('figure'));
    for (var p = 0; p < 3; p++) {
      var para = document.createElement('p'), text = [];
      for (var w = 0; w < 60; w++) text.push(words[(s * 7 + p * 3 + w) % words.length]);
      para.textContent = text.join(' ') + '.'; main.appendChild(para);
    }
  }
  var frames = 0, counter = document.getElementById('frames'), bar = document.getElementById('bar');
  (function frame() {
    frames++; window.benchFrames = frames;
    counter.textContent = String(frames);
    bar.style.transform = 'scaleX(' + ((frames % 120) / 120) + ')';
    requestAnimationFrame(frame);
  })();
})();
</script>
</body>
</html>
)HTML";

} // namespace

Response Emulator::benchPage(const Request& request)
{
    if (request.path == "/bench/mark") {
        Response response;
        response.status = 204;
        return response;
    }
    if (request.method != "GET" && request.method != "HEAD")
        return errorResponse(405, "The benchmark's pages answer GET only.");
    if (request.path == "/bench/studio")
        return htmlResponse(benchHtml);
    if (request.path == "/bench/tab") {
        std::string number = "1";
        if (auto n = request.params.find("n"); n != request.params.end() && !n->second.empty() &&
                                              n->second.size() < 4 &&
                                              n->second.find_first_not_of("0123456789") == std::string::npos)
            number = n->second;
        std::string page = benchTabHtml;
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

} // namespace emu
