// The body of an async function, run in the view's own world: plays again what the suspension paused.
(globalThis.__suspendedMedia || []).forEach(m => { m.play().catch(() => {}); });
globalThis.__suspendedMedia = [];
