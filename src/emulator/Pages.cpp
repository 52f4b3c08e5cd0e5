// The workspace's web pages as the desktop shell meets them: the studio with its story
// canvas (its developer face adds the message buttons, logs and frames), the developer
// page with every link the journeys follow, the editor, the sign-in approval page, and the
// pages of the second ("localhost") origin used as foreign frames. The demo's own desktop
// page, search and reference pages live in DemoPages.cpp.
// Every control has a stable id and a script hook on window.emu for the end-to-end tests.
#include <cstdlib>

#include "Emulator.hpp"

namespace emu {

namespace {

constexpr const char* editorAddress = "/editor?id=abcdefghijklmnop1234&version=3";

const char* const studioHtml = R"HTML(<!doctype html>
<html lang="en" data-theme="dark">
<head>
<meta charset="utf-8">
<title>Vantu · Studio</title>
<script>
(function () {
  var q = new URLSearchParams(location.search), d = document.documentElement.dataset, saved = null;
  // The demo remembers the switch's choice; the developer face always starts from the address.
  if ('{{FACE}}' === 'demo') { try { saved = localStorage.getItem('vantuDemoTheme'); } catch (e) {} }
  d.theme = (q.get('theme') || saved) === 'light' ? 'light' : 'dark';
  d.nativeCaptureReady = q.get('captureReady') === '0' ? 'false' : 'true';
  d.nativeCapturePromptReady = q.get('promptReady') === '0' ? 'false' : 'true';
})();
</script>
<style>
html, body { margin: 0; font: 11px system-ui, sans-serif; }
html[data-theme="dark"] body { background: #0b1414; color: #d8e4e4; }
html[data-theme="light"] body { background: #f3f5f5; color: #132222; }
header { position: absolute; left: 240px; top: 8px; width: 720px; height: 104px; }
header h1 { margin: 0; font-size: 16px; }
#controls { position: absolute; left: 6px; top: 6px; width: 228px; display: grid; grid-template-columns: 1fr 1fr; gap: 1px; }
#controls h3 { grid-column: 1 / 3; margin: 5px 0 1px; font-size: 11px; }
#controls button { font-size: 9px; padding: 1px 2px; text-align: left; overflow: hidden; white-space: nowrap; }
.story-canvas { position: absolute; left: 240px; top: 120px; width: 720px; height: 480px; background-color: rgb(16, 27, 27); }
#frames { position: absolute; left: 240px; top: 610px; }
#frames iframe { width: 354px; height: 84px; border: 1px solid #567; background: #fff; }
#logs { position: absolute; left: 970px; top: 8px; width: 300px; }
#logs h3 { margin: 4px 0 2px; font-size: 11px; }
#logs ol { max-height: 220px; overflow: auto; margin: 0; padding-left: 18px; word-break: break-all; }
#inline-editor { position: absolute; left: 240px; top: 700px; }
{{FACE_STYLE}}</style>
</head>
<body class="face-{{FACE}}">
<div class="studio-shell" id="studio-shell">
{{FACE_TOP}}  <div class="story-canvas" id="story-canvas">{{CANVAS}}</div>
{{FACE_BOTTOM}}</div>
<script>
(function () {
  'use strict';
  var root = document.documentElement;
  var OUTSIDE = 'https://outside.vantu-test.example/';
  var ARTICLE = '{{FOREIGN}}/foreign/article';
  var EDITOR = '{{EDITOR}}';
  var MAX = 500;
  document.body.dataset.page = 'studio';
  document.body.dataset.signedIn = '{{SIGNED_IN}}';
  window.emuEvents = [];
  window.emuLayoutCount = 0;
  window.emuPosted = [];
  window.emuFrameReports = [];
  window.emuClassLog = [];

  function uuid() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
    var b = crypto.getRandomValues(new Uint8Array(16));
    b[6] = (b[6] & 15) | 64; b[8] = (b[8] & 63) | 128;
    var h = Array.from(b, function (x) { return (x + 256).toString(16).slice(1); }).join('');
    return h.slice(0, 8) + '-' + h.slice(8, 12) + '-' + h.slice(12, 16) + '-' + h.slice(16, 20) + '-' + h.slice(20);
  }
  function text(v) { try { return JSON.stringify(v); } catch (e) { return String(v); } }
  function copy(v) { try { return v === undefined ? null : JSON.parse(JSON.stringify(v)); } catch (e) { return String(v); } }
  function push(list, entry) { list.push(entry); if (list.length > MAX) list.shift(); }
  function logTo(id, line) {
    var ol = document.getElementById(id), li = document.createElement('li');
    if (!ol) return;
    li.textContent = line;
    ol.appendChild(li);
    while (ol.children.length > MAX) ol.removeChild(ol.firstChild);
  }

  ['lumaform-native-layout', 'lumaform-native-command', 'lumaform-native-capture',
   'lumaform-local-folder-status', 'lumaform-browser-navigation-result', 'lumaform-auth-finished'
  ].forEach(function (type) {
    window.addEventListener(type, function (event) {
      if (type === 'lumaform-native-layout') {
        window.emuLayoutCount += 1;
        var count = document.getElementById('layout-count');
        if (count) count.textContent = String(window.emuLayoutCount);
        return;
      }
      var entry = { type: type, detail: copy(event.detail) };
      push(window.emuEvents, entry);
      logTo('event-log', type + ' ' + text(entry.detail));
      if (type === 'lumaform-native-command' && event.detail === 'settings') openSettings();
    });
  });
  // The workspace's settings, which the application's Settings command asks the page to open.
  function openSettings() {
    var panel = document.getElementById('studio-settings');
    if (!panel) {
      panel = document.createElement('section');
      panel.id = 'studio-settings';
      panel.setAttribute('role', 'dialog');
      panel.setAttribute('aria-label', 'Settings');
      panel.style.cssText = 'position: fixed; right: 24px; top: 24px; width: 280px; padding: 16px; z-index: 10;'
        + ' border-radius: 12px; background: #fff; color: #132120; box-shadow: 0 8px 28px rgba(0,0,0,0.35);';
      panel.innerHTML = '<h2 style="margin: 0 0 8px; font-size: 17px">Settings</h2>'
        + '<p>Local reference folder, updates and account.</p>'
        + '<button type="button" id="studio-settings-close">Done</button>';
      document.body.appendChild(panel);
      document.getElementById('studio-settings-close').addEventListener('click', function () { panel.hidden = true; });
    }
    panel.hidden = false;
  }
  new MutationObserver(function () { push(window.emuClassLog, root.className); })
    .observe(root, { attributes: true, attributeFilter: ['class'] });

  function canvas() { return document.querySelector('.story-canvas'); }
  function canvasRect() {
    var el = canvas();
    if (!el) return null;
    var r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  }
  function proposal(o) {
    return Object.assign({ requestId: uuid(), url: ARTICLE, title: 'Reference article',
                           reason: 'Compare the framing with the current shot.' }, o);
  }
  function folder(action) {
    return function (o) { return Object.assign({ kind: 'settings-local-folder', action: action }, o); };
  }
  // Builders take overrides: merged into the proposal for browser-open, else into the message.
  var messages = {
    'layout': {
      'fake': function (o) {
        var r = canvasRect() || { x: 0, y: 0, w: 0, h: 0 };
        return Object.assign({ kind: 'layout', path: location.pathname, studio: true, captureReady: true,
          promptCaptureReady: true, editorPresented: false, theme: root.dataset.theme || 'dark',
          canvasColor: [16, 27, 27], x: r.x, y: r.y, w: r.w, h: r.h }, o);
      }
    },
    'browser-open': {
      'valid': function (o) { return { kind: 'browser-open', proposal: proposal(o) }; },
      'outside': function (o) { return { kind: 'browser-open', proposal: proposal(Object.assign({ url: OUTSIDE }, o)) }; },
      'uppercase-id': function (o) { return { kind: 'browser-open', proposal: proposal(Object.assign({ requestId: uuid().toUpperCase() }, o)) }; },
      'extra-proposal-key': function (o) { return { kind: 'browser-open', proposal: Object.assign(proposal(o), { source: 'agent' }) }; },
      'extra-key': function (o) { return { kind: 'browser-open', proposal: proposal(o), extra: true }; },
      'wrong-types': function () { return { kind: 'browser-open', proposal: { requestId: 42, url: true, title: [], reason: null } }; },
      'proposal-text': function () { return { kind: 'browser-open', proposal: ARTICLE }; },
      'http-url': function (o) { return { kind: 'browser-open', proposal: proposal(Object.assign({ url: 'http://outside.vantu-test.example/' }, o)) }; },
      'space-url': function (o) { return { kind: 'browser-open', proposal: proposal(Object.assign({ url: 'https://outside.vantu-test.example/a b' }, o)) }; },
      'blank-title': function (o) { return { kind: 'browser-open', proposal: proposal(Object.assign({ title: '   ' }, o)) }; }
    },
    'settings-local-folder': {
      'status': folder('status'), 'choose': folder('choose'), 'reveal': folder('reveal'), 'forget': folder('forget'),
      'bad-action': folder('delete'),
      'extra-key': function (o) { return Object.assign({ kind: 'settings-local-folder', action: 'status', extra: true }, o); },
      'wrong-type': function (o) { return Object.assign({ kind: 'settings-local-folder', action: 1 }, o); }
    },
    'settings-check-updates': {
      'valid': function (o) { return Object.assign({ kind: 'settings-check-updates' }, o); },
      'extra-key': function (o) { return Object.assign({ kind: 'settings-check-updates', force: true }, o); }
    },
    'malformed': {
      'unknown-kind': function () { return { kind: 'settings-reset' }; },
      'kind-number': function () { return { kind: 3 }; },
      'no-kind': function () { return { action: 'status' }; },
      'text-body': function () { return 'settings-check-updates'; },
      'array-body': function () { return [{ kind: 'settings-check-updates' }]; },
      'number-body': function () { return 42; },
      'null-body': function () { return null; }
    }
  };

  function send(body) {
    var record = { body: copy(body), result: 'posted' };
    push(window.emuPosted, record);
    try {
      var handlers = window.webkit && window.webkit.messageHandlers;
      var handler = handlers && handlers.lumaformWorkspace;
      if (!handler) {
        record.result = 'no-handler';
      } else {
        var reply = handler.postMessage(body);
        if (reply && typeof reply.then === 'function')
          reply.then(function (v) { record.reply = copy(v); },
                     function (e) { record.rejected = String(e && e.message || e); });
      }
    } catch (e) {
      record.result = 'error: ' + (e && e.message || e);
    }
    logTo('post-log', record.result + ' ' + text(record.body));
    return record;
  }
  function frames(which) {
    return ['same', 'foreign'].filter(function (n) { return !which || which === 'both' || which === n; })
      .map(function (n) { return document.getElementById('frame-' + n); }).filter(Boolean);
  }
  window.addEventListener('message', function (event) {
    var d = event.data;
    if (!d || typeof d !== 'object' || !d.emuFrame) return;
    var entry = Object.assign({ sender: event.origin }, copy(d));
    push(window.emuFrameReports, entry);
    logTo('frame-log', text(entry));
  });

  window.emu = {
    variants: Object.keys(messages).reduce(function (all, kind) { all[kind] = Object.keys(messages[kind]); return all; }, {}),
    build: function (kind, variant, overrides) {
      var kinds = messages[kind] || {}, make = kinds[variant || Object.keys(kinds)[0]];
      if (!make) throw new Error('unknown message ' + kind + '/' + variant);
      return make(overrides || {});
    },
    post: function (kind, variant, overrides) { return send(window.emu.build(kind, variant, overrides)); },
    postRaw: function (body) { return send(body); },
    setCaptureReady: function (on) { root.dataset.nativeCaptureReady = on ? 'true' : 'false'; },
    setPromptReady: function (on) { root.dataset.nativeCapturePromptReady = on ? 'true' : 'false'; },
    setTheme: function (theme) { root.dataset.theme = theme; },
    setStudioShell: function (on) { document.getElementById('studio-shell').className = on ? 'studio-shell' : ''; },
    setCanvas: function (rect) {
      var el = canvas();
      if (!rect) { if (el) el.remove(); return null; }
      if (!el) {
        el = document.createElement('div');
        el.className = 'story-canvas'; el.id = 'story-canvas';
        document.getElementById('studio-shell').appendChild(el);
      }
      ['left', 'top', 'width', 'height'].forEach(function (k) { if (k in rect) el.style[k] = rect[k] + 'px'; });
      return canvasRect();
    },
    setCanvasColor: function (css) { var el = canvas(); if (el) el.style.backgroundColor = css; },
    showEditor: function (on) {
      var el = document.getElementById('inline-editor');
      if (on && !el) {
        el = document.createElement('div');
        el.id = 'inline-editor'; el.className = 'timeline-editor'; el.textContent = 'Timeline editor';
        document.body.appendChild(el);
      } else if (!on && el) {
        el.remove();
      }
    },
    framePost: function (which) {
      var list = frames(which);
      list.forEach(function (f) { f.contentWindow.postMessage({ emuCommand: 'post' }, '*'); });
      return list.length;
    },
    frameNavigate: function (which, url) {
      var list = frames(which);
      list.forEach(function (f) { f.contentWindow.postMessage({ emuCommand: 'navigate', url: url || OUTSIDE }, '*'); });
      return list.length;
    },
    navigate: function (url) { location.href = url; },
    openWindow: function (url) { return !!window.open(url); },
    state: function () {
      return { className: root.className, dataset: Object.assign({}, root.dataset), canvas: canvasRect(),
               studioShell: !!document.querySelector('.studio-shell'), editor: !!document.querySelector('.timeline-editor'),
               layoutCount: window.emuLayoutCount, events: window.emuEvents.length };
    },
    clearEvents: function () {
      window.emuEvents.length = 0; window.emuPosted.length = 0; window.emuFrameReports.length = 0;
      ['event-log', 'post-log', 'frame-log'].forEach(function (id) {
        var ol = document.getElementById(id);
        if (ol) ol.textContent = '';
      });
    }
  };

  var controls = document.getElementById('controls');
  if (!controls) return;
  function heading(label) { var h = document.createElement('h3'); h.textContent = label; controls.appendChild(h); }
  function button(id, label, action) {
    var b = document.createElement('button');
    b.type = 'button'; b.id = id; b.textContent = label; b.title = label;
    b.addEventListener('click', action);
    controls.appendChild(b);
  }
  heading('Page state');
  button('toggle-capture-ready', 'capture ready', function () { window.emu.setCaptureReady(root.dataset.nativeCaptureReady !== 'true'); });
  button('toggle-prompt-ready', 'prompt ready', function () { window.emu.setPromptReady(root.dataset.nativeCapturePromptReady !== 'true'); });
  button('toggle-theme', 'theme', function () { window.emu.setTheme(root.dataset.theme === 'light' ? 'dark' : 'light'); });
  button('toggle-studio-shell', 'studio shell', function () { window.emu.setStudioShell(!document.querySelector('.studio-shell')); });
  button('toggle-canvas', 'canvas', function () { window.emu.setCanvas(canvas() ? null : {}); });
  button('toggle-editor', 'inline editor', function () { window.emu.showEditor(!document.getElementById('inline-editor')); });
  button('clear-events', 'clear logs', function () { window.emu.clearEvents(); });
  Object.keys(messages).forEach(function (kind) {
    heading(kind);
    Object.keys(messages[kind]).forEach(function (variant) {
      button('post-' + kind + '-' + variant, variant, function () { window.emu.post(kind, variant); });
    });
  });
  heading('Frames and windows');
  button('frame-post', 'frames post', function () { window.emu.framePost('both'); });
  button('frame-navigate-same', 'same frame away', function () { window.emu.frameNavigate('same'); });
  button('frame-navigate-foreign', 'foreign frame away', function () { window.emu.frameNavigate('foreign'); });
  button('window-editor', 'editor window', function () { window.emu.openWindow(EDITOR); });
  button('nav-desktop', 'to desktop', function () { window.emu.navigate('/desktop'); });
})();
</script>
{{FACE_SCRIPT}}</body>
</html>
)HTML";

// The developer face's parts of the studio: its header, the message buttons, the two frames
// and the logs, placed around the story canvas.
const char* const studioDeveloperTop = R"HTML(  <header>
    <h1>Studio</h1>
    <p id="account-state">{{ACCOUNT}}</p>
    <p>Layout events: <span id="layout-count">0</span> · <a id="link-developer" href="/__dev/" style="color: inherit">Developer page</a></p>
  </header>
)HTML";

const char* const studioDeveloperBottom = R"HTML(  <div id="controls"></div>
  <div id="frames">
    <iframe id="frame-same" src="/frame/same"></iframe>
    <iframe id="frame-foreign" src="{{FOREIGN}}/foreign/frame"></iframe>
  </div>
  <div id="logs">
    <h3>Native events</h3><ol id="event-log"></ol>
    <h3>Posted messages</h3><ol id="post-log"></ol>
    <h3>Frame reports</h3><ol id="frame-log"></ol>
  </div>
)HTML";

const char* const frameHtml = R"HTML(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>{{NAME}} frame</title>
<style>body { margin: 4px; font: 10px system-ui, sans-serif; } ol { margin: 0; padding-left: 16px; }</style>
</head>
<body>
<b>{{NAME}} frame</b> <span id="frame-origin"></span>
<ol id="frame-events"></ol>
<script>
(function () {
  var NAME = '{{NAME}}', OUTSIDE = 'https://outside.vantu-test.example/';
  document.body.dataset.page = 'frame-' + NAME;
  document.getElementById('frame-origin').textContent = self.origin;
  function report(event, extra) {
    var data = Object.assign({ emuFrame: NAME, event: event, origin: self.origin }, extra || {});
    var li = document.createElement('li');
    li.textContent = event + ' ' + (data.kind || '') + ' ' + (data.error || '');
    document.getElementById('frame-events').appendChild(li);
    try { parent.postMessage(data, '*'); } catch (e) {}
  }
  function uuid() {
    var b = crypto.getRandomValues(new Uint8Array(16));
    b[6] = (b[6] & 15) | 64; b[8] = (b[8] & 63) | 128;
    var h = Array.from(b, function (x) { return (x + 256).toString(16).slice(1); }).join('');
    return h.slice(0, 8) + '-' + h.slice(8, 12) + '-' + h.slice(12, 16) + '-' + h.slice(16, 20) + '-' + h.slice(20);
  }
  function post(body) {
    try {
      var handlers = window.webkit && window.webkit.messageHandlers;
      var handler = handlers && handlers.lumaformWorkspace;
      if (!handler) { report('no-handler', { kind: body.kind }); return; }
      var reply = handler.postMessage(body);
      report('posted', { kind: body.kind });
      if (reply && typeof reply.then === 'function')
        reply.then(function () { report('resolved', { kind: body.kind }); },
                   function (e) { report('rejected', { kind: body.kind, error: String(e && e.message || e) }); });
    } catch (e) {
      report('error', { kind: body.kind, error: String(e && e.message || e) });
    }
  }
  function postAll() {
    post({ kind: 'settings-check-updates' });
    post({ kind: 'browser-open', proposal: { requestId: uuid(), url: 'https://outside.vantu-test.example/from-frame',
                                             title: 'Frame proposal', reason: 'A frame asks to open a page.' } });
  }
  function navigate(url) { report('navigating', { url: url || OUTSIDE }); location.href = url || OUTSIDE; }
  window.addEventListener('message', function (event) {
    var d = event.data || {};
    if (d.emuCommand === 'post') postAll();
    else if (d.emuCommand === 'navigate') navigate(d.url);
  });
  window.emuFrame = { postAll: postAll, navigate: navigate };
  window.addEventListener('load', postAll);
})();
</script>
</body>
</html>
)HTML";

const char* const editorHtml = R"HTML(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Vantu · Editor</title>
<style>body { font: 13px system-ui, sans-serif; margin: 16px; } .timeline-editor { border: 1px solid #888; padding: 12px; }</style>
</head>
<body>
<div class="timeline-editor" id="timeline-editor" data-lumaform-editor-dirty="false" data-lumaform-editor-blocked="false">
  <h1>Timeline editor</h1>
  <p>Project <span id="editor-id"></span>, version <span id="editor-version"></span></p>
  <p id="editor-windows-flag"></p>
  <button type="button" id="toggle-dirty">Toggle unsaved changes</button>
  <button type="button" id="toggle-blocked">Toggle running operation</button>
  <p id="editor-state"></p>
</div>
<script>
(function () {
  var q = new URLSearchParams(location.search), el = document.getElementById('timeline-editor');
  document.body.dataset.page = 'editor';
  function get(name) { return el.getAttribute('data-lumaform-editor-' + name) === 'true'; }
  function set(name, on) {
    el.setAttribute('data-lumaform-editor-' + name, on ? 'true' : 'false');
    document.getElementById('editor-state').textContent = 'dirty=' + get('dirty') + ' blocked=' + get('blocked');
  }
  set('dirty', q.get('dirty') === '1');
  set('blocked', q.get('blocked') === '1');
  document.getElementById('editor-id').textContent = q.get('id') || '';
  document.getElementById('editor-version').textContent = q.get('version') || '';
  document.getElementById('editor-windows-flag').textContent = 'lumaformEditorWindows=' + (window.lumaformEditorWindows === true);
  document.getElementById('toggle-dirty').addEventListener('click', function () { set('dirty', !get('dirty')); });
  document.getElementById('toggle-blocked').addEventListener('click', function () { set('blocked', !get('blocked')); });
  window.emu = {
    setDirty: function (on) { set('dirty', !!on); },
    setBlocked: function (on) { set('blocked', !!on); },
    state: function () { return { dirty: get('dirty'), blocked: get('blocked'), editorWindows: window.lumaformEditorWindows === true }; }
  };
})();
</script>
</body>
</html>
)HTML";

const char* const authorizeHtml = R"HTML(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Vantu · Approve desktop sign-in</title>
<meta name="color-scheme" content="light dark">
<style>
body { font: 15px/1.5 system-ui, sans-serif; margin: 0; min-height: 100vh; display: grid; place-items: center; background: #eef2f1; color: #132120; }
main { width: min(440px, 100% - 32px); padding: 28px 32px; border-radius: 14px; background: #fff; box-shadow: 0 10px 30px rgba(0,40,40,0.12); }
h1 { margin: 0 0 8px; font-size: 22px; }
#code { margin: 18px 0; padding: 12px; border-radius: 10px; background: #f2f5f4; text-align: center; font: bold 32px monospace; letter-spacing: 6px; }
.small { color: #5c706d; font-size: 13px; }
#approve { width: 100%; margin-top: 8px; padding: 10px; border: 0; border-radius: 8px; background: #6a55e0; color: #fff; font: inherit; font-weight: 600; cursor: pointer; }
#approve:disabled { opacity: 0.5; cursor: default; }
@media (prefers-color-scheme: dark) {
  body { background: #0c1213; color: #e3ecea; }
  main { background: #131c1d; box-shadow: none; border: 1px solid rgba(255,255,255,0.08); }
  #code { background: #1a2526; }
  .small { color: #8fa3a0; }
}
</style>
</head>
<body>
<main>
<h1>{{HEADING}}</h1>
<p>Check that the code below matches the one shown in the Vantu app, then approve.</p>
<p id="code">{{CODE}}</p>
<p class="small">Attempt <span id="attempt">{{ID}}</span>, <span id="mode">{{MODE}}</span> · Status: <span id="status">{{STATUS}}</span></p>
<button type="button" id="approve">Approve</button>
</main>
<script>
(function () {
  document.body.dataset.page = 'authorize';
  var button = document.getElementById('approve'), status = document.getElementById('status');
  button.disabled = status.textContent !== 'pending';
  button.addEventListener('click', function () {
    button.disabled = true;
    fetch('/desktop/authorize/approve', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                          body: JSON.stringify({ id: '{{ID}}' }) })
      .then(function (r) { return r.json(); })
      .then(function (j) { status.textContent = j.status || j.error || 'unknown'; })
      .catch(function (e) { status.textContent = String(e); button.disabled = false; });
  });
})();
</script>
</body>
</html>
)HTML";

std::string tinyPage(const std::string& name, const std::string& title, const std::string& extra = {})
{
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\"><title>" + htmlEscape(title)
        + "</title></head>\n<body>\n<h1>" + htmlEscape(title) + "</h1>\n" + extra
        + "<script>document.body.dataset.page = '" + name + "';</script>\n</body></html>\n";
}

// An empty zip archive with a comment: valid, small, and recognisably ours.
std::string zipBytes()
{
    const std::string comment = "Vantu test archive";
    std::string zip("PK\x05\x06", 4);
    zip.append(16, '\0');
    zip.push_back(static_cast<char>(comment.size() & 0xff));
    zip.push_back(static_cast<char>(comment.size() >> 8));
    return zip + comment;
}

} // namespace

bool Emulator::signedIn(const Request& request) const
{
    for (const std::string& header : request.headerValues("Cookie")) {
        for (const auto& [name, value] : parseCookieHeader(header)) {
            if (name != sessionCookieName)
                continue;
            auto it = sessions_.find(value);
            if (it != sessions_.end() && it->second.kind == Session::Kind::valid
                && (it->second.expiresAt == 0 || nowSeconds() < it->second.expiresAt))
                return true;
        }
    }
    return false;
}

std::map<std::string, std::string> Emulator::templateValues(const Request& request) const
{
    bool in = signedIn(request);
    return {{"ORIGIN", origin()},
            {"FOREIGN", foreignOrigin()},
            {"PORT", std::to_string(config_.port)},
            {"EDITOR", editorAddress},
            {"SIGNED_IN", in ? "true" : "false"},
            {"ACCOUNT", in ? "Signed in" : "Signed out"}};
}

Response Emulator::page(const Request& request)
{
    const std::string& path = request.path;
    if (request.method != "GET" && request.method != "HEAD")
        return errorResponse(405, "Pages answer GET only.");
    if (path == "/")
        return htmlResponse(tinyPage("root", "Vantu",
                                     "<p><a id=\"link-desktop\" href=\"/desktop\">Open the workspace</a></p>\n"));
    if (path == "/desktop")
        return desktopPage(request);
    if (path == "/__dev" || path == "/__dev/")
        return developerPage(request);
    if (path.rfind("/demo/", 0) == 0)
        return demoPage(request);
    if (path == "/studio")
        return studioPage(request);
    if (path == "/editor")
        return editorPage(request);
    if (path == "/frame/same")
        return framePage(request, false);
    if (path == "/desktop/authorize")
        return authorizePage(request);
    if (path.rfind("/foreign/", 0) == 0)
        return foreignPage(request);

    if (path == "/sign-out")
        return signOutPage(request);

    static const std::map<std::string, std::pair<std::string, std::string>> small{
        {"/sign-in", {"sign-in", "Sign in to Vantu"}},
        {"/sign-up", {"sign-up", "Create your Vantu account"}},
        {"/signin-with-chatgpt", {"signin-with-chatgpt", "Sign in with your provider"}},
        {"/pricing", {"pricing", "Pricing"}},
        {"/billing", {"billing", "Billing"}},
        {"/developers", {"developers", "Developers"}},
        {"/popup", {"popup", "Popup"}},
    };
    if (auto it = small.find(path); it != small.end())
        return htmlResponse(tinyPage(it->second.first, it->second.second));
    return htmlResponse(tinyPage("not-found", "Not found"), 404);
}

// Ends the session the request carries, as the service's own sign-out does.
Response Emulator::signOutPage(const Request& request)
{
    for (const std::string& header : request.headerValues("Cookie"))
        for (const auto& [name, value] : parseCookieHeader(header))
            if (name == sessionCookieName)
                sessions_.erase(value);
    Response response = htmlResponse(
        tinyPage("sign-out", "Signed out", "<p><a id=\"link-back\" href=\"/desktop\">Back to your projects</a></p>\n"));
    response.headers.emplace_back("Set-Cookie", sessionCookieName + "=; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=0");
    return response;
}

// "?developer=1" gives the studio its developer face; the path stays /studio, which is what
// makes it the studio for the shell.
Response Emulator::studioPage(const Request& request)
{
    auto values = templateValues(request);
    if (request.param("developer") == "1") {
        values["FACE"] = "developer";
        values["FACE_STYLE"] = "";
        values["CANVAS"] = "";
        values["FACE_SCRIPT"] = "";
        values["FACE_TOP"] = fillTemplate(studioDeveloperTop, values);
        values["FACE_BOTTOM"] = fillTemplate(studioDeveloperBottom, values);
    } else {
        values["FACE"] = "demo";
        demoStudio(request, values);
    }
    return htmlResponse(fillTemplate(studioHtml, values));
}

std::vector<Emulator::PageTarget> Emulator::pageTargets() const
{
    return {
        {"studio", "Studio", "/studio"},
        {"sign-in", "Sign in", "/sign-in"},
        {"sign-up", "Sign up", "/sign-up"},
        {"signin-with-chatgpt", "Sign in with provider", "/signin-with-chatgpt"},
        {"pricing", "Pricing", "/pricing"},
        {"billing", "Billing", "/billing"},
        {"developers", "Developers", "/developers"},
        {"download-mac", "Download for Mac", "/download/mac"},
        {"sign-out", "Sign out", "/sign-out"},
        {"root", "Root", "/"},
        {"outside", "Outside site", "https://outside.vantu-test.example/"},
        {"mailto", "Mail the team", "mailto:team@vantu-test.example"},
        {"tel", "Call", "tel:+15550100"},
        {"editor", "Editor", editorAddress},
        {"foreign", "Other origin", foreignOrigin() + "/foreign/article"},
        {"http", "Plain HTTP", "http://" + config_.host + ":" + std::to_string(config_.port) + "/studio"},
        {"download-zip", "archive.zip", "/download/archive.zip"},
        {"download-txt", "file.txt", "/download/file.txt"},
    };
}

// The hooks both desktop-like pages give the journeys: window.emu with the targets, scripted
// navigation and windows, and a journal of loads and sign-in ends that outlives the tab's loads.
std::string Emulator::desktopScript(const Request& request, const std::string& page) const
{
    std::string map;
    for (const PageTarget& t : pageTargets())
        map += "'" + t.key + "': " + dumpJson(Json(t.href)) + ", ";
    auto values = templateValues(request);
    values["MAP"] = map;
    values["PAGE"] = page;
    return fillTemplate(R"HTML(<script>
(function () {
  document.body.dataset.page = '{{PAGE}}';
  document.body.dataset.signedIn = '{{SIGNED_IN}}';
  var targets = { {{MAP}} };
  Array.prototype.forEach.call(document.querySelectorAll('button[data-href]'), function (b) {
    b.addEventListener('click', function () { location.href = b.dataset.href; });
  });
  function open(url) { return !!window.open(url); }
  [['window-editor', '{{EDITOR}}'], ['window-popup', '/popup'], ['window-sign-in', '/sign-in']].forEach(function (pair) {
    var b = document.getElementById(pair[0]);
    if (b) b.addEventListener('click', function () { open(pair[1]); });
  });
  var journal = [];
  try { journal = JSON.parse(sessionStorage.getItem('emuJournal') || '[]'); } catch (e) { journal = []; }
  function note(entry) {
    journal.push(entry);
    if (journal.length > 500) journal.shift();
    try { sessionStorage.setItem('emuJournal', JSON.stringify(journal)); } catch (e) {}
  }
  note({ type: 'load', page: '{{PAGE}}', signedIn: document.body.dataset.signedIn === 'true' });
  window.addEventListener('lumaform-auth-finished', function () { note({ type: 'lumaform-auth-finished' }); });
  window.emu = {
    targets: targets,
    navigate: function (url) { location.href = url; },
    click: function (id) { document.getElementById(id).click(); return true; },
    openWindow: open,
    journal: function () { return journal.slice(); }
  };
})();
</script>
)HTML", values);
}

// Every link and window the journeys follow, each also followed by a script ("by script").
Response Emulator::developerPage(const Request& request)
{
    std::string rows;
    for (const PageTarget& t : pageTargets()) {
        const std::string& key = t.key;
        rows += "<tr><td><a id=\"link-" + key + "\" href=\"" + htmlEscape(t.href) + "\">" + t.label
            + "</a></td><td><button type=\"button\" id=\"script-" + key + "\" data-href=\"" + htmlEscape(t.href)
            + "\">by script</button></td></tr>\n";
    }
    auto values = templateValues(request);
    std::string html = R"HTML(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Vantu · Developer</title>
<meta name="color-scheme" content="light dark">
<style>body { font: 13px system-ui, sans-serif; margin: 16px; } td { padding: 1px 8px 1px 0; }</style>
</head>
<body>
<h1>Developer controls</h1>
<p id="account-state">{{ACCOUNT}}</p>
<p>
<a id="link-demo-desktop" href="/desktop">Demo projects</a>
<a id="link-developer-studio" href="/studio?developer=1">Studio with its message buttons, logs and frames</a>
</p>
<table id="targets">
{{ROWS}}</table>
<h2>Windows</h2>
<p>
<a id="blank-editor" target="_blank" href="{{EDITOR}}">Editor in a new window</a>
<a id="blank-popup" target="_blank" href="/popup">Popup in a new window</a>
<a id="link-download-attribute" href="/download/archive.zip" download="renamed.zip">Download attribute</a>
</p>
<p>
<button type="button" id="window-editor">window.open editor</button>
<button type="button" id="window-popup">window.open popup</button>
<button type="button" id="window-sign-in">window.open sign-in</button>
</p>
{{SCRIPT}}</body>
</html>
)HTML";
    values["ROWS"] = rows;
    values["SCRIPT"] = desktopScript(request, "developer");
    return htmlResponse(fillTemplate(html, values));
}

Response Emulator::editorPage(const Request&)
{
    return htmlResponse(editorHtml);
}

Response Emulator::framePage(const Request& request, bool foreign)
{
    auto values = templateValues(request);
    values["NAME"] = foreign ? "foreign" : "same";
    return htmlResponse(fillTemplate(frameHtml, values));
}

Response Emulator::foreignPage(const Request& request)
{
    const std::string& path = request.path;
    if (path == "/foreign/frame")
        return framePage(request, true);
    if (path == "/foreign/article") {
        std::string extra = "<p id=\"article-text\">Long lenses compress the street so the crowd reads as one "
                            "texture; the subject stays sharp against it.</p>\n"
                            "<p>Wide shots set the geography before the cut to the close-up.</p>\n"
                            "<p><a id=\"article-next\" href=\"/foreign/second\">Next article</a> "
                            "<a id=\"article-zip\" href=\"/download/archive.zip\">archive.zip</a> "
                            "<a id=\"article-txt\" href=\"/download/file.txt\">file.txt</a></p>\n";
        return htmlResponse(tinyPage("foreign-article", "Foreign article", extra));
    }
    if (path == "/foreign/second")
        return htmlResponse(tinyPage("foreign-second", "Second article", "<p>More framing notes.</p>\n"));
    if (path == "/foreign/text") {
        // A body whose rendered text is exactly the requested number of characters.
        long chars = std::strtol(request.param("chars", "100").c_str(), nullptr, 10);
        if (chars < 0 || chars > 200000)
            return errorResponse(400, "chars must lie between 0 and 200000.");
        std::string html = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Text "
            + std::to_string(chars) + "</title></head><body>" + std::string(static_cast<std::size_t>(chars), 'x')
            + "</body></html>";
        return htmlResponse(html);
    }
    return htmlResponse(tinyPage("not-found", "Not found"), 404);
}

Response Emulator::authorizePage(const Request& request)
{
    std::string id = request.hasParam("id") ? request.param("id") : request.param("attempt");
    Attempt* attempt = findAttempt(id);
    if (!attempt)
        return htmlResponse(tinyPage("authorize", "This sign-in request is unknown."), 404);
    const char* status = attempt->status == Attempt::Status::pending    ? "pending"
                         : attempt->status == Attempt::Status::approved ? "approved"
                                                                        : "expired";
    std::map<std::string, std::string> values{
        {"HEADING", attempt->mode == "sign-up" ? "Connect your new account" : "Approve desktop sign-in"},
        {"CODE", attempt->code},
        {"ID", attempt->id},
        {"MODE", attempt->mode},
        {"STATUS", status}};
    return htmlResponse(fillTemplate(authorizeHtml, values));
}

Response Emulator::download(const Request& request)
{
    if (request.path == "/download/archive.zip") {
        Response response;
        response.contentType = "application/zip";
        response.body = zipBytes();
        return response;
    }
    if (request.path == "/download/file.txt") {
        Response response;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "Vantu test download.\n";
        response.headers.emplace_back("Content-Disposition", "attachment; filename=\"file.txt\"");
        return response;
    }
    if (request.path == "/download/mac")
        return htmlResponse(tinyPage("download-mac", "Download Vantu for Mac"));
    return errorResponse(404, "No such download.");
}

// Mints sessions for tests. A web view that loads this page stores what the browser's
// cookie rules let it store; the page also lists every cookie as JSON so the harness can
// install the variants a browser refuses (another domain, another path, an expired
// duplicate) through the app's cookie store instead.
Response Emulator::sessionPage(const Request& request)
{
    const std::string variant = request.param("variant", "valid");
    const std::string host = config_.host;
    const double now = nowSeconds();
    const std::string attributes = "; Path=/; Secure; HttpOnly; SameSite=Lax";
    Json cookies = Json::array();
    std::vector<std::string> setCookies;
    std::string session;

    auto describe = [&](const char* role, const std::string& value, const std::string& domain, const std::string& path,
                        Json expires) {
        cookies.push_back(Json{{"role", role},       {"name", sessionCookieName}, {"value", value},
                               {"domain", domain},   {"path", path},              {"secure", true},
                               {"httpOnly", true},   {"sameSite", "Lax"},         {"expires", expires}});
    };

    if (variant == "valid") {
        session = mintSession(Session::Kind::valid, 0);
        setCookies.push_back(sessionCookieName + "=" + session + attributes);
        describe("valid", session, host, "/", Json());
    } else if (variant == "expired") {
        // A cookie that is already expired cannot be stored; this one lives a few seconds,
        // and the backend refuses its session from the same moment.
        double seconds = std::strtod(request.param("seconds", "3").c_str(), nullptr);
        if (!(seconds >= 1 && seconds <= 3600))
            return errorResponse(400, "seconds must lie between 1 and 3600.");
        long whole = static_cast<long>(seconds);
        session = mintSession(Session::Kind::valid, static_cast<double>(whole));
        setCookies.push_back(sessionCookieName + "=" + session + attributes + "; Max-Age=" + std::to_string(whole));
        describe("expired", session, host, "/", Json(static_cast<long long>(now) + whole));
    } else if (variant == "subdomain") {
        // A Domain attribute is not allowed for an IP host or a __Host- cookie: native install only.
        session = mintSession(Session::Kind::otherHost, 0);
        describe("subdomain", session, "sub." + host, "/", Json());
    } else if (variant == "otherpath") {
        // Browsers that enforce the __Host- prefix drop this one; then install it natively.
        session = mintSession(Session::Kind::otherPath, 0);
        setCookies.push_back(sessionCookieName + "=" + session + "; Path=/studio; Secure; HttpOnly; SameSite=Lax");
        describe("otherpath", session, host, "/studio", Json());
    } else if (variant == "both") {
        // Two cookies of one name, domain and path cannot coexist in a browser's store via
        // Set-Cookie; the expired first one is for native installation.
        std::string stale = mintSession(Session::Kind::expired, 0);
        session = mintSession(Session::Kind::valid, 0);
        describe("expired", stale, host, "/", Json(static_cast<long long>(now) - 3600));
        describe("valid", session, host, "/", Json());
        setCookies.push_back(sessionCookieName + "=" + session + attributes);
    } else {
        return errorResponse(400, "variant must be valid, expired, subdomain, otherpath or both.");
    }

    Response response;
    if (request.param("format") == "json") {
        response = jsonResponse(200, Json{{"variant", variant}, {"session", session}, {"cookies", cookies}});
    } else {
        std::string extra = "<pre id=\"session\">" + session + "</pre>\n<pre id=\"cookies\">"
            + htmlEscape(dumpJson(cookies)) + "</pre>\n<script>document.body.dataset.variant = '" + variant
            + "';</script>\n";
        response = htmlResponse(tinyPage("session", "Session " + variant, extra));
    }
    for (const std::string& header : setCookies)
        response.headers.emplace_back("Set-Cookie", header);
    return response;
}

} // namespace emu
