// Installs the workspace channel in one frame; `send` stays private to this closure.
(function (send) {
  'use strict';
  var define = Object.defineProperty, freeze = Object.freeze, create = Object.create;
  var P = Promise, Failure = TypeError;
  function isObject(v) { return v !== null && (typeof v === 'object' || typeof v === 'function'); }
  function pin(owner, key, value) {
    define(owner, key, { value: value, writable: false, enumerable: true, configurable: false });
  }
  function postMessage(message) {
    return new P(function (resolve, reject) {
      send(message, resolve, function (why) { reject(new Failure(why)); });
    });
  }
  freeze(postMessage);
  var handler = freeze(create(null, { postMessage: { value: postMessage, enumerable: true } }));

  var ns = window.webkit, ownNs = !isObject(ns);
  if (ownNs) ns = {};
  var handlers = ns.messageHandlers, ownHandlers = !isObject(handlers);
  if (ownHandlers) handlers = {};
  pin(handlers, 'lumaformWorkspace', handler);
  if (ownHandlers) freeze(handlers);
  try { pin(ns, 'messageHandlers', handlers); } catch (e) { if (ownNs) throw e; }
  if (ownNs) freeze(ns);
  try { pin(window, 'webkit', ns); } catch (e) { if (ownNs) throw e; }
  if (window.webkit.messageHandlers.lumaformWorkspace !== handler) throw new Failure('not installed');
})
