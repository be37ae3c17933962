// The pages when the server goes away and comes back: a panel's page and the radio's against
// zerafinSIM. Frozen (SIGSTOP: the socket stays open, nothing comes) and ended (quit), each page
// shows no data within 2 s: it goes on drawing, its frames without data (the panels' OFF flags,
// the radio's no-data texts), and says so; the server going on again (SIGCONT), or a new one on
// the same port, brings data back within 3 s.
// Usage: node live.test.js BIN_DIR
'use strict';
const lib = require('./lib');

const bin = lib.binDir();
const NAMES = ['gl135', 'radio'];

// Watches the pages for `ms`: when each last drew a frame with data, and whether it went on
// drawing after that. Times in ms of this process's clock.
async function watch(pages, ms) {
  const seen = pages.map(() => ({ withData: -1, lastChange: 0, framesAfter: 0, status: null }));
  const end = lib.performanceNow() + ms;
  while (lib.performanceNow() < end) {
    for (let i = 0; i < pages.length; i++) {
      const s = await lib.stats(pages[i]);
      const t = lib.performanceNow();
      const w = seen[i];
      if (s.framesWithData !== w.withData) { w.withData = s.framesWithData; w.lastChange = t; w.framesAt = s.frames; }
      w.framesAfter = s.frames - w.framesAt;
      w.status = await lib.status(pages[i]);
    }
    await lib.sleep(25);
  }
  return seen;
}
// Until every page drew a new frame with data after `after` (their stats then), or null.
async function dataAgain(pages, before, ms) {
  return lib.until(ms, async () => {
    for (let i = 0; i < pages.length; i++) {
      const s = await lib.stats(pages[i]);
      if (!(s.framesWithData > before[i].withData + 1)) return null;
    }
    return true;
  }, 25);
}

lib.run(async () => {
  lib.needWebBuild(bin, NAMES);
  const work = lib.workDir('live');
  const values = ['--set', '0x02BC=12160:4', '--set', '0x034E=0x1805:2'];
  let sim = await lib.startSim(bin, work, values);
  const port = sim.port;
  const browser = await lib.launchBrowser();
  const pages = [];
  for (const n of NAMES) pages.push(await lib.openDisplay(browser, port, n, { width: 800, height: 600 }));
  for (let i = 0; i < pages.length; i++) {
    if (!(await lib.waitForData(pages[i], 20000))) throw new Error(`${NAMES[i]}: no data at the start:\n    ${lib.pageLog(pages[i])}`);
  }
  const report = (what, seen, from, limit) => seen.forEach((w, i) => {
    const after = w.lastChange - from;
    lib.check(after <= limit && w.framesAfter > 0 && w.status !== 'live',
              `${what}: ${NAMES[i]}'s last frame with data ${Math.max(0, after).toFixed(0)} ms after, then ${w.framesAfter} frames without; status "${w.status}"`,
              `${what}: ${NAMES[i]}: the last frame with data ${after.toFixed(0)} ms after (at most ${limit}), ${w.framesAfter} frames after it, status "${w.status}"`);
  });

  // Frozen: the connection stays up, the updates and heartbeats stop.
  sim.child.kill('SIGSTOP');
  const frozenAt = lib.performanceNow();
  let seen = await watch(pages, 3000);
  report('server frozen', seen, frozenAt, 2000);
  const frozenStatus = seen.map(w => w.status);
  sim.child.kill('SIGCONT');
  let t0 = lib.performanceNow();
  let back = await dataAgain(pages, seen, 3000);
  lib.check(back, `server going on again: data on both pages ${(lib.performanceNow() - t0).toFixed(0)} ms later`,
            'server going on again: no data within 3 s');
  lib.check(frozenStatus.every(s => s === 'no data'), `the pages said "no data" while it was frozen`,
            `while the server was frozen the pages said: ${frozenStatus.join(', ')}`);

  // Ended, and a new one on the same port.
  const endedAt = await sim.stop();
  seen = await watch(pages, 2500);
  report('server ended', seen, endedAt, 2000);
  sim = await lib.startSim(bin, work, values, { port, label: 'restarted' });
  t0 = lib.performanceNow();
  back = await dataAgain(pages, seen, 3000);
  lib.check(back, `a new server on port ${port}: data on both pages ${(lib.performanceNow() - t0).toFixed(0)} ms later`,
            `a new server on port ${port}: no data within 3 s (status ${await lib.status(pages[0])}, ${await lib.status(pages[1])})`);
  for (let i = 0; i < pages.length; i++) {
    lib.check((await lib.status(pages[i])) === 'live', `${NAMES[i]} says "live" again`, `${NAMES[i]} says "${await lib.status(pages[i])}"`);
  }
}, { seconds: 120 });
