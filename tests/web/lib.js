// What the browser tests and benchmarks share: zerafinSIM started with --http on a port of its
// choosing, headless Chromium (Debian's, driven by playwright-core) opening the display pages,
// bounded waits, and the results of a test. Every wait here has a deadline; every server is on
// 127.0.0.1.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const here = __dirname;
const SKIP = 77;  // ctest's SKIP_RETURN_CODE for these tests

// --- results ---------------------------------------------------------------------------------
let failures = 0;
function pass(text) { console.log(`ok: ${text}`); }
function fail(text) { console.log(`FAIL: ${text}`); failures += 1; }
function check(cond, okText, failText) { if (cond) pass(okText); else fail(failText || okText); return cond; }
function skip(text) { console.log(`skipped: ${text}`); process.exit(SKIP); }

// Runs the test's body with everything it started ended afterwards, whatever happened; exits 0
// when nothing failed. A whole test is bounded too (ctest's time-out is the last resort).
const cleanups = [];
function atEnd(fn) { cleanups.push(fn); }
async function run(body, { seconds = 240, quiet = false } = {}) {
  const watchdog = setTimeout(() => { fail(`the test ran over ${seconds} s`); finish(); }, seconds * 1000);
  let finished = false;
  async function finish() {
    if (finished) return;
    finished = true;
    clearTimeout(watchdog);
    while (cleanups.length) {
      try { await cleanups.pop()(); } catch (e) { console.log(`(cleanup: ${e.message})`); }
    }
    if (!quiet || failures) console.log(failures ? `${failures} failed` : 'all passed');
    process.exit(failures ? 1 : 0);
  }
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    process.on(signal, () => { fail(`ended by ${signal}`); finish(); });
  }
  try {
    await body();
  } catch (e) {
    fail(`${e.message}${e.stack ? '\n' + e.stack.split('\n').slice(1, 4).join('\n') : ''}`);
  }
  await finish();
}

// --- time ------------------------------------------------------------------------------------
const sleep = ms => new Promise(r => setTimeout(r, ms));
// Polls `probe` (sync or async) every `every` ms until it gives a truthy value; that value, or
// null after `ms`.
async function until(ms, probe, every = 20) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() >= end) return null;
    await sleep(every);
  }
}

// --- the build -------------------------------------------------------------------------------
// BIN: the native build's bin/ (zerafinSIM, net_probe, the panels, web/ with the pages and,
// once the web build was there when it was built, the displays' WebAssembly).
function binDir() {
  const bin = process.argv[2] || process.env.ZERAFIN_BIN;
  if (!bin || !fs.existsSync(path.join(bin, 'zerafinSIM'))) {
    console.log(`usage: node ${path.basename(process.argv[1])} BIN_DIR (no zerafinSIM in '${bin}')`);
    process.exit(2);
  }
  return path.resolve(bin);
}

// The four displays: page name, program, and the desktop size they are compared at.
const DISPLAYS = {
  radio: { program: 'ZerafinRADIO' },
  gl135: { program: 'zerafinGL135', width: 800, height: 600 },
  gl136: { program: 'zerafinGL136', width: 800, height: 600 },
  glvor: { program: 'zerafinGLVOR', width: 800, height: 600 },
};

// Skips the test (exit 77) unless the pages and the named displays' WebAssembly are in bin/web.
function needWebBuild(bin, names) {
  const web = path.join(bin, 'web');
  const missing = [];
  for (const page of ['display.html', 'display.js', 'zerafin_net.js']) {
    if (!fs.existsSync(path.join(web, page))) missing.push(page);
  }
  for (const name of names) {
    const p = DISPLAYS[name].program;
    for (const ext of ['.js', '.wasm']) {
      if (!fs.existsSync(path.join(web, p + ext))) missing.push(p + ext);
    }
  }
  if (missing.length) {
    skip(`the web build is not in ${web} (missing ${missing.join(', ')}): build it with ` +
         '`cmake --preset web && cmake --build --preset web`, then build the linux preset again');
  }
}

// --- zerafinSIM ------------------------------------------------------------------------------
// A private folder for a test: its runtime folder holds the link's names, so net_probe and the
// desktop programs find this zerafinSIM and no other.
function workDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `zerafin_${name}.`));
  fs.mkdirSync(path.join(dir, 'run'), { mode: 0o700 });
  atEnd(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts zerafinSIM with ARGS (and --http 127.0.0.1:PORT, PORT 0 for one of its choosing); resolves
// once it said ready and the port it bound. The object has: port, stderr() (all it said so far),
// command(line) (a line on its standard input, resolved when it answered ok), stop() (quit, and
// killed if it did not end within 3 s; resolves with the time it ended), exited (a promise).
async function startSim(bin, work, args, { port = 0, label = 'sim' } = {}) {
  const env = { ...process.env, XDG_RUNTIME_DIR: path.join(work, 'run') };
  // Killed with this process, however it ends (a test killed at its time-out runs no cleanup):
  // no server is left behind on the machine.
  const child = spawn('setpriv', ['--pdeathsig', 'KILL', '--', path.join(bin, 'zerafinSIM'),
                                  '--http', `127.0.0.1:${port}`, ...args],
                      { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '', err = '', ended = false, endedAt = 0;
  child.stdout.on('data', d => { out += d; });
  child.stderr.on('data', d => { err += d; });
  const exited = new Promise(r => child.on('exit', (code, signal) => {
    ended = true; endedAt = performanceNow(); r({ code, signal });
  }));
  child.stdin.on('error', () => {});
  const sim = {
    child, exited,
    stdout: () => out,
    stderr: () => err,
    alive: () => !ended,
    async command(line, ms = 5000) {
      const before = (out.match(/^ok$/mg) || []).length;
      child.stdin.write(line + '\n');
      const ok = await until(ms, () => (out.match(/^ok$/mg) || []).length > before || ended);
      if (!ok || ended) throw new Error(`zerafinSIM did not answer '${line}': ${err.slice(-400)}`);
    },
    async stop() {
      if (!ended) {
        child.stdin.end('quit\n');
        if (!(await until(3000, () => ended))) child.kill('SIGKILL');
        await exited;
      }
      return endedAt;
    },
  };
  atEnd(() => sim.stop());
  const ready = await until(15000, () => ended || (/^ready$/m.test(out) && /serving browsers on \S+ port (\d+)/.test(err)));
  if (!ready || ended) throw new Error(`zerafinSIM (${label}) did not start: ${err.slice(-600)}`);
  sim.port = Number(err.match(/serving browsers on \S+ port (\d+)/)[1]);
  return sim;
}

// The value of the data area at OFFSET (WIDTH bytes), read through the link like a display does,
// is VALUE within MS: net_probe against the zerafinSIM of this work folder.
function areaHolds(bin, work, offset, width, value, ms) {
  const r = spawnSync(path.join(bin, 'net_probe'),
                      ['wait', String(offset), String(width), String(value), String(ms)],
                      { env: { ...process.env, XDG_RUNTIME_DIR: path.join(work, 'run') },
                        timeout: ms + 5000, encoding: 'utf8' });
  return r.status === 0;
}

// --- Chromium --------------------------------------------------------------------------------
function performanceNow() { return Number(process.hrtime.bigint() / 1000n) / 1000; }

// Headless Chromium, software GL (SwiftShader), no traffic but to the pages' server: the
// background services (updates, sync, translation, ...) are off.
const CHROMIUM = process.env.ZERAFIN_CHROMIUM || '/usr/bin/chromium';
function chromiumArgs() {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync', '--disable-default-apps', '--disable-features=Translate,OptimizationHints,MediaRouter',
    '--disable-domain-reliability', '--no-pings', '--disable-breakpad',
    // A hidden or covered page still draws each frame: headless has no window to cover it.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows'];
  // Chromium's sandbox needs a user namespace it will not make for root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}
function loadPlaywright() {
  try {
    return require(path.join(here, 'node_modules', 'playwright-core'));
  } catch (e) {
    skip('playwright-core is not installed in tests/web (tests/web/npm_ci.sh installs it)');
  }
}
async function launchBrowser() {
  if (!fs.existsSync(CHROMIUM)) skip(`no chromium at ${CHROMIUM} (scripts/install_deps.sh test installs it)`);
  const { chromium } = loadPlaywright();
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: chromiumArgs(),
                                          timeout: 30000 });
  atEnd(() => browser.close());
  return browser;
}

// Opens display NAME from the server on PORT in a new context of its own (its own storage):
// viewport W x H at one device pixel a CSS pixel unless given. The page's console and errors are
// kept in page.zerafinLog for messages on failure.
// ENV, when given: variables of the program's environment (set before it starts).
async function openDisplay(browser, port, name, { width, height, hasTouch = false, scale = 1,
                                                  env = null } = {}) {
  const d = DISPLAYS[name];
  const context = await browser.newContext({
    viewport: { width: width || d.width || 640, height: height || d.height || 480 },
    deviceScaleFactor: scale, hasTouch });
  if (env) {
    // The page defines Module before it loads the program; its preRun fills Emscripten's ENV.
    await context.addInitScript(vars => {
      let module;
      Object.defineProperty(window, 'Module', {
        configurable: true,
        get() { return module; },
        set(m) {
          module = m;
          if (m && typeof m === 'object') {
            m.preRun = [].concat(m.preRun || [], () => { Object.assign(window.ENV, vars); });
          }
        },
      });
    }, env);
  }
  const page = await context.newPage();
  page.zerafinLog = [];
  page.on('console', m => page.zerafinLog.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', e => page.zerafinLog.push(`error: ${e.message}`));
  page.setDefaultTimeout(15000);
  await page.goto(`http://127.0.0.1:${port}/display.html?display=${name}`, { timeout: 30000 });
  return page;
}
function pageLog(page) { return page.zerafinLog.slice(-15).join('\n    '); }

// window.zerafinStats (frames, framesWithData, ...), or null before zerafin_net.js set it.
async function stats(page) {
  return page.evaluate(() => (window.zerafinStats ? { ...window.zerafinStats } : null));
}
async function status(page) {
  return page.evaluate(() => (window.ZerafinNet ? window.ZerafinNet.status : null));
}
// Waits until the page has put a frame with data on screen; the stats then, or null.
async function waitForData(page, ms = 20000) {
  return until(ms, async () => {
    const s = await stats(page);
    return s && s.framesWithData > 0 ? s : null;
  }, 25);
}
// Waits until the page is live and its display fills the window as it does then (the status
// line, shown until then, is gone and the canvas laid out again): where a pointer must land.
async function waitForLayout(page, ms = 10000) {
  return until(ms, () => page.evaluate(() => {
    if (!window.ZerafinNet || window.ZerafinNet.status !== 'live') return false;
    const r = document.getElementById('canvas').getBoundingClientRect();
    return Math.abs(r.width - window.innerWidth) < 1 || Math.abs(r.height - window.innerHeight) < 1;
  }), 25);
}

// The canvas as the compositor shows it: a PNG of its box (to FILE if given), without the
// page's full-screen button, which floats over it.
async function canvasShot(page, file) {
  if (!page.zerafinNoButton) {
    await page.addStyleTag({ content: '#fullscreen { display: none !important; }' });
    page.zerafinNoButton = true;
  }
  return page.locator('#canvas').screenshot({ path: file || undefined, animations: 'disabled', timeout: 15000 });
}

module.exports = {
  check, skip, run, atEnd, sleep, until, binDir, DISPLAYS, needWebBuild,
  workDir, startSim, areaHolds, launchBrowser, openDisplay, pageLog, stats, status, waitForData, waitForLayout,
  canvasShot, performanceNow, here,
};
