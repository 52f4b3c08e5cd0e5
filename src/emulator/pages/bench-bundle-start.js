// Studio bundle (benchmark build).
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
