// The pages when the server goes away and comes back: a panel's page and the radio's against
// zerafinSIM. Frozen (SIGSTOP: the socket stays open, nothing comes) and ended (quit), each page
// shows no data within 2 s: a frame without data on screen (the panel's OFF flags, seen in its
// pixels; the radio's no-data texts), and its status no longer "live"; the server going on again (SIGCONT), or a new one on
// the same port, brings data back within 3 s.
// Usage: node live.test.js BIN_DIR
'use strict';
const lib = require('./lib');
const { PNG } = require('./node_modules/pngjs');

const bin = lib.binDir();
const NAMES = ['gl135', 'radio'];

// Watches the pages for `ms` after the server went away at `from`: for each, when it first put
// a frame without data on screen (a frame, and no frame with data since: the page's last frame
// is one without), when its status first was other than "live", and the status at the end.
// Times in ms of this process's clock. `seen`: what snapshot() gave just before it went.
async function snapshot(pages) {
  const seen = [];
  for (const p of pages) {
    await p.evaluate(() => {
      if (window.zerafinLastFrame) return;
      window.zerafinLastFrame = { hadData: null };
      const frame = window.ZerafinNet.frame;
      window.ZerafinNet.frame = function (hasData) {
        window.zerafinLastFrame.hadData = !!hasData;
        return frame.apply(this, arguments);
      };
    });
    const s = await lib.stats(p);
    seen.push({ frames: s.frames, withData: s.framesWithData, noDataAt: null, statusAt: null, status: null });
  }
  return seen;
}
async function watch(pages, seen, from, ms) {
  while (lib.performanceNow() < from + ms) {
    for (let i = 0; i < pages.length; i++) {
      const s = await lib.stats(pages[i]);
      const lastHadData = await pages[i].evaluate(() => window.zerafinLastFrame.hadData);
      const status = await lib.status(pages[i]);
      const t = lib.performanceNow();
      const w = seen[i];
      if (s.framesWithData !== w.withData) {
        // Still data: what came before does not count; a frame without data may have followed
        // it since the last look (a page drawn again at a new size, then without its data).
        Object.assign(w, { frames: s.frames, withData: s.framesWithData,
                           noDataAt: lastHadData === false ? t : null, statusAt: null });
      } else if (s.frames > w.frames && w.noDataAt === null) {
        w.noDataAt = t;
      }
      if (status !== 'live' && w.statusAt === null) w.statusAt = t;
      w.status = status;
    }
    await lib.sleep(25);
  }
  return seen;
}
// Until every page drew a new frame with data (their stats then), or null.
async function dataAgain(pages, before, ms) {
  return lib.until(ms, async () => {
    for (let i = 0; i < pages.length; i++) {
      const s = await lib.stats(pages[i]);
      if (!(s.framesWithData > before[i].withData)) return null;
    }
    return true;
  }, 25);
}

// The panel's OFF flags: how many of its canvas's pixels are their red (none of its dials has
// more than a few dozen such pixels; the flags cover tens of thousands).
async function redPixels(page) {
  const png = PNG.sync.read(await lib.canvasShot(page));
  let n = 0;
  for (let i = 0; i < png.data.length; i += 4) {
    if (png.data[i] > 170 && png.data[i + 1] < 70 && png.data[i + 2] < 70) n++;
  }
  return n;
}
const FLAGS_UP = 10000, FLAGS_DOWN = 1000;

lib.run(async () => {
  lib.needWebBuild(bin, NAMES);
  const work = lib.workDir('live');
  const values = ['--set', '0x02BC=12160:4', '--set', '0x034E=0x1805:2'];
  // A port below the range the system hands out to outgoing connections, so that nothing else
  // on the machine takes it while the server is down; another if one is in use now.
  let sim = null;
  for (let attempt = 0; !sim; attempt++) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    try {
      sim = await lib.startSim(bin, work, values, { port });
    } catch (e) {
      if (attempt >= 5 || !/Address already in use/.test(e.message)) throw e;
    }
  }
  const port = sim.port;
  const browser = await lib.launchBrowser();
  const pages = [];
  for (const n of NAMES) pages.push(await lib.openDisplay(browser, port, n, { width: 800, height: 600 }));
  for (let i = 0; i < pages.length; i++) {
    if (!(await lib.waitForData(pages[i], 20000))) throw new Error(`${NAMES[i]}: no data at the start:\n    ${lib.pageLog(pages[i])}`);
  }
  const report = (what, seen, from, limit) => seen.forEach((w, i) => {
    const frame = w.noDataAt === null ? null : w.noDataAt - from;
    const status = w.statusAt === null ? null : w.statusAt - from;
    lib.check(frame !== null && frame <= limit && status !== null && status <= limit,
              `${what}: ${NAMES[i]} showed a frame without data ${frame && frame.toFixed(0)} ms after, its status went from "live" ${status && status.toFixed(0)} ms after ("${w.status}")`,
              `${what}: ${NAMES[i]}: a frame without data ${frame === null ? 'never' : frame.toFixed(0) + ' ms after'}, status away from "live" ${status === null ? 'never' : status.toFixed(0) + ' ms after'} (at most ${limit}); status "${w.status}"`);
  });

  // Frozen: the connection stays up, the updates and heartbeats stop.
  let seen = await snapshot(pages);
  sim.child.kill('SIGSTOP');
  const frozenAt = lib.performanceNow();
  // Watched for 2.5 s: after 3 s of silence the page closes the socket and connects again.
  await watch(pages, seen, frozenAt, 2500);
  report('server frozen', seen, frozenAt, 2000);
  const frozenStatus = seen.map(w => w.status);
  let red = await redPixels(pages[0]);
  lib.check(red > FLAGS_UP, `server frozen: gl135's OFF flags are up (${red} red pixels)`, `server frozen: gl135 shows no OFF flags (${red} red pixels)`);
  sim.child.kill('SIGCONT');
  let t0 = lib.performanceNow();
  let back = await dataAgain(pages, seen, 3000);
  lib.check(back, `server going on again: data on both pages ${(lib.performanceNow() - t0).toFixed(0)} ms later`,
            'server going on again: no data within 3 s');
  lib.check(frozenStatus.every(s => s === 'no data'), `the pages said "no data" while it was frozen`,
            `while the server was frozen the pages said: ${frozenStatus.join(', ')}`);

  // Ended, and a new one on the same port.
  seen = await snapshot(pages);
  const endedAt = await sim.stop();
  await watch(pages, seen, endedAt, 2500);
  report('server ended', seen, endedAt, 2000);
  red = await redPixels(pages[0]);
  lib.check(red > FLAGS_UP, `server ended: gl135's OFF flags are up (${red} red pixels)`, `server ended: gl135 shows no OFF flags (${red} red pixels)`);
  sim = await lib.startSim(bin, work, values, { port, label: 'restarted' });
  t0 = lib.performanceNow();
  back = await dataAgain(pages, seen, 3000);
  lib.check(back, `a new server on port ${port}: data on both pages ${(lib.performanceNow() - t0).toFixed(0)} ms later`,
            `a new server on port ${port}: no data within 3 s (status ${await lib.status(pages[0])}, ${await lib.status(pages[1])})`);
  const down = await lib.until(3000, async () => (await redPixels(pages[0])) < FLAGS_DOWN, 100);
  lib.check(down, "gl135's OFF flags are down again", `gl135's OFF flags stay up (${await redPixels(pages[0])} red pixels)`);
  for (let i = 0; i < pages.length; i++) {
    lib.check((await lib.status(pages[i])) === 'live', `${NAMES[i]} says "live" again`, `${NAMES[i]} says "${await lib.status(pages[i])}"`);
  }
}, { seconds: 120 });
