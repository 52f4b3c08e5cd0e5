// The document's security origin as [protocol, hostname, port], read in a private world.
(function () {
  var o = self.origin;
  if (typeof o !== 'string' || o === 'null') return ['', '', ''];
  try { var u = new URL(o); return [u.protocol, u.hostname, u.port]; } catch (e) { return ['', '', '']; }
})()
