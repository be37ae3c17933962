// Bad requests against the real zerafinSIM --http, from raw sockets and from a page in Chromium:
// paths out of the web folder towards the program beside it, headers over the limit, other
// methods, an oversized or a text WebSocket message before and after the login. Each gets its
// error; afterwards the data area holds what it held, the program still serves pages and
// logins, and it logged each refusal.
// Usage: node bad_requests.test.js BIN_DIR
'use strict';
const lib = require('./lib');
const { ask, statusLine, WsClient } = require('./wsclient');

const bin = lib.binDir();
const COM1 = 0x034E;

lib.run(async () => {
  const work = lib.workDir('bad_requests');
  const sim = await lib.startSim(bin, work, ['--allow-writes', '--set', `${COM1}=0x1805:2`]);
  const port = sim.port;
  const get = (method, target, extra = '') =>
    `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n${extra}\r\n`;

  // The program's own file is one folder up from the pages: none of these may reach it.
  const cases = [
    [get('GET', '/../zerafinSIM'), '400'],
    [get('GET', '/%2e%2e/zerafinSIM'), '400'],
    [get('GET', '/./../zerafinSIM'), '400'],
    [get('GET', '/..%2fzerafinSIM'), '400'],
    [get('GET', '/..\\zerafinSIM'), '400'],
    [get('GET', '/../../../../etc/passwd'), '400'],
    [get('GET', '/zerafinSIM'), '404'],
    [get('GET', '/', `X-Long: ${'a'.repeat(9000)}\r\n`), '431'],
    [get('GET', '/', Array.from({ length: 400 }, (_, i) => `X-H${i}: ${'b'.repeat(20)}\r\n`).join('')), '431'],
    [get('PUT', '/index.html', 'Content-Length: 5\r\n') + 'hello', '405'],
    [get('DELETE', '/index.html'), '405'],
    [get('POST', '/net', 'Content-Length: 2\r\n') + 'ab', '405'],
    [get('OPTIONS', '*'), '405'],
    [get('TRACE', '/'), '405'],
  ];
  for (const [request, want] of cases) {
    const answer = await ask(port, request);
    const line = statusLine(answer);
    const what = request.split('\r\n')[0].slice(0, 50);
    const elf = answer.includes(Buffer.from('\x7fELF', 'latin1')) || answer.includes('root:x:0:0');
    lib.check(line.startsWith(`HTTP/1.1 ${want}`) && !elf, `${what} (${request.length} bytes): ${line}`,
              `${what}: '${line}', not ${want}${elf ? ' and the answer holds a file from outside the web folder' : ''}`);
    if (want === '405') {
      lib.check(/\r\nAllow: GET, HEAD\r\n/i.test(answer.toString('latin1')), `${what}: says Allow: GET, HEAD`);
    }
  }
  // The pages themselves are still served.
  const index = await ask(port, get('GET', '/'));
  lib.check(statusLine(index) === 'HTTP/1.1 200 OK', 'after the bad requests, / is served',
            `after the bad requests / gave '${statusLine(index)}'`);

  // WebSocket messages: over the login's cap before the login, over the frame cap after it (a
  // write to COM1 inside), and a text message. Each ends its connection and applies nothing.
  const before = new WsClient(port);
  await before.open();
  await before.next(3000, [1]);  // the hello
  before.sendMessage(Buffer.alloc(300, 0x41));
  lib.check(await before.closedWithin(3000), 'a 300-byte message before the login closes that WebSocket',
            'a 300-byte message before the login left the WebSocket open');

  const after = new WsClient(port);
  await after.open();
  const login = await after.login();
  lib.check(login.ok && (login.flags & 2), 'a login by hand is welcomed, writes applied',
            `the login by hand failed: ${JSON.stringify(login)}`);
  const big = Buffer.alloc(5 + 81920 + 1000, 0);
  big.writeUInt32LE(81920 + 1000, 0);
  big[4] = 6;  // a write
  big.writeUInt16LE(COM1, 5);
  big.writeUInt16LE(2, 7);
  big[9] = 0x99; big[10] = 0x99;
  after.sendMessage(big);
  lib.check(await after.closedWithin(3000), 'a message over the frame cap after the login closes that WebSocket',
            'a message over the frame cap left the WebSocket open');

  const text = new WsClient(port);
  await text.open();
  await text.next(3000, [1]);
  text.sendMessage(Buffer.from('{"write":1}'), 1);
  lib.check(await text.closedWithin(3000), 'a text message closes that WebSocket', 'a text message left the WebSocket open');

  lib.check(lib.areaHolds(bin, work, COM1, 2, 0x1805, 2000), 'COM1 is unchanged after the refused messages',
            'a refused message changed COM1');

  // A good write still goes through on a new connection: the server kept serving.
  const good = new WsClient(port);
  await good.open();
  const again = await good.login();
  good.write(COM1, [0x07, 0x18]);
  lib.check(again.ok && lib.areaHolds(bin, work, COM1, 2, 0x1807, 3000),
            'a new WebSocket logs in and its write reaches the area', 'after the bad messages a good write did not arrive');
  good.close();

  // From a page: fetch with other methods, a path the browser leaves as sent, and a text and an
  // oversized message from the page's own WebSocket.
  const browser = await lib.launchBrowser();
  const page = await (await browser.newContext()).newPage();
  await page.goto(`http://127.0.0.1:${port}/`, { timeout: 15000 });
  const fromPage = await page.evaluate(async () => {
    const out = {};
    for (const m of ['PUT', 'DELETE', 'PATCH']) out[m] = (await fetch('/index.html', { method: m, body: m === 'DELETE' ? undefined : 'x' })).status;
    out.dotdot = (await fetch('/%2e%2e/zerafinSIM')).status;
    const closes = send => new Promise(resolve => {
      const ws = new WebSocket(`ws://${location.host}/net`);
      ws.binaryType = 'arraybuffer';
      const t = setTimeout(() => resolve('still open after 3 s'), 3000);
      ws.onopen = () => send(ws);
      ws.onclose = e => { clearTimeout(t); resolve(`closed ${e.code}`); };
    });
    out.text = await closes(ws => ws.send('hello'));
    out.big = await closes(ws => ws.send(new Uint8Array(100000)));
    return out;
  });
  for (const m of ['PUT', 'DELETE', 'PATCH']) lib.check(fromPage[m] === 405, `the page's fetch ${m}: 405`, `the page's fetch ${m} gave ${fromPage[m]}`);
  // The browser resolves the dots itself and asks for /zerafinSIM, which is not in the folder.
  lib.check(fromPage.dotdot === 404, "the page's fetch of /%2e%2e/zerafinSIM: 404", `the page's fetch of /%2e%2e/ gave ${fromPage.dotdot}`);
  lib.check(/^closed/.test(fromPage.text), `the page's text message: ${fromPage.text}`, `the page's text message: ${fromPage.text}`);
  lib.check(/^closed/.test(fromPage.big), `the page's 100 kB message: ${fromPage.big}`, `the page's 100 kB message: ${fromPage.big}`);

  lib.check(lib.areaHolds(bin, work, COM1, 2, 0x1807, 2000) && sim.alive(), 'zerafinSIM runs on, COM1 as the good write left it',
            'zerafinSIM ended or COM1 changed');
  const log = sim.stderr();
  for (const line of ['a path outside the web folder (400)', 'only GET and HEAD are served (405)',
                      'headers over 8192 bytes (431)', 'a WebSocket message over the limit']) {
    lib.check(log.includes(line), `logged: ...${line}`, `not in the log: '${line}':\n${log.slice(-1500)}`);
  }
}, { seconds: 120 });
