// The radio's page on a tablet (1280 x 800 at two device pixels a CSS pixel): its canvas's
// backing store is twice its CSS box, so the radio draws on the screen's own pixels; COM1's text
// is drawn at that size inside its readout's scaled box (sharp glyph edges, not an enlarged
// picture of the small text) and nowhere around it; a tap selects COM1 where it shows (its amber
// frame), and the wheel and a finger over it, with --allow-writes, change COM1 in zerafinSIM.
// Usage: node sharp.test.js BIN_DIR
'use strict';
const lib = require('./lib');
const { PNG } = require('./node_modules/pngjs');
const { RADIO_BOXES } = require('./compare');

const bin = lib.binDir();
const COM1 = 0x034E;
const RATIO = 2;
// The six readouts' still values (COM1 118.05 ... ADF 0205.5), as displays.test.js sets them.
const VALUES = ['0x034F=0x18', '0x034E=0x05', '0x3119=0x23', '0x3118=0x45', '0x0351=0x10',
  '0x0350=0x30', '0x0353=0x13', '0x0352=0x95', '0x0355=0x07', '0x0354=0x00', '0x0357=0x00',
  '0x0356=0x05', '0x034D=0x02', '0x034C=0x05'].flatMap(v => ['--set', v]);

// The canvas's box (CSS pixels), its backing store, the radio's form's size, and how many CSS
// pixels a pixel of the form takes (the form fitted into the box, as the program zooms it).
async function geometry(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const fw = Number(c.dataset.formWidth), fh = Number(c.dataset.formHeight);
    return { x: r.x, y: r.y, w: r.width, h: r.height, bw: c.width, bh: c.height, fw, fh,
             cssZoom: Math.min(r.width / fw, r.height / fh) };
  });
}

// Over the shot of the canvas (device pixels): in COM1's box scaled, how many pixels are the
// text's ink (near white) and how many its edges (between the box's black and the ink); in a
// ring of 6 form pixels around the box, how many are near white.
function com1Ink(png, zoom) {
  const [bx, by, bw, bh] = RADIO_BOXES[0];
  const luma = (x, y) => {
    const i = (y * png.width + x) * 4;
    return 0.299 * png.data[i] + 0.587 * png.data[i + 1] + 0.114 * png.data[i + 2];
  };
  const white = (x, y) => {
    const i = (y * png.width + x) * 4;
    return png.data[i] > 200 && png.data[i + 1] > 200 && png.data[i + 2] > 200;
  };
  // The box's inside, 3 form pixels in from its edge (where the selection's frame goes).
  const inX0 = Math.ceil((bx + 3) * zoom), inX1 = Math.floor((bx + bw - 3) * zoom);
  const inY0 = Math.ceil((by + 3) * zoom), inY1 = Math.floor((by + bh - 3) * zoom);
  let ink = 0, edge = 0, left = Infinity, right = -1;
  for (let y = inY0; y < inY1; y++) {
    for (let x = inX0; x < inX1; x++) {
      const l = luma(x, y);
      if (l >= 215) {
        ink++;
        left = Math.min(left, x);
        right = Math.max(right, x);
      } else if (l > 40) {
        edge++;
      }
    }
  }
  const out = { x0: Math.floor((bx - 6) * zoom), x1: Math.ceil((bx + bw + 6) * zoom),
                y0: Math.floor((by - 6) * zoom), y1: Math.ceil((by + bh + 6) * zoom) };
  const boxX0 = Math.floor(bx * zoom), boxX1 = Math.ceil((bx + bw) * zoom);
  const boxY0 = Math.floor(by * zoom), boxY1 = Math.ceil((by + bh) * zoom);
  let around = 0;
  for (let y = Math.max(0, out.y0); y < Math.min(png.height, out.y1); y++) {
    for (let x = Math.max(0, out.x0); x < Math.min(png.width, out.x1); x++) {
      if (x >= boxX0 && x < boxX1 && y >= boxY0 && y < boxY1) continue;
      if (white(x, y)) around++;
    }
  }
  return { ink, edge, span: right - left + 1, inside: inX1 - inX0, around };
}

async function pixelAt(page, x, y) {
  const png = PNG.sync.read(await lib.canvasShot(page));
  const i = (y * png.width + x) * 4;
  return [png.data[i], png.data[i + 1], png.data[i + 2]];
}

lib.run(async () => {
  lib.needWebBuild(bin, ['radio']);
  const work = lib.workDir('sharp');
  const sim = await lib.startSim(bin, work, ['--allow-writes', ...VALUES]);
  const browser = await lib.launchBrowser();
  const page = await lib.openDisplay(browser, sim.port, 'radio',
                                     { width: 1280, height: 800, scale: RATIO, hasTouch: true });
  if (!(await lib.waitForData(page, 20000))) throw new Error(`no data:\n    ${lib.pageLog(page)}`);
  if (!(await lib.waitForLayout(page))) throw new Error('not live, or not filling the window');

  // (a) The backing store: the CSS box times the ratio, the program drawing at that size.
  const g = await geometry(page);
  lib.check(g.bw === Math.round(g.w * RATIO) && g.bh === Math.round(g.h * RATIO) && g.bw > 2000,
            `the canvas's backing store is ${g.bw}x${g.bh}, twice its CSS box ${g.w}x${g.h}`,
            `the canvas's backing store is ${g.bw}x${g.bh} for a CSS box of ${g.w}x${g.h} at ratio ${RATIO}`);
  const drawn = await lib.until(5000, () => page.evaluate(want => {
    const t = window.zerafinFormsTimes;
    return t && t.sizes.length && t.sizes[t.sizes.length - 1] === want;
  }, `${g.bw}x${g.bh}`), 50);
  lib.check(drawn, 'the radio draws its frames at the backing store\'s size',
            `the radio's last frame is ${await page.evaluate(() => window.zerafinFormsTimes && window.zerafinFormsTimes.sizes.slice(-1)[0])}`);

  // (b) COM1's text at the scaled size, in its box and not around it. Drawn at the screen's
  // pixels a glyph's stroke is solid inside, with an edge about a pixel wide; the small text
  // enlarged would be mostly edge (a ramp as wide as the zoom).
  const png = PNG.sync.read(await lib.canvasShot(page));
  {
    const ink = com1Ink(png, Math.min(png.width / g.fw, png.height / g.fh));
    const figures = `ink ${ink.ink} px, edge ${ink.edge} px, ${ink.span} px wide of the box's ${ink.inside}, ` +
                    `${ink.around} near-white around the box`;
    lib.check(ink.ink > 1500 && ink.span > ink.inside * 0.4 && ink.around === 0,
              `COM1's text shows in its scaled box and nowhere around it (${figures})`,
              `COM1's text is not where its box is drawn (${figures})`);
    lib.check(ink.edge < ink.ink * 0.6, `COM1's glyphs are sharp at the screen's pixels (${figures})`,
              `COM1's glyphs look enlarged, not drawn at the screen's pixels (${figures})`);
  }

  // (c) A tap on COM1 selects it where it shows; the wheel and a finger over its kHz half tune
  // it: the form's pixels in CSS pixels of the page.
  const css = (fx, fy) => ({ x: g.x + fx * g.cssZoom, y: g.y + fy * g.cssZoom });
  const shotZoom = g.cssZoom * RATIO;  // the shot's device pixels a form pixel
  const frame = [Math.round(89 * shotZoom), Math.round(40 * shotZoom)];  // on COM1's frame's left edge
  const tap = css(120, 40);
  await page.touchscreen.tap(tap.x, tap.y);
  const framed = await lib.until(3000, async () => {
    const [r, gr, b] = await pixelAt(page, ...frame);
    return r === 255 && gr === 176 && b === 0;
  }, 100);
  lib.check(framed, 'a tap on COM1 selects it: its amber frame, where its box is drawn',
            `after a tap at ${tap.x.toFixed(1)},${tap.y.toFixed(1)} COM1 is not framed (${await pixelAt(page, ...frame)} at ${frame})`);
  const khz = css(137, 44);
  await page.mouse.move(khz.x, khz.y);
  // A notch of a mouse's wheel: 100 CSS pixels in the page's event. Chromium's emulated device
  // scale divides the delta it is given by the ratio (-100 arrives as -50 at 2), so it is given
  // twice that.
  await page.mouse.wheel(0, -100 * RATIO);
  lib.check(lib.areaHolds(bin, work, COM1, 2, 0x1807, 3000), 'the wheel over COM1\'s kHz: 118.050 to 118.075 in zerafinSIM\'s area',
            `the wheel over COM1 at ${khz.x.toFixed(1)},${khz.y.toFixed(1)} did not reach the area (stats ${JSON.stringify(await lib.stats(page))})`);
  // A finger drawn 12 form pixels up (a notch is 8), in small moves, then lifted.
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: khz.x, y, id: 1 }] });
  const up = 12 * g.cssZoom;
  await touch('touchStart', khz.y);
  for (let i = 1; i <= 4; i++) { await touch('touchMove', khz.y - up * i / 4); await lib.sleep(16); }
  await touch('touchEnd', khz.y - up);
  await cdp.detach();
  lib.check(lib.areaHolds(bin, work, COM1, 2, 0x1810, 3000), 'a finger drawn 12 form pixels up over COM1\'s kHz: 118.100 in the area',
            `the finger's drag over COM1 did not reach the area (stats ${JSON.stringify(await lib.stats(page))})`);
}, { seconds: 120 });
