// The body of an async function, run in the view's own world: pauses what plays and remembers it.
const playing = Array.from(document.querySelectorAll('audio,video')).filter(m => !m.paused);
playing.forEach(m => m.pause());
globalThis.__suspendedMedia = playing;
