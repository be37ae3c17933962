// The display page's own rules, around the program: a display name that is not one of the four,
// or a server setting that is not a WebSocket address, gets a message on the page and loads no
// program and opens no socket; the canvas fills the window in the display's shape, on the
// device's pixels, and follows the window's size; the status line and the key form
// take room of their own below the display, never over it; the page itself never scrolls; what
// the page downloads comes gzip-compressed.
// Usage: node page.test.js BIN_DIR
'use strict';
const lib = require('./lib');

const bin = lib.binDir();

// The box of the canvas, the canvas's backing store, the status line's box and the page's size.
function geometry(page) {
  return page.evaluate(() => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    const bar = document.getElementById('bar');
    const barBox = bar.hidden ? null : bar.getBoundingClientRect();
    const root = document.documentElement;
    return { x: box.x, y: box.y, w: box.width, h: box.height, bw: canvas.width, bh: canvas.height,
             barTop: barBox ? barBox.top : null, vw: root.clientWidth, vh: root.clientHeight,
             scrollW: root.scrollWidth, scrollH: root.scrollHeight, ratio: devicePixelRatio };
  });
}
function describe(g) {
  return `box ${g.w.toFixed(1)}x${g.h.toFixed(1)} at ${g.x.toFixed(1)},${g.y.toFixed(1)}, backing ` +
         `${g.bw}x${g.bh}, status line ${g.barTop === null ? 'hidden' : 'from ' + g.barTop.toFixed(1)}, ` +
         `window ${g.vw}x${g.vh} (scrolls to ${g.scrollW}x${g.scrollH})`;
}
// The box lies in the window above the status line, in the shape w:h, touching two opposite
// sides of the room it has (it fills it).
function fits(g, aspect) {
  const roomH = g.barTop === null ? g.vh : g.barTop;
  const inside = g.x >= -0.5 && g.y >= -0.5 && g.x + g.w <= g.vw + 0.5 && g.y + g.h <= roomH + 0.5;
  const shaped = Math.abs(g.w / g.h - aspect) < 0.01;
  const fills = Math.abs(g.w - g.vw) < 1.5 || Math.abs(g.h - roomH) < 1.5;
  const still = g.scrollW <= g.vw && g.scrollH <= g.vh;
  return inside && shaped && fills && still;
}

lib.run(async () => {
  lib.needWebBuild(bin, ['gl135', 'radio']);
  const work = lib.workDir('page');
  const keyFile = require('node:path').join(work, 'zerafin.key');
  require('node:fs').writeFileSync(keyFile, 'ab'.repeat(32) + '\n', { mode: 0o600 });
  // With a key the page stays on its key form: its status line shows, with the field.
  const sim = await lib.startSim(bin, work, ['--key-file', keyFile]);
  const browser = await lib.launchBrowser();

  // Names and servers the page refuses: no program, no socket, a message.
  const refused = [
    ['display=nosuch', 'There is no display called "nosuch"'],
    ['display=..%2FzerafinSIM', 'There is no display called "../zerafinSIM"'],
    ['display=__proto__', 'There is no display called "__proto__"'],
    ['display=constructor', 'There is no display called "constructor"'],
    ['', 'say which with display=NAME'],
    ['display=gl135&server=javascript%3Aalert(1)', 'is not a WebSocket address'],
    ['display=gl135&server=http%3A%2F%2F127.0.0.1%3A1%2Fnet', 'is not a WebSocket address'],
  ];
  for (const [query, says] of refused) {
    const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    const asked = [];
    let sockets = 0;
    page.on('request', r => asked.push(new URL(r.url()).pathname));
    page.on('websocket', () => { sockets += 1; });
    await page.goto(`http://127.0.0.1:${sim.port}/display.html?${query}`, { timeout: 30000 });
    await lib.sleep(500);
    const text = await page.evaluate(() => {
      const m = document.getElementById('message');
      return m.hidden ? '' : m.textContent;
    });
    const scripts = asked.filter(p => /\.(js|wasm|data)$/.test(p) && p !== '/display.js');
    lib.check(text.includes(says) && scripts.length === 0 && sockets === 0,
              `?${query}: the page says so ("${says}") and loads nothing more`,
              `?${query}: the page says "${text}", asked for ${scripts.join(', ') || 'nothing more'}, ` +
              `opened ${sockets} WebSocket(s)`);
    await context.close();
  }

  // A panel: the window filled in 4:3 at two device pixels a CSS pixel, above the status line,
  // through a turn of the tablet; the files it downloads compressed.
  const page = await lib.openDisplay(browser, sim.port, 'gl135', { width: 1000, height: 560, scale: 2 });
  const encodings = {};
  page.on('response', r => {
    const file = new URL(r.url()).pathname;
    encodings[file] = r.headers()['content-encoding'] || 'none';
  });
  await page.reload({ timeout: 30000 });
  const keyForm = await lib.until(10000, () => page.locator('#key').isVisible());
  lib.check(keyForm, 'the key form shows in the status line', `no key form: ${lib.pageLog(page)}`);
  for (const [w, h] of [[1000, 560], [390, 844], [844, 390]]) {
    await page.setViewportSize({ width: w, height: h });
    const ok = await lib.until(3000, async () => {
      const g = await geometry(page);
      return fits(g, 4 / 3) && g.barTop !== null && g.bw === Math.round(g.w * 2) &&
             g.bh === Math.round(g.h * 2) ? g : null;
    }, 50);
    const g = ok || await geometry(page);
    lib.check(ok, `gl135 in ${w}x${h}: ${describe(g)}`, `gl135 in ${w}x${h}: ${describe(g)}`);
  }
  for (const file of ['/zerafinGL135.wasm', '/zerafinGL135.data', '/zerafinGL135.js', '/display.js']) {
    lib.check(encodings[file] === 'gzip', `${file} came gzip-compressed`,
              `${file} came with Content-Encoding ${encodings[file]}`);
  }

  // The radio: the box in its form's shape (which the program gives on the canvas), the backing
  // store the box's size in device pixels, as a panel's.
  const radio = await lib.openDisplay(browser, sim.port, 'radio', { width: 700, height: 700, scale: 1.5 });
  const r = await lib.until(10000, async () => {
    const g = await geometry(radio);
    const form = await radio.evaluate(() => canvas.dataset.formWidth / canvas.dataset.formHeight);
    return form > 0 && fits(g, form) && g.bw === Math.round(g.w * 1.5) && g.bh === Math.round(g.h * 1.5) ? g : null;
  }, 50);
  const rg = r || await geometry(radio);
  lib.check(r, `radio in 700x700: ${describe(rg)}`, `radio in 700x700: ${describe(rg)}`);
}, { seconds: 180 });
