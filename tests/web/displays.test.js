// The four displays' pages in headless Chromium against the desktop programs, both showing the
// same still values from one zerafinSIM: each panel's canvas at 800 x 600 within one unit a
// channel of the desktop window's pixels on 99.9 % of them; the radio's six readouts the same
// texts in the same places. The shots stay in BUILD/web_test_shots/ to be looked at.
// Usage: node displays.test.js BIN_DIR
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const lib = require('./lib');
const { panelDiff, radioReadouts, read } = require('./compare');

const bin = lib.binDir();
// A climbing left turn, the ADF and VOR needles off centre, and the radio's six readouts
// (COM1 118.05, COM2 123.45, NAV1 110.30, NAV2 113.95, transponder 0700, ADF 0205.5): still.
const VALUES = [
  '0x0580=536870912:4', '0x0574=3810:4', '0x02BC=12160:4', '0x057C=178956971:4',
  '0x0578=-59652324:4', '0x02C8=650:4', '0x0C6A=10923:2', '0x0C6C=45:2', '0x0C4E=120:2',
  '0x0C5E=300:2', '0x0C48=20:1', '0x0C59=236:1', '0x0C49=240:1',
  '0x034F=0x18', '0x034E=0x05', '0x3119=0x23', '0x3118=0x45', '0x0351=0x10', '0x0350=0x30',
  '0x0353=0x13', '0x0352=0x95', '0x0355=0x07', '0x0354=0x00', '0x0357=0x00', '0x0356=0x05',
  '0x034D=0x02', '0x034C=0x05',
].flatMap(v => ['--set', v]);

// The canvas once two shots in a row are alike (the page has drawn its values), or null.
async function steadyShot(page, file, ms = 15000) {
  let previous = null;
  return lib.until(ms, async () => {
    const png = await lib.canvasShot(page);
    const same = previous && png.equals(previous);
    previous = png;
    if (same) fs.writeFileSync(file, png);
    return same;
  }, 200);
}

lib.run(async () => {
  const names = Object.keys(lib.DISPLAYS);
  const built = names.filter(n => fs.existsSync(path.join(bin, 'web', lib.DISPLAYS[n].program + '.wasm')));
  for (const n of names) if (!built.includes(n)) console.log(`skipped: ${n}: ${lib.DISPLAYS[n].program}.wasm is not in ${bin}/web`);
  lib.needWebBuild(bin, built.length ? built : names);
  const work = lib.workDir('displays');
  const shots = path.resolve(bin, '..', 'web_test_shots');
  fs.mkdirSync(shots, { recursive: true });
  const sim = await lib.startSim(bin, work, VALUES);

  // The desktop programs first, each alone on the X server.
  const desk = path.join(work, 'desktop');
  fs.mkdirSync(desk);
  const r = spawnSync('bash', [path.join(lib.here, 'desktop_shots.sh'), bin, desk, ...built],
                      { env: { ...process.env, XDG_RUNTIME_DIR: path.join(work, 'run') }, timeout: 240000, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`the desktop screenshots failed: ${r.stderr}${r.stdout}`);
  for (const n of built) fs.copyFileSync(path.join(desk, `${n}.png`), path.join(shots, `${n}.desktop.png`));

  const browser = await lib.launchBrowser();
  for (const name of built) {
    const deskFile = path.join(desk, `${name}.png`);
    const { width, height } = read(deskFile);
    const page = await lib.openDisplay(browser, sim.port, name, { width, height });
    const s = await lib.waitForData(page, 20000);
    if (!lib.check(s, `${name}: a frame with data`, `${name}: no frame with data within 20 s (status ${await lib.status(page)}):\n    ${lib.pageLog(page)}`)) continue;
    if (!lib.check(await lib.waitForLayout(page), `${name}: live, filling the window`, `${name}: not live or not filling the window (status ${await lib.status(page)})`)) continue;
    const pageFile = path.join(shots, `${name}.page.png`);
    if (!lib.check(await steadyShot(page, pageFile), `${name}: the page's picture settled`, `${name}: the page's picture did not settle`)) continue;
    if (name === 'radio') {
      const { faults, figures } = radioReadouts(deskFile, pageFile);
      lib.check(faults.length === 0, `radio: the six readouts show the desktop's texts in its places (${JSON.stringify(figures)})`,
                `radio: ${faults.join('; ')} (${JSON.stringify(figures)}; see ${shots}/radio.*.png)`);
    } else {
      const d = panelDiff(deskFile, pageFile, { diffFile: path.join(shots, `${name}.diff.png`) });
      const pct = (100 * d.fraction).toFixed(3);
      lib.check(!d.sizeMismatch && d.fraction <= 0.001,
                `${name}: ${pct} % of the pixels off by more than one unit (at most 0.1 %; the largest difference ${d.maxDelta})`,
                `${name}: ${d.sizeMismatch || `${pct} % of the pixels off by more than one unit (the largest ${d.maxDelta})`}; see ${shots}/${name}.*.png`);
    }
    await page.context().close();
  }
}, { seconds: 280 });
