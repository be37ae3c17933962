// The page's network, for a display compiled to WebAssembly (docs/browser.md): the WebSocket to
// zerafinSIM --http, connecting again about once a second while it is down; the bytes the
// display's session polls from its own loop (take, send, isOpen: nothing here calls into the
// WebAssembly); the key this browser keeps; the keyed hash, SHA-256 and random bytes the session
// is made of; the status the session sets; and the counters the tests and benchmarks read.
//
// A page on the cockpit's network is served over plain HTTP, which is not a secure context, so
// the browser's own crypto.subtle is not there: the hashes are @noble/hashes (audited, without
// dependencies), copied by the build from the version its lock file pins into vendor/.
(function () {
  'use strict';

  const KEY_ITEM = 'zerafin.key';
  const RECONNECT_MS = 1000;
  const CONNECT_TIMEOUT_MS = 5000;
  const here = document.currentScript ? document.currentScript.src : location.href;
  const vendor = new URL('vendor/noble-hashes/', here).href;

  let url = null;
  let socket = null;
  let held = false;        // no connecting until the key changes (the session asked)
  let retry = null;
  // What came since the last take, in order: each message's bytes, and null where a socket
  // closed (so that its last words, a bye, are read before its end, and the next socket's after).
  let received = [];
  let hmac = null, sha256 = null, sha512 = null;

  const stats = {
    frames: 0, framesWithData: 0, firstDataFrameMs: null, lastFrameMs: null,
    lastUpdateMs: null, writesSent: 0, writesRefused: 0,
  };
  window.zerafinStats = stats;

  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;  // storage turned off: the key lives as long as the page
    }
  }
  let keyInPage = null;

  function defaultUrl() {
    const asked = new URLSearchParams(location.search).get('server');
    if (asked && /^wss?:\/\/[^\s]+$/.test(asked)) return asked;
    if (asked) console.error('zerafin: server=' + asked + ' is not a ws:// address; using this page\'s server');
    return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/net';
  }

  function schedule() {
    if (retry !== null || held || url === null) return;
    retry = setTimeout(() => {
      retry = null;
      connect();
    }, RECONNECT_MS);
  }

  function connect() {
    if (socket !== null || held || hmac === null) return;
    let ws;
    try {
      ws = new WebSocket(url);
    } catch (e) {
      console.error('zerafin: cannot open ' + url + ': ' + e.message);
      schedule();
      return;
    }
    ws.binaryType = 'arraybuffer';
    socket = ws;
    const timeout = setTimeout(() => {
      if (ws.readyState === WebSocket.CONNECTING) ws.close();
    }, CONNECT_TIMEOUT_MS);
    ws.onmessage = (event) => {
      if (ws !== socket) return;
      if (event.data instanceof ArrayBuffer) received.push(new Uint8Array(event.data));
    };
    ws.onclose = () => {
      clearTimeout(timeout);
      if (ws !== socket) return;
      socket = null;
      received.push(null);
      schedule();
    };
    ws.onopen = () => clearTimeout(timeout);
  }

  function setStatus(text) {
    if (ZerafinNet.status === text) return;
    ZerafinNet.status = text;
    if (typeof ZerafinNet.onstatus === 'function') ZerafinNet.onstatus(text);
  }

  // A new key (or none) takes effect with the next session: the one open now ends.
  function rekey() {
    held = false;
    if (socket !== null) {
      socket.close();
    } else {
      connect();
    }
  }

  const ZerafinNet = {
    status: 'connecting',
    onstatus: null,

    // Opens the WebSocket (default: this page's server, or the page's server=ws://... setting),
    // once; later calls change nothing.
    start(address) {
      if (url !== null) return;
      url = address || defaultUrl();
      Promise.all([import(vendor + 'hmac.js'), import(vendor + 'sha2.js')]).then(([h, s]) => {
        hmac = h.hmac;
        sha256 = s.sha256;
        sha512 = s.sha512;
        connect();
      }, (e) => console.error('zerafin: the hashes in ' + vendor + ' did not load: ' + e.message));
    },
    // The bytes received since the last take (maybe none), or null, once, where a socket
    // closed: the bytes it sent before it closed come first.
    take() {
      if (received.length > 0 && received[0] === null) {
        received.shift();
        return null;
      }
      let end = received.indexOf(null);
      if (end < 0) end = received.length;
      const parts = received.splice(0, end);
      if (parts.length === 1) return parts[0];
      let size = 0;
      for (const p of parts) size += p.length;
      const all = new Uint8Array(size);
      let at = 0;
      for (const p of parts) {
        all.set(p, at);
        at += p.length;
      }
      return all;
    },
    send(bytes) {
      if (socket !== null && socket.readyState === WebSocket.OPEN) socket.send(bytes);
    },
    isOpen() {
      return socket !== null && socket.readyState === WebSocket.OPEN;
    },
    // Ends the socket (the session ended it); with untilKey, no new one until the key changes.
    close(untilKey) {
      if (untilKey) held = true;
      if (socket !== null) socket.close();
    },

    setKey(text) {
      const s = storage();
      keyInPage = String(text);
      // A browser may refuse to keep it (storage full, a private window): the page then uses it
      // for this visit, and an older kept key must not win over it.
      try {
        if (s) s.setItem(KEY_ITEM, keyInPage);
      } catch (e) {
        try { s.removeItem(KEY_ITEM); } catch (e2) { /* nothing kept to drop */ }
      }
      rekey();
    },
    hasKey() {
      return ZerafinNet._keyText() !== null;
    },
    forgetKey() {
      const s = storage();
      keyInPage = null;
      try {
        if (s) s.removeItem(KEY_ITEM);
      } catch (e) { /* nothing kept to drop */ }
      rekey();
    },
    // The server's address (for the session's lines).
    _url() {
      return url;
    },
    // For the session alone: the key's text, never shown or logged.
    _keyText() {
      const s = storage();
      const kept = s ? s.getItem(KEY_ITEM) : null;
      return kept !== null ? kept : keyInPage;
    },

    hmac512_256(key32, bytes) {
      return hmac(sha512, key32, bytes).subarray(0, 32);
    },
    sha256(bytes) {
      return sha256(bytes);
    },
    random(n) {
      return crypto.getRandomValues(new Uint8Array(n));
    },

    setStatus,
    // After each frame a display puts on screen.
    frame(hasData) {
      const now = performance.now();
      stats.frames += 1;
      stats.lastFrameMs = now;
      if (hasData) {
        stats.framesWithData += 1;
        if (stats.firstDataFrameMs === null) stats.firstDataFrameMs = now;
      }
    },
    // From the session: an update came, a write went out or was refused here.
    _updated() {
      stats.lastUpdateMs = performance.now();
    },
    _wrote(sent) {
      if (sent) stats.writesSent += 1;
      else stats.writesRefused += 1;
    },
  };
  window.ZerafinNet = ZerafinNet;
  // A key typed into another page of this browser counts here too, once this page waits for one.
  window.addEventListener('storage', (event) => {
    if (event.key === KEY_ITEM && held) rekey();
  });
})();
