// Comparing a page's screenshot with the desktop program's (PNG files, read with pngjs).
//   panels: pixel by pixel, how many differ by more than one unit in a channel;
//   the radio: its six readouts, text by text: the same glyphs in the same places (the browser's
//   glyph rasteriser is not the desktop's, so their edges differ).
'use strict';
const fs = require('node:fs');
const { PNG } = require('./node_modules/pngjs');

function read(file) { return PNG.sync.read(fs.readFileSync(file)); }

// {width, height, over (pixels off by more than `tolerance` in some channel), fraction,
// maxDelta}; writes DIFF_FILE (the differing pixels red over a dimmed desktop picture) if given.
function panelDiff(desktopFile, pageFile, { tolerance = 1, diffFile = null } = {}) {
  const a = read(desktopFile), b = read(pageFile);
  if (a.width !== b.width || a.height !== b.height) {
    return { sizeMismatch: `${a.width}x${a.height} against ${b.width}x${b.height}`, fraction: 1 };
  }
  let over = 0, maxDelta = 0;
  const diff = diffFile ? new PNG({ width: a.width, height: a.height }) : null;
  for (let i = 0; i < a.data.length; i += 4) {
    const d = Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]),
                       Math.abs(a.data[i + 2] - b.data[i + 2]));
    if (d > maxDelta) maxDelta = d;
    if (d > tolerance) over++;
    if (diff) {
      const hit = d > tolerance;
      diff.data[i] = hit ? 255 : a.data[i] >> 2;
      diff.data[i + 1] = hit ? 0 : a.data[i + 1] >> 2;
      diff.data[i + 2] = hit ? 0 : a.data[i + 2] >> 2;
      diff.data[i + 3] = 255;
    }
  }
  if (diff) fs.writeFileSync(diffFile, PNG.sync.write(diff));
  return { width: a.width, height: a.height, over, fraction: over / (a.width * a.height), maxDelta };
}

// The radio's six readouts in the form's pixels (left, top, width, height), in the order of the
// texts: COM1, COM2, NAV1, NAV2, transponder, ADF.
const RADIO_BOXES = [[88, 32, 65, 25], [88, 88, 65, 25], [216, 32, 65, 17], [216, 88, 65, 25],
                     [216, 136, 65, 25], [216, 184, 65, 25]];

// One readout's text as the eye sees it: the luma of the box blurred over 3 x 3 pixels (so a
// glyph's edges, where the rasterisers differ, count little), and the bounding box of its ink.
const READOUT_ROWS = 17;  // the shortest box; the texts lie in their boxes' top rows
function readoutOf(png, [x0, y0, w]) {
  const h = READOUT_ROWS;
  const luma = (x, y) => {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    const i = ((y0 + y) * png.width + (x0 + x)) * 4;
    return 0.299 * png.data[i] + 0.587 * png.data[i + 1] + 0.114 * png.data[i + 2];
  };
  const blurred = [];
  let left = w, right = -1, top = h, bottom = -1;
  for (let y = 0; y < h; y++) {
    const row = [];
    for (let x = 0; x < w; x++) {
      let sum = 0;
      for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) sum += luma(x + dx, y + dy);
      row.push(sum / 9);
      if (luma(x, y) > 110) {
        left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
    blurred.push(row);
  }
  return { w, h, blurred, box: { left, right, top, bottom } };
}

// How far apart two readouts look: the mean difference of their blurred luma over the whole box,
// and the largest over any 6 columns (about a character) of it.
function distance(a, b) {
  const cols = [];
  for (let x = 0; x < a.w; x++) {
    let sum = 0;
    for (let y = 0; y < a.h; y++) sum += Math.abs(a.blurred[y][x] - b.blurred[y][x]);
    cols.push(sum / a.h);
  }
  const mean = cols.reduce((s, c) => s + c, 0) / cols.length;
  let worst = 0;
  for (let x = 0; x + 6 <= cols.length; x++) worst = Math.max(worst, cols.slice(x, x + 6).reduce((s, c) => s + c, 0) / 6);
  return { mean, worst };
}

// Compares the six readouts of the radio's page with the desktop's. Each of the page's: its ink
// within `slack` pixels of the desktop's on every side (the same place), and no 6 columns of it
// further than `worstLimit` from the desktop's (the same characters). Measured here: the same
// text from the two rasterisers is at most about 7 apart, one character changed (5 for 6, 0 for
// 3) 19 or more. Returns {faults (empty: alike), figures (per readout: the mean and the worst
// distance from the desktop's, and the mean from the nearest other readout of the desktop's; and
// how many pixels around the readouts are off by more than one unit, at most 0.1 %)}.
function radioReadouts(desktopFile, pageFile, { slack = 1, worstLimit = 13 } = {}) {
  const a = read(desktopFile), b = read(pageFile);
  if (a.width !== b.width || a.height !== b.height) {
    return { faults: [`the page's radio is ${b.width}x${b.height}, the desktop's ${a.width}x${a.height}`], figures: [] };
  }
  const desk = RADIO_BOXES.map(box => readoutOf(a, box));
  const page = RADIO_BOXES.map(box => readoutOf(b, box));
  const faults = [], figures = [];
  page.forEach((p, i) => {
    const d = desk[i];
    const off = Math.max(Math.abs(p.box.left - d.box.left), Math.abs(p.box.right - d.box.right),
                         Math.abs(p.box.top - d.box.top), Math.abs(p.box.bottom - d.box.bottom));
    if (d.box.right < 0) faults.push(`readout ${i + 1}: no text on the desktop`);
    else if (p.box.right < 0) faults.push(`readout ${i + 1}: no text on the page`);
    else if (off > slack) {
      faults.push(`readout ${i + 1}: the text is ${off} px from the desktop's (page ` +
                  `${p.box.left}..${p.box.right} x ${p.box.top}..${p.box.bottom}, desktop ` +
                  `${d.box.left}..${d.box.right} x ${d.box.top}..${d.box.bottom})`);
    }
    const own = distance(p, d);
    let next = Infinity;
    desk.forEach((o, k) => { if (k !== i) next = Math.min(next, distance(p, o).mean); });
    figures.push({ readout: i + 1, mean: +own.mean.toFixed(1), worst: +own.worst.toFixed(1), next: +next.toFixed(1) });
    if (own.worst > worstLimit) faults.push(`readout ${i + 1}: 6 columns of it differ by ${own.worst.toFixed(1)} (over ${worstLimit}): a character differs`);
  });
  // Around the readouts, the picture: as a panel's pixels.
  let over = 0, outside = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (RADIO_BOXES.some(([bx, by, bw, bh]) => x >= bx && x < bx + bw && y >= by && y < by + bh)) continue;
      const i = (y * a.width + x) * 4;
      outside++;
      if (Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]),
                   Math.abs(a.data[i + 2] - b.data[i + 2])) > 1) over++;
    }
  }
  figures.push({ aroundOffPct: +(100 * over / outside).toFixed(3) });
  if (over > outside * 0.001) faults.push(`around the readouts ${(100 * over / outside).toFixed(2)} % of the pixels are off by more than one unit`);
  return { faults, figures };
}

module.exports = { panelDiff, radioReadouts, RADIO_BOXES, read };
