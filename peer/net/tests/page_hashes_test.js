// The page's hashes (web/zerafin_net.js over the vendored @noble/hashes, as a browser loads
// them) against this platform's (libsodium's crypto_auth and SHA-256, as zerafinSIM computes
// them): the keyed hash of data around the hashes' block sizes and the key of a few key texts.
// Usage: node page_hashes_test.js NET_HASH_ANSWERS WEB_FOLDER   (exit 77: no vendored hashes)
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const [answers, web] = process.argv.slice(2);
if (!fs.existsSync(path.join(web, 'vendor', 'noble-hashes', 'hmac.js'))) {
  console.log(`skipped: no ${web}/vendor/noble-hashes (build the web preset, then this build again)`);
  process.exit(77);
}

// What zerafin_net.js finds in a page, as far as its hashes need.
globalThis.window = globalThis;
globalThis.location = { href: pathToFileURL(path.join(web, 'display.html')).href, search: '', host: 'x', protocol: 'http:' };
globalThis.document = { currentScript: null };
globalThis.addEventListener = () => {};
globalThis.WebSocket = class { constructor() { this.readyState = 0; } close() {} };
globalThis.WebSocket.OPEN = 1;
globalThis.WebSocket.CONNECTING = 0;
new Function(fs.readFileSync(path.join(web, 'zerafin_net.js'), 'utf8'))();

const hex = (b) => (b.length ? Buffer.from(b).toString('hex') : '-');
const bytes = (h) => (h === '-' ? new Uint8Array(0) : new Uint8Array(Buffer.from(h, 'hex')));

(async () => {
  const net = window.ZerafinNet;
  net.start('ws://127.0.0.1:1/net');  // loads the hashes; the socket stays a stub
  const end = Date.now() + 10000;
  for (;;) {
    try {
      net.sha256(new Uint8Array(0));
      break;
    } catch (e) {
      if (Date.now() > end) throw new Error(`the hashes did not load: ${e.message}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }
  let failed = 0, checked = 0;
  for (const line of execFileSync(answers, { encoding: 'utf8' }).trim().split('\n')) {
    const [kind, a, b, c] = line.split(' ');
    const got = kind === 'hmac' ? hex(net.hmac512_256(bytes(a), bytes(b))) : hex(net.sha256(bytes(a)));
    const want = kind === 'hmac' ? c : b;
    checked += 1;
    if (got !== want) {
      failed += 1;
      console.log(`FAIL: ${kind} of ${kind === 'hmac' ? bytes(b).length : bytes(a).length} bytes: the page's ${got}, libsodium's ${want}`);
    }
  }
  const random = net.random(32);
  checked += 1;
  if (random.length !== 32 || random.every((x) => x === 0)) {
    failed += 1;
    console.log('FAIL: random(32) is not 32 random bytes');
  }
  console.log(`${checked - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.log(`FAIL: ${e.message}`);
  process.exit(1);
});
