// A server with --key-file and a page: the page asks for the key ("key needed"), a wrong key
// typed into its form is refused ("key refused"), the right one brings data, and a page opened
// later in the same browser logs in with the key the browser kept. The key is in no URL the
// browser asked for, in nothing the page logged, and in nothing the server said.
// Usage: node key.test.js BIN_DIR
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const lib = require('./lib');

const bin = lib.binDir();

// Types TEXT into the page's key form as a person does, and sends it with Enter.
async function typeKey(page, text) {
  const field = page.locator('input[type="password"], input[name="key"], #key').first();
  await field.waitFor({ state: 'visible', timeout: 5000 });
  await field.fill('');
  await field.type(text, { delay: 5 });
  await field.press('Enter');
}
const statusIs = (page, want, ms) => lib.until(ms, async () => (await lib.status(page)) === want, 50);

lib.run(async () => {
  lib.needWebBuild(bin, ['gl135']);
  const work = lib.workDir('key');
  const key = `cockpit-${crypto.randomBytes(12).toString('hex')}`;
  const wrong = `wrong-${crypto.randomBytes(12).toString('hex')}`;
  const keyFile = path.join(work, 'zerafin.key');
  fs.writeFileSync(keyFile, key + '\n', { mode: 0o600 });
  const sim = await lib.startSim(bin, work, ['--key-file', keyFile, '--set', '0x02BC=12160:4']);
  const browser = await lib.launchBrowser();
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const urls = [];
  context.on('request', r => urls.push(r.url()));
  const page = await context.newPage();
  const log = [];
  page.on('console', m => log.push(m.text()));
  await page.goto(`http://127.0.0.1:${sim.port}/display.html?display=gl135`, { timeout: 30000 });

  lib.check(await statusIs(page, 'key needed', 10000), 'the page asks for the key: "key needed"',
            `the page says "${await lib.status(page)}", not "key needed"`);
  lib.check(((await lib.stats(page)) || {}).framesWithData === 0 || !(await lib.stats(page)), 'no frame with data before the key',
            'frames with data before the key was given');
  await typeKey(page, wrong);
  lib.check(await statusIs(page, 'key refused', 10000), 'a wrong key: "key refused"',
            `after a wrong key the page says "${await lib.status(page)}"`);
  await typeKey(page, key);
  lib.check(await lib.waitForData(page, 10000), 'the right key: frames with data',
            `after the right key: no data (status "${await lib.status(page)}")`);
  lib.check((await lib.status(page)) === 'live', 'the status is "live"', `the status is "${await lib.status(page)}"`);

  // Another page of the same browser finds the key the browser kept.
  const second = await context.newPage();
  second.on('console', m => log.push(m.text()));
  await second.goto(`http://127.0.0.1:${sim.port}/display.html?display=gl135`, { timeout: 30000 });
  lib.check(await lib.waitForData(second, 10000), 'a page opened later logs in with the kept key',
            `a page opened later has no data (status "${await lib.status(second)}")`);

  const everything = [sim.stderr(), sim.stdout(), urls.join('\n'), log.join('\n')];
  const [srv, out, u, l] = everything.map(t => t.includes(key) || t.includes(wrong));
  lib.check(!srv && !out, "neither key is in zerafinSIM's output", "a key is in zerafinSIM's output");
  lib.check(!u, `neither key is in the ${urls.length} URLs the browser asked for`, `a key is in a URL: ${urls.filter(x => x.includes(key) || x.includes(wrong))}`);
  lib.check(!l, 'neither key is in what the pages logged', 'a key is in what a page logged');
  lib.check(/key refused/.test(sim.stderr()), 'zerafinSIM logged the refused key', `zerafinSIM did not log the refusal: ${sim.stderr().slice(-500)}`);
}, { seconds: 120 });
