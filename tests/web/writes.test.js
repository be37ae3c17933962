// The hands-on controls through a page: the wheel and a finger's drag over COM1 on the radio's
// page, the wheel over the upper VOR's OBS knob on the VOR panel's page (also at two device
// pixels a CSS pixel, with a finger and the wheel). With --allow-writes each becomes a write
// that zerafinSIM's area holds; without, the page counts it refused and neither the server's
// value nor the page's copy moves. A tap selects COM1 (its amber frame).
// Usage: node writes.test.js BIN_DIR
'use strict';
const lib = require('./lib');
const { PNG } = require('./node_modules/pngjs');

const bin = lib.binDir();
const COM1 = 0x034E, COURSE1 = 0x0C4E;
// In the form's pixels (the radio's page at its own size, the panel's at 800 x 600): COM1's
// right half (its kHz), and the upper VOR's OBS knob.
const COM1_KHZ = { x: 137, y: 44 };
const OBS1 = { x: 117, y: 266 };

// A notch of the wheel up, as a mouse gives it, over the point.
async function wheelUp(page, at) {
  await page.mouse.move(at.x, at.y);
  await page.mouse.wheel(0, -100);
}
// A finger put down, drawn 12 pixels up (one notch: 8 pixels a notch) and lifted, over the point.
async function fingerUp(page, at) {
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: at.x, y, id: 1 }] });
  await touch('touchStart', at.y);
  for (let dy = 3; dy <= 12; dy += 3) { await touch('touchMove', at.y - dy); await lib.sleep(16); }
  await touch('touchEnd', at.y - 12);
  await cdp.detach();
}
// What the page's copy holds at OFFSET (WIDTH bytes), through the display's own export.
async function peek(page, offset, width) {
  return page.evaluate(([o, w]) => {
    const f = window.Module && (window.Module._zerafin_peek || window.Module.zerafin_peek);
    return f ? f(o, w) : null;
  }, [offset, width]);
}
// The colour at x, y of the canvas as shown.
async function pixel(page, x, y) {
  const png = PNG.sync.read(await lib.canvasShot(page));
  const i = (y * png.width + x) * 4;
  return [png.data[i], png.data[i + 1], png.data[i + 2]];
}

async function open(browser, port, name, size) {
  const page = await lib.openDisplay(browser, port, name, { hasTouch: true, ...size });
  if (!(await lib.waitForData(page, 20000))) throw new Error(`${name}: no data:\n    ${lib.pageLog(page)}`);
  if (!(await lib.waitForLayout(page))) throw new Error(`${name}: not live, or not filling the window`);
  return page;
}

lib.run(async () => {
  lib.needWebBuild(bin, ['radio', 'glvor']);
  const work = lib.workDir('writes');
  const values = ['--set', `${COM1}=0x1805:2`, '--set', `${COURSE1}=90:2`];
  const browser = await lib.launchBrowser();

  // --- With --allow-writes ---
  let sim = await lib.startSim(bin, work, ['--allow-writes', ...values]);
  let radio = await open(browser, sim.port, 'radio', { width: 320, height: 241 });
  await wheelUp(radio, COM1_KHZ);
  lib.check(lib.areaHolds(bin, work, COM1, 2, 0x1807, 3000), 'the wheel over COM1\'s kHz: 118.050 to 118.075 in zerafinSIM\'s area',
            `the wheel over COM1 did not reach the area (page's copy ${await peek(radio, COM1, 2)}; stats ${JSON.stringify(await lib.stats(radio))})`);
  await fingerUp(radio, COM1_KHZ);
  lib.check(lib.areaHolds(bin, work, COM1, 2, 0x1810, 3000), 'a finger drawn 12 px up over COM1\'s kHz: 118.100 in the area',
            `the finger's drag did not reach the area (page's copy ${await peek(radio, COM1, 2)})`);
  lib.check((await lib.stats(radio)).writesSent >= 2, `the page counts its writes (${(await lib.stats(radio)).writesSent})`,
            `writesSent is ${(await lib.stats(radio)).writesSent}`);
  await radio.touchscreen.tap(120, 40);
  const framed = await lib.until(3000, async () => {
    const [r, g, b] = await pixel(radio, 89, 40);
    return r === 255 && g === 176 && b === 0;
  }, 100);
  lib.check(framed, 'a tap on COM1 selects it: its amber frame', `after a tap COM1 is not framed (the pixel is ${await pixel(radio, 89, 40)})`);

  const vor = await open(browser, sim.port, 'glvor', { width: 800, height: 600 });
  await wheelUp(vor, OBS1);
  lib.check(lib.areaHolds(bin, work, COURSE1, 2, 91, 3000), 'the wheel over the upper OBS knob: course 90 to 91 in the area',
            `the wheel over the OBS knob did not reach the area (page's copy ${await peek(vor, COURSE1, 2)})`);
  // Each context is a browser of its own, with connections of its own: the server takes 8 HTTP
  // connections from one address, so the pages done with go first.
  await radio.context().close();
  await vor.context().close();
  // At two device pixels a CSS pixel, half the CSS size: a finger over the same form pixels
  // turns the same knob.
  const dense = await open(browser, sim.port, 'glvor', { width: 400, height: 300, scale: 2 });
  await fingerUp(dense, { x: OBS1.x / 2, y: OBS1.y / 2 });
  const turned = await lib.until(3000, async () => {
    const v = await peek(dense, COURSE1, 2);
    return v > 91 && v < 120 ? v : null;
  }, 50);
  lib.check(turned && lib.areaHolds(bin, work, COURSE1, 2, turned, 3000),
            `at a pixel ratio of 2 a finger drawn up over the OBS knob turns it: ${turned} in the area`,
            `at a pixel ratio of 2 a finger over the OBS knob did not turn it (page's copy ${await peek(dense, COURSE1, 2)})`);
  // And a notch of the wheel is one degree, whatever pixels the browser says it scrolled.
  await wheelUp(dense, { x: OBS1.x / 2, y: OBS1.y / 2 });
  lib.check(turned && lib.areaHolds(bin, work, COURSE1, 2, turned + 1, 3000),
            `at a pixel ratio of 2 a notch of the wheel over the OBS knob: ${turned + 1}`,
            `at a pixel ratio of 2 a notch of the wheel over the OBS knob did not turn it (page's copy ${await peek(dense, COURSE1, 2)})`);
  await dense.context().close();
  await sim.stop();

  // --- Without: refused, counted, nothing moves ---
  sim = await lib.startSim(bin, work, values);
  radio = await open(browser, sim.port, 'radio', { width: 320, height: 241 });
  const before = (await lib.stats(radio)).writesRefused;
  await wheelUp(radio, COM1_KHZ);
  await fingerUp(radio, COM1_KHZ);
  const refused = await lib.until(3000, async () => (await lib.stats(radio)).writesRefused >= before + 2, 50);
  lib.check(refused, `without --allow-writes the wheel and the finger are refused (writesRefused ${(await lib.stats(radio)).writesRefused})`,
            `without --allow-writes writesRefused is ${(await lib.stats(radio)).writesRefused}, not ${before + 2}`);
  await lib.sleep(300);
  lib.check(lib.areaHolds(bin, work, COM1, 2, 0x1805, 1000), 'the server\'s COM1 stays 118.05', 'a refused write changed the server\'s COM1');
  const copy = await peek(radio, COM1, 2);
  lib.check(copy === 0x1805, 'the page\'s copy of COM1 stays 118.05', `the page's copy of COM1 is ${copy}`);
  const vor2 = await open(browser, sim.port, 'glvor', { width: 800, height: 600 });
  await wheelUp(vor2, OBS1);
  lib.check(await lib.until(3000, async () => (await lib.stats(vor2)).writesRefused >= 1, 50) &&
            lib.areaHolds(bin, work, COURSE1, 2, 90, 1000),
            'the OBS knob\'s turn is refused and the course stays 90', 'the OBS knob\'s refused turn was not counted or moved the course');
}, { seconds: 150 });
