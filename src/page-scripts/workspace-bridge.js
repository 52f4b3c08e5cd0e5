// The workspace's user script: marks the page as hosted natively and posts its layout reports.
// Called with what the native side can do for the page's settings; the page is promised only that.
(function (features) {
  var root = document.documentElement;
  root.classList.add('lumaform-native');
  root.dataset.nativeBrowserNavigation = 'true';
  root.dataset.nativeEditorChrome = 'true';
  if (features.checksForUpdates) root.dataset.nativeSettingsReady = 'true';
  if (features.localFolder) root.dataset.nativeLocalFolder = 'true';
  if (window.dispatchEvent) window.dispatchEvent(new Event('lumaform-native-layout'));

  var scheduled = false;
  var observed = null;
  var resizeObserver = new ResizeObserver(function () { schedule(); });
  var appearanceObserver = new MutationObserver(function () { schedule(); });
  // A report measures the page, which lays it out. Until the page has loaded or its first frame
  // is being drawn (which lays it out anyway), reports wait, so that the page's load is not held
  // up by layouts of its own half-built document.
  var started = false;

  function start() {
    if (started) return;
    started = true;
    if (scheduled) report();
  }

  function schedule() {
    if (scheduled) return;
    scheduled = true;
    if (started) Promise.resolve().then(report);
  }

  function report() {
    scheduled = false;
    var canvas = document.querySelector('.story-canvas');
    if (canvas !== observed) {
      if (observed) resizeObserver.unobserve(observed);
      appearanceObserver.disconnect();
      if (canvas) {
        resizeObserver.observe(canvas);
        appearanceObserver.observe(canvas, { attributes: true, attributeFilter: ['class', 'style'] });
      }
      observed = canvas;
    }
    var rect = canvas ? canvas.getBoundingClientRect() : null;
    var canvasColor = canvas
      ? getComputedStyle(canvas).backgroundColor.replace(/[^0-9.,]/g, '').split(',').slice(0, 3).map(Number)
      : null;
    var element = document.documentElement;
    window.webkit.messageHandlers.lumaformWorkspace.postMessage({
      kind: 'layout',
      path: location.pathname,
      studio: document.querySelector('.studio-shell') !== null,
      captureReady: element.dataset.nativeCaptureReady === 'true',
      promptCaptureReady: element.dataset.nativeCapturePromptReady === 'true',
      editorPresented: document.querySelector('.timeline-editor, .director-stage-editor') !== null,
      theme: element.dataset.theme || 'dark',
      canvasColor: canvasColor,
      x: rect ? rect.x : 0,
      y: rect ? rect.y : 0,
      w: rect ? rect.width : 0,
      h: rect ? rect.height : 0,
      scrollbarWidth: Math.max(0, window.innerWidth - element.clientWidth),
      scrollbarHeight: Math.max(0, window.innerHeight - element.clientHeight)
    });
  }

  // Classic scrollbars come and go with the document's size, which the page may change alone.
  resizeObserver.observe(document.documentElement);
  window.addEventListener('resize', schedule);
  window.addEventListener('lumaform-native-layout', schedule);
  window.addEventListener('transitionend', function (event) {
    if (event.target === observed && event.propertyName === 'background-color') schedule();
  });

  new MutationObserver(schedule).observe(root, { childList: true, subtree: true });
  new MutationObserver(schedule).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  schedule();
  if (document.readyState === 'complete') start();
  else {
    // After the load event itself, not inside it.
    window.addEventListener('load', function () { setTimeout(start, 0); }, { once: true });
    requestAnimationFrame(start);
  }
})
