// The pages' figures (bench/web/run.sh starts this with the desktop panels' rates measured).
// Usage: node web_bench.js BIN_DIR DESKTOP_RATES_FILE ROUNDS
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const lib = require('../../tests/web/lib');

const [bin, ratesFile, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 5);
const desktop = Object.fromEntries(fs.readFileSync(ratesFile, 'utf8').trim().split('\n')
  .map(l => l.split(/\s+/)).map(([p, r]) => [p, Number(r)]));

// "NAME M (rounds N, spread LOW-HIGH, +-H)", M the median, as bench/lib.sh prints it.
function summary(name, values, word = 'rounds') {
  const v = values.filter(x => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return console.log(`${name} none`);
  const n = v.length;
  const m = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  console.log(`${name} ${m.toFixed(3)} (${word} ${n}, spread ${v[0].toFixed(3)}-${v[n - 1].toFixed(3)}, +-${((v[n - 1] - v[0]) / 2).toFixed(3)})`);
}
const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.ceil(q * v.length) - 1)];
};

// The radio's page drawn on a tablet's pixels: a window of 1280 x 800 CSS pixels at two device
// pixels each (the radio's shape gives a backing store of 2124 x 1600), and one of 1280 x 964
// (2560 x 1928, a 2560-pixel-wide screen filled). The six readouts change on zerafinSIM 60 times
// a second, so each of the radio's ticks draws all six; what the backend takes for a frame
// (drawing into its back buffer, then onto the canvas: window.zerafinFormsTimes), and the first
// frame at the new size (the picture scaled once for it, the whole canvas put).
async function radioSharp(browser, work) {
  const readouts = [0x034E, 0x3118, 0x0350, 0x0352, 0x0354, 0x034C];
  const sim = await lib.startSim(bin, work, ['--set', '0x034E=0x1805:2']);
  for (const [w, h] of [[1280, 800], [1280, 964]]) {
    const page = await lib.openDisplay(browser, sim.port, 'radio', { width: w, height: h, scale: 2 });
    await lib.waitForData(page, 20000);
    await lib.waitForLayout(page);
    await lib.sleep(500);
    const size = await page.evaluate(() => `${canvas.width}x${canvas.height}`);
    const first = await page.evaluate(s => {
      const t = window.zerafinFormsTimes;
      const i = t ? t.sizes.indexOf(s) : -1;
      return i < 0 ? null : [t.paintMs[i], t.presentMs[i]];
    }, size);
    const from = await page.evaluate(() => window.zerafinFormsTimes.frames);
    const frames = [];
    const rounds6 = rounds * 60;
    for (let i = 0; i < rounds6; i++) {
      // BCD digits that differ each time in every readout.
      const d = (i % 10) * 0x11;
      for (const offset of readouts) sim.child.stdin.write(`set ${offset} ${0x1000 + d} 2\n`);
      await lib.sleep(16);
    }
    const t = await page.evaluate(() => ({ ...window.zerafinFormsTimes }));
    const n = Math.min(t.frames - from, t.paintMs.length);
    for (let k = t.paintMs.length - n; k < t.paintMs.length; k++) {
      if (t.sizes[k] === size) frames.push([t.paintMs[k], t.presentMs[k]]);
    }
    const paint = frames.map(f => f[0]), present = frames.map(f => f[1]), both = frames.map(f => f[0] + f[1]);
    console.error(`  radio at ${size}: ${frames.length} frames in ${(rounds6 * 16.7 / 1000).toFixed(1)} s; paint p50 ` +
                  `${quantile(paint, 0.5).toFixed(2)} ms, present p50 ${quantile(present, 0.5).toFixed(2)} ms, ` +
                  `both p99 ${quantile(both, 0.99).toFixed(2)} max ${Math.max(...both).toFixed(2)} ms; the first ` +
                  `frame at this size ${first ? `${first[0].toFixed(1)} + ${first[1].toFixed(1)} ms` : 'not seen'}`);
    summary(`web_radio_frame_ms_${size}`, both, 'frames');
    await page.context().close();
  }
  await sim.stop();
}

lib.run(async () => {
  const work = lib.workDir('bench_web');
  const sim = await lib.startSim(bin, work, ['--demo']);
  const simStarted = lib.performanceNow();
  const browser = await lib.launchBrowser();
  const size = name => (name === 'radio' ? { width: 320, height: 241 } : { width: 800, height: 600 });

  // Page load to the first frame with data, and the bytes of each page, from a new context.
  for (const name of Object.keys(lib.DISPLAYS)) {
    const firsts = [], bytes = [];
    let encodings = new Set();
    for (let r = 0; r < rounds; r++) {
      const context = await browser.newContext({ viewport: size(name) });
      const page = await context.newPage();
      let sum = 0;
      const pending = [];
      page.on('requestfinished', req => pending.push((async () => {
        const s = await req.sizes();
        const res = await req.response();
        const enc = res && (await res.headerValue('content-encoding'));
        if (enc) encodings.add(enc);
        sum += s.responseBodySize + s.responseHeadersSize + s.requestHeadersSize;
      })()));
      await page.goto(`http://127.0.0.1:${sim.port}/display.html?display=${name}`, { timeout: 30000 });
      const s = await lib.waitForData(page, 20000);
      if (s) firsts.push(s.firstDataFrameMs);
      await lib.sleep(500);  // whatever the page fetches after its first frame
      await Promise.all(pending);
      bytes.push(sum);
      await context.close();
    }
    summary(`web_first_data_frame_ms_${name}`, firsts);
    summary(`web_page_bytes_${name}`, bytes);
    console.error(`  ${name}: content encodings seen: ${[...encodings].join(', ') || 'none'}`);
  }

  // Frames a second against the desktop panel's, 3 s a round after 2 s to settle, in the air
  // (the demo flight climbs out from about 30 s on), where every needle moves.
  while (lib.performanceNow() - simStarted < 30000) await lib.sleep(500);
  for (const [name, program] of [['gl135', 'zerafinGL135'], ['gl136', 'zerafinGL136'], ['glvor', 'zerafinGLVOR']]) {
    // Both draw every layer of every frame, so that neither skips a frame the same as the last.
    const page = await lib.openDisplay(browser, sim.port, name, { ...size(name), env: { ZERAFIN_DRAW_ALL: '1' } });
    await lib.waitForData(page, 20000);
    await lib.sleep(2000);
    const ratios = [], rates = [];
    for (let r = 0; r < rounds; r++) {
      const a = await lib.stats(page);
      await lib.sleep(3000);
      const b = await lib.stats(page);
      const fps = (b.frames - a.frames) / ((b.lastFrameMs - a.lastFrameMs) / 1000);
      rates.push(fps);
      ratios.push(fps / desktop[program]);
    }
    console.error(`  ${name}: the page's frames a second ${rates.map(x => x.toFixed(1)).join(' ')}, the desktop's ${desktop[program]}`);
    summary(`web_fps_ratio_${name}`, ratios);
    await page.context().close();
  }

  // One zerafinSIM serves the link of a work folder at a time: the demo's ends before the radio's
  // and the staleness run's start.
  await sim.stop();
  await radioSharp(browser, work);

  // Staleness: airspeed set on zerafinSIM's standard input at a random moment, up to the first
  // frame of the gl135 page whose copy holds it (the page's clock and this process's are the same
  // wall clock: performance.timeOrigin + performance.now() on both sides).
  const still = await lib.startSim(bin, work, ['--set', '0x02BC=12800:4']);
  const page = await lib.openDisplay(browser, still.port, 'gl135', size('gl135'));
  await lib.waitForData(page, 20000);
  const hooked = await page.evaluate(() => {
    const f = window.Module && (window.Module._zerafin_peek || window.Module.zerafin_peek);
    if (!f || !window.ZerafinNet) return false;
    window.zerafinBench = { want: -1, seenAt: 0 };
    const frame = window.ZerafinNet.frame;
    window.ZerafinNet.frame = function (hasData) {
      const r = frame.apply(this, arguments);
      const b = window.zerafinBench;
      if (b.want >= 0 && !b.seenAt && f(0x02BC, 4) === b.want) b.seenAt = performance.timeOrigin + performance.now();
      return r;
    };
    return true;
  });
  if (!hooked) throw new Error('the page has no zerafin_peek or ZerafinNet.frame to watch');
  const stale = [];
  for (let i = 0; i < 40 * rounds; i++) {
    const want = 12800 + 128 * (1 + (i % 50));
    await page.evaluate(w => { window.zerafinBench.want = w; window.zerafinBench.seenAt = 0; }, want);
    await lib.sleep(20 + Math.random() * 60);
    const sentAt = performance.timeOrigin + performance.now();
    still.child.stdin.write(`set 0x02BC ${want} 4\n`);
    const seenAt = await lib.until(2000, () => page.evaluate(() => window.zerafinBench.seenAt), 5);
    if (seenAt) stale.push(seenAt - sentAt);
  }
  const p99s = [];
  for (let r = 0; r < rounds; r++) p99s.push(quantile(stale.slice(r * 40, (r + 1) * 40), 0.99));
  console.error(`  staleness over ${stale.length} changes: p50 ${quantile(stale, 0.5).toFixed(1)} ms, p99 ` +
                `${quantile(stale, 0.99).toFixed(1)} ms, max ${Math.max(...stale).toFixed(1)} ms`);
  summary('web_staleness_ms_p99', p99s);
}, { seconds: 600, quiet: true });
