// A headless browser for the web edition's tests and benchmarks: a static server for the
// site's folder on a free port, and the browser driven through the DevTools protocol over a
// pipe (no port of its own). Node's standard modules only.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
};

// Serves the files under root on 127.0.0.1 at a free port; resolves to {url, close, offline}.
// offline(true) makes every request fail, as with no network.
function serve(folder) {
  const root = path.resolve(folder);
  let down = false;
  const server = http.createServer((req, res) => {
    if (down) {
      req.socket.destroy();
      return;
    }
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      res.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        offline(on) { down = on; },
        close: () => new Promise((r) => {
          server.closeAllConnections && server.closeAllConnections();
          server.close(r);
        }),
      });
    });
  });
}

// The browser: Debian's chromium, headless, with a profile of its own that goes with it.
class Browser {
  static async launch(extraArgs = []) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'taxcalc-browser-'));
    const args = [
      '--headless=new', '--disable-gpu', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
      '--no-first-run', '--no-default-browser-check', '--disable-extensions',
      '--autoplay-policy=no-user-gesture-required', '--mute-audio',
      '--window-size=1400,1100',
      ...extraArgs,
    ];
    // Root may not use the browser's sandbox.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    // The sound library keeps its runtime folder in the profile, which goes with the browser,
    // instead of making one in /tmp where none is set.
    const child = spawn(process.env.TAXCALC_CHROMIUM || 'chromium', [...args, 'about:blank'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
      env: { ...process.env, XDG_RUNTIME_DIR: profile },
    });
    const b = new Browser(child, profile);
    await b.ready;
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.exited = false;
    child.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.receive(message);
      }
    });
    this.ready = new Promise((resolve, reject) => {
      child.on('error', reject);
      child.on('exit', (code) => {
        this.exited = true;
        for (const p of this.pending.values()) {
          p.reject(new Error(`the browser ended (${code}): ${this.stderr}`));
        }
        this.pending.clear();
        reject(new Error(`the browser ended (${code}): ${this.stderr}`));
      });
      this.send('Browser.getVersion').then(resolve, reject);
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const p = this.pending.get(message.id);
      if (!p) return;
      this.pending.delete(message.id);
      if (message.error) p.reject(new Error(`${p.method}: ${message.error.message}`));
      else p.resolve(message.result);
      return;
    }
    for (const l of this.listeners) l(message);
  }

  // A protocol command, to the browser or to a page's session.
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      if (this.exited) {
        reject(new Error('the browser has ended'));
        return;
      }
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // The next event of that name (in that session) for which accept holds.
  // The promise's cancel() stops the wait at once, rejecting it.
  event(method, sessionId, accept = () => true, timeoutMs = 30000) {
    let cancel;
    const promise = new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error(`no ${method} within ${timeoutMs} ms`));
      }, timeoutMs);
      cancel = () => {
        clearTimeout(timer);
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error(`${method}: no longer awaited`));
      };
      const listener = (m) => {
        if (m.method !== method || (sessionId && m.sessionId !== sessionId) || !accept(m.params)) {
          return;
        }
        clearTimeout(timer);
        this.listeners = this.listeners.filter((l) => l !== listener);
        resolve(m.params);
      };
      this.listeners.push(listener);
    });
    promise.cancel = cancel;
    return promise;
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  async close() {
    if (!this.exited) {
      const gone = new Promise((r) => this.child.once('exit', r));
      this.send('Browser.close').catch(() => {});
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await gone;
      clearTimeout(timer);
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// US keyboard keys by the names of the key scripts: the browser's code, its key, the
// character it types and the Windows key code the protocol wants.
const NAMED_KEYS = {
  Enter: ['Enter', 'Enter', '\r', 13], Esc: ['Escape', 'Escape', '', 27],
  Backspace: ['Backspace', 'Backspace', '', 8], Tab: ['Tab', 'Tab', '', 9],
  Space: ['Space', ' ', ' ', 32], Up: ['ArrowUp', 'ArrowUp', '', 38],
  Down: ['ArrowDown', 'ArrowDown', '', 40], Left: ['ArrowLeft', 'ArrowLeft', '', 37],
  Right: ['ArrowRight', 'ArrowRight', '', 39], Home: ['Home', 'Home', '', 36],
  End: ['End', 'End', '', 35], PgUp: ['PageUp', 'PageUp', '', 33],
  PgDn: ['PageDown', 'PageDown', '', 34], Ins: ['Insert', 'Insert', '', 45],
  Del: ['Delete', 'Delete', '', 46], KP4: ['Numpad4', '4', '4', 100],
  KP6: ['Numpad6', '6', '6', 102],
};
for (let i = 1; i <= 12; ++i) NAMED_KEYS[`F${i}`] = [`F${i}`, `F${i}`, '', 111 + i];
const SHIFTED = { '!': '1', '@': '2', '#': '3', $: '4', '%': '5', '^': '6', '&': '7', '*': '8',
  '(': '9', ')': '0', _: '-', '+': '=', '{': '[', '}': ']', '|': '\\', ':': ';', '"': "'",
  '~': '`', '<': ',', '>': '.', '?': '/' };
const PLAIN_CODES = { '-': ['Minus', 189], '=': ['Equal', 187], '[': ['BracketLeft', 219],
  ']': ['BracketRight', 221], '\\': ['Backslash', 220], ';': ['Semicolon', 186],
  "'": ['Quote', 222], '`': ['Backquote', 192], ',': ['Comma', 188], '.': ['Period', 190],
  '/': ['Slash', 191], ' ': ['Space', 32] };
const ALT = 1, CTRL = 2, SHIFT = 8;

// A key-script key name as the protocol's key events: {code, key, text, keyCode, modifiers}.
function keyEvent(name) {
  const mod = /^(Ctrl|Alt)\+(.+)$/.exec(name);
  if (mod) {
    const base = keyEvent(mod[2].length === 1 ? mod[2].toLowerCase() : mod[2]);
    return { ...base, text: '', modifiers: mod[1] === 'Ctrl' ? CTRL : ALT };
  }
  if (NAMED_KEYS[name]) {
    const [code, key, text, keyCode] = NAMED_KEYS[name];
    return { code, key, text, keyCode, modifiers: 0 };
  }
  if (name.length !== 1) throw new Error(`no key named ${name}`);
  const c = name;
  const plain = SHIFTED[c] || c.toLowerCase();
  const shift = c !== plain ? SHIFT : 0;
  let code, keyCode;
  if (/[a-z]/.test(plain)) [code, keyCode] = [`Key${plain.toUpperCase()}`, plain.toUpperCase().charCodeAt(0)];
  else if (/[0-9]/.test(plain)) [code, keyCode] = [`Digit${plain}`, plain.charCodeAt(0)];
  else if (PLAIN_CODES[plain]) [code, keyCode] = PLAIN_CODES[plain];
  else throw new Error(`cannot type ${c}`);
  return { code, key: c, text: c, keyCode, modifiers: shift };
}

const MODIFIER_KEYS = [
  [ALT, 'AltLeft', 'Alt', 18], [CTRL, 'ControlLeft', 'Control', 17], [SHIFT, 'ShiftLeft', 'Shift', 16]];

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  // Opens url; leaves a page that would ask first (its work is lost).
  async goto(url) {
    const loaded = this.browser.event('Page.loadEventFired', this.sessionId);
    const leave = (m) => {
      if (m.method === 'Page.javascriptDialogOpening' && m.sessionId === this.sessionId &&
          m.params.type === 'beforeunload') {
        this.send('Page.handleJavaScriptDialog', { accept: true }).catch(() => {});
      }
    };
    this.browser.listeners.push(leave);
    try {
      await this.send('Page.navigate', { url });
      await loaded;
    } finally {
      this.browser.listeners = this.browser.listeners.filter((l) => l !== leave);
    }
  }

  // The value of an expression in the page, promises awaited.
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true,
    });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error(`${expression}: ${d.exception ? d.exception.description : d.text}`);
    }
    return r.result.value;
  }

  // Waits until the expression is true, looking every few ms.
  async until(expression, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > end) throw new Error(`not within ${timeoutMs} ms: ${expression}`);
      await new Promise((r) => setTimeout(r, 5));
    }
  }

  // One key pressed and released as the keyboard sends it, its modifiers around it.
  async press(name) {
    const k = keyEvent(name);
    const held = MODIFIER_KEYS.filter(([bit]) => k.modifiers & bit);
    let mods = 0;
    for (const [bit, code, key, keyCode] of held) {
      mods |= bit;
      await this.send('Input.dispatchKeyEvent', {
        type: 'rawKeyDown', code, key, windowsVirtualKeyCode: keyCode, modifiers: mods });
    }
    await this.send('Input.dispatchKeyEvent', {
      type: k.text ? 'keyDown' : 'rawKeyDown', code: k.code, key: k.key, text: k.text,
      unmodifiedText: k.text, windowsVirtualKeyCode: k.keyCode, modifiers: k.modifiers });
    await this.send('Input.dispatchKeyEvent', {
      type: 'keyUp', code: k.code, key: k.key, windowsVirtualKeyCode: k.keyCode,
      modifiers: k.modifiers });
    for (const [bit, code, key, keyCode] of held.reverse()) {
      mods &= ~bit;
      await this.send('Input.dispatchKeyEvent', {
        type: 'keyUp', code, key, windowsVirtualKeyCode: keyCode, modifiers: mods });
    }
  }

  // A tap of one finger, as a touch screen sends it.
  async tap(x, y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // A touch screen of width x height CSS pixels at that devicePixelRatio (a phone's or a
  // tablet's), or a desktop's window with a mouse (touch false).
  async emulate(width, height, dpr, touch = true) {
    await this.send('Emulation.setDeviceMetricsOverride',
      { width, height, deviceScaleFactor: dpr, mobile: touch });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: touch, maxTouchPoints: 5 });
  }

  async click(x, y) {
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    }
  }
}

module.exports = { serve, Browser, keyEvent };
