// Replaces one frame's window.open, and sees its clicks on targeted links, to tell the UI process
// which frame asks for a new window and for which address.
(function (tag) {
  'use strict';
  var w = window, original = w.open;
  if (typeof original !== 'function') return;
  var apply = Reflect.apply, define = Object.defineProperty, own = Object.getOwnPropertyDescriptor;
  var U = URL, hrefOf = own(U.prototype, 'href').get, baseOf = own(Node.prototype, 'baseURI').get;
  var targetOf = own(Event.prototype, 'target').get, closest = Element.prototype.closest;
  var attribute = Element.prototype.getAttribute, lower = String.prototype.toLowerCase;
  var isElement = function (v) { return v instanceof Element; };
  var d = document;
  function resolve(text) {
    if (text === '') return 'about:blank';
    try { return apply(hrefOf, new U(text, apply(baseOf, d, [])), []); } catch (e) { return ''; }
  }
  function announce(text) { var url = resolve(text); if (url) tag(url); }
  var wrapped = ({ open: function (url) {
    var args = [];
    for (var i = 0; i < arguments.length; i++) args[i] = arguments[i];
    // Converted once, so that the address tagged is the address opened.
    var text = url === undefined ? '' : String(url);
    if (args.length > 0) args[0] = text;
    announce(text);
    return apply(original, this, args);
  } }).open;
  var o = own(w, 'open') || { writable: true, enumerable: true, configurable: true };
  define(w, 'open', { value: wrapped, writable: o.writable, enumerable: o.enumerable, configurable: o.configurable });
  function clicked(event) {
    var t = apply(targetOf, event, []);
    if (!isElement(t)) return;
    var link = apply(closest, t, ['a[href],area[href]']);
    if (!link) return;
    var target = apply(attribute, link, ['target']);
    if (!target) return;
    target = apply(lower, target, []);
    if (target === '_self' || target === '_parent' || target === '_top') return;
    announce(apply(attribute, link, ['href']));
  }
  w.addEventListener('click', clicked, true);
  w.addEventListener('auxclick', clicked, true);
})
