// Replaces one frame's getUserMedia by one that first tells the UI process which frame asks.
(function (tag, settle) {
  'use strict';
  var MD = window.MediaDevices, proto = MD && MD.prototype;
  if (!proto) return;
  var P = Promise, then = P.prototype.then, apply = Reflect.apply, define = Object.defineProperty;
  var own = Object.getOwnPropertyDescriptor, DE = DOMException;
  var d = own(proto, 'getUserMedia');
  if (!d || typeof d.value !== 'function') return;
  var original = d.value;
  // The named parameter keeps the original's length of 1.
  // eslint-disable-next-line no-unused-vars
  var tagged = ({ getUserMedia: function (constraints) {
    var self = this, args = arguments;
    return new P(function (resolve, reject) {
      tag(function (id) {
        var pending;
        try { pending = apply(original, self, args); } catch (e) { settle(id); reject(e); return; }
        apply(then, pending, [function (v) { settle(id); resolve(v); }, function (e) { settle(id); reject(e); }]);
      }, function (why) { reject(new DE(why, 'NotAllowedError')); });
    });
  } }).getUserMedia;
  define(proto, 'getUserMedia', { value: tagged, writable: d.writable, enumerable: d.enumerable,
                                  configurable: d.configurable });
})
