// One display of the cockpit in the page (display.html?display=NAME): its program compiled to
// WebAssembly (NAME.js, .wasm, .data beside this page), the page's network (zerafin_net.js), the
// canvas fitted to the window, full screen, the connection's state and the key form.
//
// URL settings: display (radio, gl135, gl136, glvor), fullscreen=1 (asks for the whole screen
// at the first touch or click), server=ws://host:port/net (default: this page's own server).
// The key is never part of the URL: it is typed into the form and kept by ZerafinNet.
(function () {
  'use strict';

  // The displays by the name the URL gives; the program's files come from this table only.
  const DISPLAYS = {
    radio: {program: 'ZerafinRADIO', title: 'Radio', width: 320, height: 241, panel: false},
    gl135: {program: 'zerafinGL135', title: 'Six-pack 1.35', width: 800, height: 600, panel: true},
    gl136: {program: 'zerafinGL136', title: 'Six-pack 1.36', width: 800, height: 600, panel: true},
    glvor: {program: 'zerafinGLVOR', title: 'VOR & ADF', width: 800, height: 600, panel: true},
  };
  const STATUS_TEXT = {
    'connecting': 'Connecting to zerafinSIM',
    'key needed': 'zerafinSIM asks for the cockpit\'s key',
    'key refused': 'zerafinSIM refused this key: type the key of its --key-file',
    'no data': 'Connected; no data from the simulator',
    'live': 'Live',
  };
  const BUTTON_FADE_MS = 3000;

  const canvas = document.getElementById('canvas');
  const box = document.getElementById('box');
  const bar = document.getElementById('bar');
  const statusLine = document.getElementById('status');
  const keyForm = document.getElementById('keyform');
  const keyField = document.getElementById('key');
  const forget = document.getElementById('forget');
  const fullButton = document.getElementById('fullscreen');
  const message = document.getElementById('message');

  const params = new URLSearchParams(location.search);
  const name = params.get('display');
  const display = name !== null && Object.prototype.hasOwnProperty.call(DISPLAYS, name)
    ? DISPLAYS[name] : null;

  let ended = false;
  let started = false;  // the program runs
  let lastError = '';

  function paragraph(parent, text) {
    const p = document.createElement('p');
    p.textContent = text;
    parent.appendChild(p);
    return p;
  }

  // A message over the whole page: the display cannot run, or ended.
  function stop(lines, withLinks) {
    ended = true;
    message.textContent = '';
    for (const line of lines) paragraph(message, line);
    const p = document.createElement('p');
    if (withLinks) {
      for (const key of Object.keys(DISPLAYS)) {
        const a = document.createElement('a');
        a.href = 'display.html?display=' + key;
        a.textContent = DISPLAYS[key].title;
        p.appendChild(a);
        p.appendChild(document.createTextNode(' '));
      }
    } else {
      const again = document.createElement('a');
      again.href = location.href;
      again.textContent = 'Start it again';
      p.appendChild(again);
      p.appendChild(document.createTextNode(' \u00b7 '));
    }
    const home = document.createElement('a');
    home.href = './';
    home.textContent = 'All displays';
    p.appendChild(home);
    message.appendChild(p);
    message.hidden = false;
    bar.hidden = true;
    fullButton.hidden = true;
  }

  if (display === null) {
    document.title = 'Zerafin: no such display';
    stop([name === null
      ? 'This page shows one display of the cockpit: say which with display=NAME in its address.'
      : 'There is no display called "' + name + '". The displays are:'], true);
    return;
  }
  document.title = display.title + ' \u2013 Zerafin';

  let server = params.get('server');
  if (server !== null) {
    let url = null;
    try {
      url = new URL(server);
    } catch (e) {
      url = null;
    }
    if (url === null || (url.protocol !== 'ws:' && url.protocol !== 'wss:')) {
      stop(['server=' + server + ' is not a WebSocket address: give it as ws://HOST:PORT/net ' +
            '(or leave it out for this page\'s own server).'], false);
      return;
    }
    server = url.href;
  }

  // ---- The canvas: the window filled, the display's shape kept ----

  let aspect = display.width / display.height;
  let dispatching = false;
  let pending = false;
  let reapplied = [];
  let backing = {w: 0, h: 0};  // the canvas's backing store as layout() last set it

  // The radio's shape is its form's, which the program gives on the canvas once it has made it
  // (data-form-width, data-form-height, in the form's pixels).
  function formAspect() {
    const w = Number(canvas.dataset.formWidth), h = Number(canvas.dataset.formHeight);
    return w > 0 && h > 0 ? w / h : 0;
  }

  // Sizes the box (CSS pixels, on whole device pixels) and the canvas's backing store (CSS size
  // times the device pixel ratio, so the display draws on the screen's own pixels); tells the
  // program with a resize event.
  function layout() {
    pending = false;
    const ratio = window.devicePixelRatio || 1;
    const barHeight = bar.hidden ? 0 : bar.getBoundingClientRect().height;
    const roomW = document.documentElement.clientWidth || window.innerWidth;
    const roomH = Math.max(0, (document.documentElement.clientHeight || window.innerHeight) - barHeight);
    if (!display.panel && formAspect() > 0) aspect = formAspect();
    let w = roomW, h = roomW / aspect;
    if (h > roomH) {
      h = roomH;
      w = roomH * aspect;
    }
    const snap = (v) => Math.max(1, Math.floor(v * ratio)) / ratio;
    w = snap(w);
    h = snap(h);
    const left = Math.round((roomW - w) / 2 * ratio) / ratio;
    const top = Math.round((roomH - h) / 2 * ratio) / ratio;
    let changed = false;
    const set = (prop, value) => {
      if (box.style[prop] !== value) {
        box.style[prop] = value;
        changed = true;
      }
    };
    set('width', w + 'px');
    set('height', h + 'px');
    set('left', left + 'px');
    set('top', top + 'px');
    const bw = Math.round(w * ratio), bh = Math.round(h * ratio);
    backing = {w: bw, h: bh};
    if (canvas.width !== bw || canvas.height !== bh) {
      canvas.width = bw;
      canvas.height = bh;
      changed = true;
    }
    if (changed) {
      dispatching = true;
      try {
        window.dispatchEvent(new Event('resize'));
      } finally {
        dispatching = false;
      }
    }
  }
  function relayout() {
    if (pending || ended) return;
    pending = true;
    requestAnimationFrame(layout);
  }
  window.addEventListener('resize', () => {
    if (!dispatching) relayout();
  });
  window.addEventListener('orientationchange', () => {
    relayout();
    setTimeout(relayout, 300);  // some browsers give the new size only a little later
  });
  if (screen.orientation && screen.orientation.addEventListener) {
    screen.orientation.addEventListener('change', relayout);
  }
  document.addEventListener('fullscreenchange', relayout);
  // The status line below the display takes room of its own: its height (a line or two, as
  // the window's width wraps it) is kept free.
  if (typeof ResizeObserver === 'function') new ResizeObserver(relayout).observe(bar);
  document.addEventListener('webkitfullscreenchange', relayout);
  // A pixel density of its own (the page moved to another screen, or the browser's zoom) is
  // another backing store for the same CSS box.
  (function watchRatio() {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    const changed = () => {
      query.removeEventListener('change', changed);
      relayout();
      watchRatio();
    };
    if (query.addEventListener) query.addEventListener('change', changed);
  })();
  // The program sets the canvas's size itself (the radio to its form's when it makes it): the
  // backing store is the page's, so it is put back (a few times at most, should a program insist
  // on its own). The radio's form's shape, given beside it, is the box's from then on.
  let shape = 0;
  new MutationObserver(() => {
    if (!display.panel && formAspect() > 0 && formAspect() !== shape) {
      shape = formAspect();
      relayout();
    }
    if (canvas.width === backing.w && canvas.height === backing.h) return;  // the page's own
    const now = performance.now();
    reapplied = reapplied.filter((t) => now - t < 2000);
    if (reapplied.length < 5) {
      reapplied.push(now);
      relayout();
    }
  }).observe(canvas, {attributes: true,
    attributeFilter: ['width', 'height', 'data-form-width', 'data-form-height']});

  // Touches and the wheel are the controls': no scrolling, zooming or menus on the canvas.
  const quiet = (event) => event.preventDefault();
  canvas.addEventListener('wheel', quiet, {passive: false});
  canvas.addEventListener('touchmove', quiet, {passive: false});
  canvas.addEventListener('contextmenu', quiet);
  document.addEventListener('gesturestart', quiet, {passive: false});  // Safari's pinch
  document.addEventListener('dblclick', quiet, {passive: false});

  // ---- Full screen ----

  const root = document.documentElement;
  const request = root.requestFullscreen || root.webkitRequestFullscreen;
  const isFull = () => !!(document.fullscreenElement || document.webkitFullscreenElement);
  function goFull() {
    if (!request || isFull()) return;
    try {
      const asked = request.call(root, {navigationUI: 'hide'});
      if (asked && asked.catch) asked.catch(() => {});
    } catch (e) {
      // Refused (not from a touch or click, or not allowed here): the button stays.
    }
  }
  let fadeTimer = null;
  function showButton() {
    if (!request || isFull() || ended) {
      fullButton.hidden = true;
      return;
    }
    fullButton.hidden = false;
    fullButton.classList.remove('faded');
    clearTimeout(fadeTimer);
    fadeTimer = setTimeout(() => fullButton.classList.add('faded'), BUTTON_FADE_MS);
  }
  fullButton.addEventListener('click', (event) => {
    event.stopPropagation();
    goFull();
  });
  document.addEventListener('pointermove', showButton, {passive: true});
  document.addEventListener('pointerdown', showButton, {passive: true});
  document.addEventListener('fullscreenchange', showButton);
  document.addEventListener('webkitfullscreenchange', showButton);
  if (params.get('fullscreen') === '1') {
    const first = () => {
      document.removeEventListener('pointerdown', first, true);
      document.removeEventListener('keydown', first, true);
      goFull();
    };
    document.addEventListener('pointerdown', first, true);
    document.addEventListener('keydown', first, true);
  }
  showButton();

  // ---- The connection's state and the key ----

  function net() {
    return window.ZerafinNet || null;
  }
  let keyShown = false;
  function showStatus(status) {
    if (ended) return;
    const wasHidden = bar.hidden;
    const keyState = status === 'key needed' || status === 'key refused';
    const n = net();
    bar.dataset.status = status;
    statusLine.textContent = Object.prototype.hasOwnProperty.call(STATUS_TEXT, status)
      ? STATUS_TEXT[status] : String(status);
    keyForm.hidden = !keyState;
    forget.hidden = !(n && typeof n.hasKey === 'function' && n.hasKey());
    bar.hidden = status === 'live';
    if (keyState && (wasHidden || !keyShown)) keyField.focus();
    keyShown = keyState;
    layout();  // the line's height may have changed with it
  }
  // Keys typed into the key's field are the field's, not the display's (the program listens to
  // the whole window; this listener comes first).
  for (const type of ['keydown', 'keyup', 'keypress']) {
    window.addEventListener(type, (event) => {
      if (keyForm.contains(event.target)) event.stopImmediatePropagation();
    }, true);
  }
  keyForm.addEventListener('submit', (event) => {
    event.preventDefault();
    // Trailing white space goes, as from a key file; leading white space is part of a key.
    const text = keyField.value.replace(/[ \t\r\n]+$/, '');
    keyField.value = '';
    const n = net();
    if (text !== '' && n) {
      n.setKey(text);
      statusLine.textContent = STATUS_TEXT.connecting;
    }
  });
  forget.addEventListener('click', (event) => {
    event.preventDefault();
    const n = net();
    if (n) n.forgetKey();
    forget.hidden = true;
  });

  // ---- The program ----

  // The program stopped; with `why`, its last line on standard error says why.
  function fail(lines, why) {
    if (ended) return;
    const detail = why && lastError ? ['It said: ' + lastError] : [];
    stop(lines.concat(detail), false);
  }
  window.Module = {
    canvas: canvas,
    arguments: [],
    // Its .wasm and .data lie beside the page.
    locateFile: (path) => path,
    print: (text) => console.log(text),
    printErr: (text) => {
      console.error(text);
      lastError = String(text);
    },
    // Emscripten's progress while the program's files download (then the connection's state).
    setStatus: (text) => {
      if (!ended && text && !started) statusLine.textContent = 'Loading ' + display.program + ': ' + text;
    },
    onRuntimeInitialized: () => {
      started = true;
      const n = net();
      if (n) showStatus(n.status || 'connecting');
    },
    onAbort: (what) => fail([display.program + ' stopped: ' + (what || 'an error') + '.',
      'This browser may lack WebAssembly or WebGL, or the program\'s files did not load.'], true),
    // The program ended (Escape on a panel, or an error it reported).
    onExit: (code) => fail([display.program + ' has ended' +
      (code ? ' (status ' + code + ').' : '.')], code !== 0),
  };
  if (typeof WebAssembly !== 'object') {
    stop(['This browser cannot run the displays: it has no WebAssembly.'], false);
    return;
  }

  function load(src, onload) {
    const script = document.createElement('script');
    script.src = src;
    script.async = false;
    script.onload = onload;
    script.onerror = () => stop(['The page could not load ' + src + ' from zerafinSIM.',
      src === 'zerafin_net.js' ? 'Its web folder lacks the page\'s network script.'
        : 'Its web folder lacks this display: zerafinSIM serves the displays once their ' +
          'web build is installed with it.'], false);
    document.head.appendChild(script);
  }

  statusLine.textContent = 'Loading ' + display.program;
  layout();
  load('zerafin_net.js', () => {
    const n = net();
    if (!n) return;
    n.onstatus = showStatus;
    showStatus(n.status || 'connecting');
    if (typeof n.start === 'function') n.start(server || undefined);
    load(display.program + '.js', null);
  });
})();
