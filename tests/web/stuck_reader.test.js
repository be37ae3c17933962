// A browser that stops reading while the server writes: a WebSocket client that subscribes to the
// whole area at 1000 Hz and never reads, while a replay changes 32 KiB of it at every sample.
// While it still pings, the server keeps it, its writes to it held in the full socket; once it
// is silent too, the server closes it within the protocol's 3 s, the write to it unfinished.
// zerafinSIM's memory stays bounded all along, and another client is served all along.
// Usage: node stuck_reader.test.js BIN_DIR
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const lib = require('./lib');
const { WsClient, T } = require('./wsclient');

const bin = lib.binDir();
const rssKiB = pid => {
  try { return Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]); } catch (e) { return 0; }
};

lib.run(async () => {
  const work = lib.workDir('stuck_reader');
  // 0x1000..0x8FFF all 0xAA, then 0x55, then 0xCC, 10 ms each, looped: zerafinSIM samples its
  // source about every 20 ms, and every sample finds all of it changed.
  const rec = path.join(work, 'flood.rec');
  fs.writeFileSync(rec, `zerafin-recording 1\n` +
                        ['AA', '55', 'CC'].map((b, i) => `${10 * i} 0x1000 32768 0x${b.repeat(32768)}\n`).join('') +
                        '30 end\n');
  const sim = await lib.startSim(bin, work, ['--replay', rec, '--loop']);
  const pid = sim.child.pid;

  // The healthy one: logs in, subscribes to the radio's readouts and counts what comes.
  const healthy = new WsClient(sim.port);
  await healthy.open();
  lib.check((await healthy.login({ rate: 60 })).ok, 'a healthy client logs in', 'the healthy client could not log in');
  healthy.subscribe([[0x034C, 12]]);
  let lastHeard = Date.now(), longestGap = 0, heard = 0;
  let stopListening = false;
  const listening = (async () => {
    while (!stopListening) {
      const f = await healthy.next(500, [T.update, T.heartbeat, T.bye]);
      if (f && f.type === T.bye) throw new Error(`the healthy client got a bye: ${f.payload}`);
      if (f) { const now = Date.now(); longestGap = Math.max(longestGap, now - lastHeard); lastHeard = now; heard++; }
      if (healthy.closed) break;
    }
  })();

  // The stuck one: reads the hello and welcome, then nothing more.
  const stuck = new WsClient(sim.port);
  await stuck.open();
  lib.check((await stuck.login({ rate: 1000 })).ok, 'the stuck client logs in', 'the stuck client could not log in');
  stuck.socket.pause();
  const rss0 = rssKiB(pid);
  let rssMax = rss0;
  stuck.subscribe([[0, 0]]);
  const stuckName = `127.0.0.1:${stuck.socket.localPort}`;
  // Ten seconds of pings but no reads: the server's writes to it stop in the full socket.
  const end = Date.now() + 10000;
  while (Date.now() < end) {
    rssMax = Math.max(rssMax, rssKiB(pid));
    await lib.sleep(100);
  }
  lib.check(!sim.stderr().includes(`${stuckName} gone`), 'a client that pings but does not read stays connected',
            `the server dropped a client that pings: ${sim.stderr().slice(-400)}`);
  // Then silence as well: the server closes it although a write to it cannot finish.
  clearInterval(stuck.pinger);
  const silentFrom = Date.now();
  const gone = await lib.until(6000, () => {
    rssMax = Math.max(rssMax, rssKiB(pid));
    return sim.stderr().includes(`${stuckName} gone`);
  }, 50);
  const seconds = ((Date.now() - silentFrom) / 1000).toFixed(1);
  lib.check(gone, `silent too, the stuck client is closed ${seconds} s later: ${(sim.stderr().match(new RegExp(`.*${stuckName} gone.*`)) || [''])[0]}`,
            `the server did not close the silent stuck client within 6 s:\n${sim.stderr().slice(-800)}`);
  stuck.socket.resume();
  lib.check(await stuck.closedWithin(5000), 'reading again, the stuck client finds its socket closed',
            'the stuck client\'s socket is still open after the server let it go');
  const growthMiB = (rssMax - rss0) / 1024;
  lib.check(growthMiB < 48, `zerafinSIM's memory grew by ${growthMiB.toFixed(1)} MiB at most meanwhile`,
            `zerafinSIM's memory grew by ${growthMiB.toFixed(1)} MiB`);
  await lib.sleep(1000);
  stopListening = true;
  await listening;
  lib.check(!healthy.closed && heard > 0 && longestGap < 1000,
            `the healthy client was served all along (${heard} frames, the longest gap ${longestGap} ms)`,
            `the healthy client was not served all along (${heard} frames, longest gap ${longestGap} ms, closed ${healthy.closed})`);
  lib.check(sim.alive(), 'zerafinSIM runs on', 'zerafinSIM ended');
  stuck.close();
  healthy.close();
}, { seconds: 120 });
