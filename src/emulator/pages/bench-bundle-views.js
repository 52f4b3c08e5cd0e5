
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
