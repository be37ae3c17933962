// A WebSocket client of zerafinSIM's /net written on plain sockets, for what a browser will not
// do: requests and messages the server must refuse, a login by hand, and a reader that stops
// reading. It speaks network protocol 2 (docs/network.md): frames, the login with both proofs
// and the seal of every later frame.
'use strict';
const crypto = require('node:crypto');
const net = require('node:net');

// One HTTP request on its own connection: resolves with everything the server sent before it
// closed (or `ms` ran out).
function ask(port, request, ms = 8000) {
  return new Promise(resolve => {
    const chunks = [];
    const s = net.connect({ host: '127.0.0.1', port });
    const timer = setTimeout(() => { s.destroy(); resolve(Buffer.concat(chunks)); }, ms);
    s.on('connect', () => s.write(request));
    s.on('data', d => chunks.push(d));
    s.on('error', () => {});
    s.on('close', () => { clearTimeout(timer); resolve(Buffer.concat(chunks)); });
  });
}
function statusLine(answer) { return answer.toString('latin1').split('\r\n')[0]; }

// The keyed hash of the protocol: HMAC-SHA-512 cut to 32 bytes.
function keyedHash(key, parts) {
  const h = crypto.createHmac('sha512', key);
  for (const p of parts) h.update(p);
  return h.digest().subarray(0, 32);
}
// The key from a key file's text: SHA-256 of it without trailing white space.
function keyFromText(text) {
  return crypto.createHash('sha256').update(Buffer.from(text.replace(/\s+$/, ''), 'utf8')).digest();
}
function bound(key, label, sc, cc) {
  return keyedHash(key, [Buffer.from(label + '\0', 'latin1'), sc, cc]);
}

const T = { hello: 1, login: 2, welcome: 3, subscribe: 4, update: 5, write: 6, refused: 7, ping: 8,
            bye: 9, heartbeat: 10 };

class WsClient {
  constructor(port) {
    this.port = port;
    this.buf = Buffer.alloc(0);   // WebSocket bytes not yet parsed
    this.stream = Buffer.alloc(0);  // protocol bytes not yet parsed
    this.frames = [];
    this.closed = false;
    this.waiters = [];
    this.upgraded = false;
    this.httpAnswer = '';
  }
  // Connects and upgrades; resolves with the server's status line.
  open(ms = 5000, { read = true } = {}) {
    return new Promise((resolve, reject) => {
      const s = this.socket = net.connect({ host: '127.0.0.1', port: this.port });
      const key = crypto.randomBytes(16).toString('base64');
      const timer = setTimeout(() => reject(new Error('no WebSocket upgrade within ' + ms + ' ms')), ms);
      s.on('connect', () => s.write(
        `GET /net HTTP/1.1\r\nHost: 127.0.0.1:${this.port}\r\nUpgrade: websocket\r\n` +
        `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`));
      s.on('error', () => {});
      s.on('close', () => { this.closed = true; clearTimeout(timer); this.wake(); resolve(this.httpAnswer.split('\r\n')[0]); });
      s.on('data', d => {
        this.buf = Buffer.concat([this.buf, d]);
        if (!this.upgraded) {
          const end = this.buf.indexOf('\r\n\r\n');
          if (end < 0) return;
          this.httpAnswer = this.buf.subarray(0, end).toString('latin1');
          this.buf = this.buf.subarray(end + 4);
          this.upgraded = true;
          clearTimeout(timer);
          if (!read) s.pause();
          resolve(this.httpAnswer.split('\r\n')[0]);
        }
        this.parse();
      });
    });
  }
  wake() { const w = this.waiters; this.waiters = []; w.forEach(f => f()); }
  parse() {
    for (;;) {
      const b = this.buf;
      if (b.length < 2) return;
      let len = b[1] & 0x7f, at = 2;
      if (len === 126) { if (b.length < 4) return; len = b.readUInt16BE(2); at = 4; }
      else if (len === 127) { if (b.length < 10) return; len = Number(b.readBigUInt64BE(2)); at = 10; }
      if (b.length < at + len) return;
      const op = b[0] & 0x0f;
      const payload = b.subarray(at, at + len);
      this.buf = b.subarray(at + len);
      if (op === 2 || op === 0) this.stream = Buffer.concat([this.stream, payload]);
      if (op === 8) this.closed = true;
      this.frames_();
    }
  }
  frames_() {
    for (;;) {
      const s = this.stream;
      if (s.length < 5) break;
      const n = s.readUInt32LE(0);
      if (s.length < 4 + n) break;
      this.frames.push({ type: s[4], payload: Buffer.from(s.subarray(5, 4 + n)) });
      this.stream = s.subarray(4 + n);
    }
    this.wake();
  }
  // A WebSocket message (masked, as a client must); opcode 2 binary, 1 text.
  sendMessage(bytes, opcode = 2) {
    const mask = crypto.randomBytes(4);
    let head;
    if (bytes.length < 126) head = Buffer.from([0x80 | opcode, 0x80 | bytes.length]);
    else if (bytes.length < 65536) { head = Buffer.alloc(4); head[0] = 0x80 | opcode; head[1] = 0x80 | 126; head.writeUInt16BE(bytes.length, 2); }
    else { head = Buffer.alloc(10); head[0] = 0x80 | opcode; head[1] = 0x80 | 127; head.writeBigUInt64BE(BigInt(bytes.length), 2); }
    const body = Buffer.from(bytes);
    for (let i = 0; i < body.length; i++) body[i] ^= mask[i & 3];
    if (!this.closed) this.socket.write(Buffer.concat([head, mask, body]));
    this.lastSent = Date.now();
  }
  // The next protocol frame (of TYPES if given), or null when the socket closed or `ms` ran out.
  async next(ms = 5000, types = null) {
    const end = Date.now() + ms;
    for (;;) {
      while (this.frames.length) {
        const f = this.frames.shift();
        if (this.opener && f.type !== T.hello && f.type !== T.bye) this.open_(f);
        if (!types || types.includes(f.type)) return f;
      }
      if (this.closed) return null;
      const left = end - Date.now();
      if (left <= 0) return null;
      await new Promise(r => { const t = setTimeout(r, left); this.waiters.push(() => { clearTimeout(t); r(); }); });
    }
  }
  // Waits until the server closed the connection (true), or `ms` ran out (false).
  async closedWithin(ms) {
    const end = Date.now() + ms;
    while (!this.closed && Date.now() < end) {
      await new Promise(r => { const t = setTimeout(r, Math.max(1, end - Date.now())); this.waiters.push(() => { clearTimeout(t); r(); }); });
      this.frames = [];
    }
    return this.closed;
  }
  frame(type, payload) {
    const head = Buffer.alloc(5);
    head.writeUInt32LE(payload.length + 1, 0);
    head[4] = type;
    return Buffer.concat([head, payload]);
  }
  // A frame after the login: its payload, sequence number and MAC under the client's key.
  sealed(type, payload) {
    const seq = Buffer.alloc(8);
    seq.writeBigUInt64LE(BigInt(this.sendSeq++), 0);
    const mac = keyedHash(this.c2s, [seq, Buffer.from([type]), payload]);
    return this.frame(type, Buffer.concat([payload, seq, mac]));
  }
  open_(f) {  // drops the seal of a server frame (checked: a wrong MAC is a failure of the test)
    const plain = f.payload.length - 40;
    const mac = keyedHash(this.s2c, [f.payload.subarray(plain, plain + 8), Buffer.from([f.type]), f.payload.subarray(0, plain)]);
    if (!mac.equals(f.payload.subarray(plain + 8))) throw new Error('a server frame with a wrong MAC');
    f.payload = f.payload.subarray(0, plain);
  }
  // The login: resolves with {ok, hello flags, bye text}. keyText: the key file's text, or null.
  async login({ keyText = null, rate = 60 } = {}) {
    const hello = await this.next(5000, [T.hello, T.bye]);
    if (!hello || hello.type !== T.hello) return { ok: false, bye: hello ? hello.payload.toString() : 'closed' };
    const flags = hello.payload[8];
    const sc = hello.payload.subarray(9, 41);
    const cc = crypto.randomBytes(32);
    const key = keyText === null ? Buffer.alloc(32) : keyFromText(keyText);
    const proof = (flags & 1) ? bound(key, 'zerafin 2 client proof', sc, cc) : Buffer.alloc(32);
    const p = Buffer.alloc(8);
    p.write('ZRFN', 0, 'latin1');
    p.writeUInt16LE(2, 4);
    p.writeUInt16LE(rate, 6);
    this.c2s = bound(key, 'zerafin 2 client to server', sc, cc);
    this.s2c = bound(key, 'zerafin 2 server to client', sc, cc);
    this.sendSeq = 0;
    this.sendMessage(this.frame(T.login, Buffer.concat([p, cc, proof])));
    const w = await this.next(5000, [T.welcome, T.bye]);
    if (!w || w.type !== T.welcome) return { ok: false, flags, bye: w ? w.payload.toString() : 'closed' };
    this.opener = true;  // the frames after the welcome are sealed: next() opens them
    // Whichever side has sent nothing for a second sends a ping.
    this.pinger = setInterval(() => {
      if (this.closed) { clearInterval(this.pinger); return; }
      if (Date.now() - this.lastSent > 900) this.sendMessage(this.sealed(T.ping, Buffer.alloc(0)));
    }, 250);
    return { ok: true, flags };
  }
  subscribe(ranges) {
    const p = Buffer.alloc(2 + 4 * ranges.length);
    p.writeUInt16LE(ranges.length, 0);
    ranges.forEach(([o, w], i) => { p.writeUInt16LE(o, 2 + 4 * i); p.writeUInt16LE(w & 0xffff, 4 + 4 * i); });
    this.sendMessage(this.sealed(T.subscribe, p));
  }
  write(offset, bytes) {
    const p = Buffer.alloc(4);
    p.writeUInt16LE(offset, 0);
    p.writeUInt16LE(bytes.length, 2);
    this.sendMessage(this.sealed(T.write, Buffer.concat([p, Buffer.from(bytes)])));
  }
  close() { clearInterval(this.pinger); if (this.socket) this.socket.destroy(); }
}

module.exports = { ask, statusLine, WsClient, T, keyedHash, keyFromText };
