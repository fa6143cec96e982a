// Checks of the web edition's page in a headless browser, one a run: what the page does
// around the program (switching on and off, the address, the keys it keeps from the browser,
// full screen, the picture's scale, offline use and installing).
//
// Usage: node page_checks.js SITE_DIR CHECK      (prints what failed; exit code 1 then)
'use strict';

const { serve, Browser } = require('./browser.js');

class CheckFailed extends Error {}
function expect(what, ok) {
  if (!ok) throw new CheckFailed(what);
}

async function switchedOn(page, url) {
  await page.goto(url);
  await page.until("taxcalcTest.state() === 'off'");
  await page.click(20, 20);
  await page.until("taxcalcTest.state() === 'on'");
}

async function typed(page, names) {
  let n = await page.evaluate('taxcalcTest.taken');
  for (const name of names) {
    await page.press(name);
    await page.evaluate(`taxcalcTest.whenTaken(${++n})`);
  }
}

const notice = "document.getElementById('notice').textContent";

const CHECKS = {
  // Leaving the program says so; a key then starts a new PC, from its start screen.
  async restart(page, server) {
    await switchedOn(page, server.url);
    await typed(page, ['Space', 'Esc']);
    await page.press('Esc');
    await page.until("taxcalcTest.state() === 'ended'");
    expect('the notice says the PC is off', (await page.evaluate(notice)).includes('switched off'));
    expect('the notice is shown', await page.evaluate('!document.getElementById("overlay").hidden'));
    const frames = await page.evaluate('taxcalcTest.startedAt');
    await page.press('a'); // switches it on again and reaches no program
    await page.until("taxcalcTest.state() === 'on'");
    expect('a new start', (await page.evaluate('taxcalcTest.startedAt')) > frames);
    expect('the key that switched it on was not given', (await page.evaluate('taxcalcTest.taken')) === 0);
    // The new program stops its tune and offers to leave, as a fresh one does.
    await typed(page, ['Space', 'Esc']);
    await page.press('Esc');
    await page.until("taxcalcTest.state() === 'ended'");
  },

  // A wrong setting is told and nothing starts.
  async 'wrong-address'(page, server) {
    await page.goto(server.url + '?display=cga&edition=b');
    await page.until("taxcalcTest.state() === 'wrong'");
    const text = await page.evaluate(notice);
    expect(`the notice names the setting: ${text}`,
      text.includes('display: expected vga or hercules, got cga'));
    await page.click(20, 20);
    await page.press('Enter');
    expect('nothing starts', (await page.evaluate('taxcalcTest.state()')) === 'wrong');
  },

  // The program's keys go to the program, not to the browser; the browser's own stay its own.
  async keys(page, server) {
    await switchedOn(page, server.url);
    await page.evaluate(`window.kept = {};
      window.addEventListener('keydown', (e) => { window.kept[e.code] = e.defaultPrevented; })`);
    for (const name of ['Ctrl+P', 'F1', 'Backspace', 'Alt+X', 'KP4', 'Tab', 'F10', 'F11', 'F12']) {
      await page.press(name);
    }
    const kept = await page.evaluate('window.kept');
    for (const code of ['KeyP', 'F1', 'Backspace', 'KeyX', 'Numpad4', 'Tab', 'F10']) {
      expect(`${code} reaches the program alone`, kept[code] === true);
    }
    for (const code of ['F11', 'F12']) expect(`${code} stays the browser's`, kept[code] === false);
  },

  // Alt+Enter and the button switch full screen on and off; neither reaches the program.
  async 'full-screen'(page, server) {
    await switchedOn(page, server.url);
    const full = "document.fullscreenElement && document.fullscreenElement.id === 'screen'";
    await page.press('Alt+Enter');
    await page.until(full, 5000);
    await page.press('Alt+Enter');
    await page.until('document.fullscreenElement === null', 5000);
    const box = await page.evaluate(
      "(() => { const r = document.getElementById('full').getBoundingClientRect(); " +
      'return [r.x + r.width / 2, r.y + r.height / 2]; })()');
    await page.click(box[0], box[1]);
    await page.until(full, 5000);
    expect('no key reached the program', (await page.evaluate('taxcalcTest.taken')) === 0);
  },

  // Whole-number scales near 4:3, centred, in device pixels.
  async layout(page, server) {
    const cases = [
      // viewport and scale factor, page, then the picture in device pixels
      [[1400, 1100, 1], '', [1280, 960]],
      [[1000, 700, 1], '', [640, 480]],
      [[800, 560, 2], '', [1280, 960]],
      [[1700, 1200, 1], '?display=hercules', [1440, 1044]],
    ];
    for (const [[width, height, dpr], query, [w, h]] of cases) {
      await page.send('Emulation.setDeviceMetricsOverride',
        { width, height, deviceScaleFactor: dpr, mobile: false });
      await switchedOn(page, server.url + query);
      await page.until('taxcalcTest.firstFrameAt !== null');
      const r = await page.evaluate(`(() => {
        const c = document.getElementById('page').getBoundingClientRect();
        const s = document.getElementById('screen').getBoundingClientRect();
        return [c.width * ${dpr}, c.height * ${dpr}, c.x - s.x, s.right - c.right,
                c.y - s.y, s.bottom - c.bottom];
      })()`);
      const where = `${width}x${height}@${dpr}${query}: ${r.join(' ')}`;
      expect(`${where}: ${w} x ${h} device pixels`, r[0] === w && r[1] === h);
      expect(`${where}: centred`, Math.abs(r[2] - r[3]) <= 2 && Math.abs(r[4] - r[5]) <= 2);
    }
  },

  // After the first visit the page starts with no network, whatever its address asks.
  async offline(page, server) {
    await page.goto(server.url);
    await page.until("taxcalcTest.state() === 'off'");
    await page.evaluate('navigator.serviceWorker.ready.then(() => true)');
    await page.until('navigator.serviceWorker.controller !== null');
    server.offline(true);
    await page.goto(server.url + '?edition=b');
    await page.until("taxcalcTest.state() === 'off'");
    await page.click(20, 20);
    await page.until('taxcalcTest.firstFrameAt !== null');
  },

  // The browser finds the page installable: its manifest, icons and service worker.
  async installable(page, server) {
    await page.goto(server.url);
    await page.evaluate('navigator.serviceWorker.ready.then(() => true)');
    await page.until('navigator.serviceWorker.controller !== null');
    const m = await page.send('Page.getAppManifest');
    expect(`the manifest reads: ${JSON.stringify(m.errors)}`, m.errors.length === 0);
    const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
    expect(`installable: ${JSON.stringify(installabilityErrors)}`,
      installabilityErrors.length === 0);
  },
};

async function main() {
  const [site, name] = process.argv.slice(2);
  const check = CHECKS[name];
  if (!check) throw new Error(`no check ${name}: ${Object.keys(CHECKS).join(', ')}`);
  const server = await serve(site);
  const browser = await Browser.launch();
  try {
    await check(await browser.newPage(), server);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`${process.argv[3]}: ${e instanceof CheckFailed ? '' : 'error: '}${e.message}`);
  process.exit(1);
});
