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

// The accessibility tree as a screen reader gets it, walked in order: each node's role, name
// and the nodes below it.
async function accessibilityTree(page) {
  await page.send('Accessibility.enable');
  const { nodes } = await page.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const walk = (n) => ({
    role: n.role ? n.role.value : '',
    name: n.name ? n.name.value : '',
    children: (n.childIds || []).map((id) => byId.get(id)).filter(Boolean).map(walk),
  });
  return walk(nodes[0]);
}

// The texts under the first node for which accept holds, in reading order, one a line; null
// when there is no such node.
function textUnder(tree, accept) {
  const find = (n) => (accept(n) ? n : n.children.map(find).find(Boolean));
  const lines = [];
  const collect = (n) => {
    if (n.role === 'StaticText' && n.name) lines.push(n.name);
    n.children.forEach(collect);
  };
  const node = find(tree);
  if (node) collect(node);
  return node ? lines.join('\n') : null;
}

// Null when the text holds each of the lines in this order, else the first that it lacks.
function inOrder(text, lines) {
  let at = 0;
  for (const line of lines) {
    const found = text.indexOf(line, at);
    if (found < 0) return `"${line}" after ${at}`;
    at = found + line.length;
  }
  return null;
}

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

  // A screen reader finds the canvas named, the screen as text (the chosen menu item, the
  // field being typed, the form and the worksheet in reading order) and the notices told.
  async 'screen-reader'(page, server) {
    await switchedOn(page, server.url + '?clock=2008-06-11T09:41:27');
    const screenText = 'taxcalcScreenReader.text()';
    const reader = (tree) => textUnder(tree, (n) => n.name === "The screen's text");
    const told = (tree) => textUnder(tree, (n) => n.role === 'status');
    let tree = await accessibilityTree(page);
    expect('the canvas is a named picture', textUnder(tree, (n) =>
      (n.role === 'image' || n.role === 'img') && n.name === "The PC's screen; its text follows") !== null);

    await typed(page, ['Space']);
    await page.until(`${screenText}.includes('Chosen: New entry')`);
    await typed(page, ['Right']);
    await page.until(`${screenText}.includes('Chosen: Last result')`);
    tree = await accessibilityTree(page);
    expect(`the chosen item is in the screen's text: ${reader(tree)}`,
      /^Chosen: Last result$/m.test(reader(tree)));
    expect(`the chosen item is told: ${told(tree)}`, told(tree) === 'Last result');

    // The worked example.
    await typed(page, ['Left', 'Enter', ...'Example', 'Enter', 'Enter']);
    await typed(page, [...'420000', 'Enter', '2', 'Enter', '1', 'Enter', '3', 'Enter', '1', 'Enter',
      '0', 'Enter', ...'4000']);
    await page.until(`${screenText}.includes('Typing: Work expenses 4000 THB')`);
    await typed(page, ['0', 'Enter', ...'50000', 'Enter', '0', 'Enter', ...'20000', 'Enter', '0', 'Enter']);
    await typed(page, ['Enter']);
    await page.until(`${screenText}.includes('23. Tax left to pay 7150.00 THB')`);
    tree = await accessibilityTree(page);
    const text = reader(tree);
    const form = inOrder(text, ['Gross wage 420000 THB', 'Family type Pair', 'Only you earn No',
      'Child count 3 ch', 'Kids at 17000 1 ch', 'Life policy 0 THB', 'Work expenses 40000 THB',
      'Loan interest 50000 THB', 'Other reliefs 0 THB', 'Donation 20000 THB',
      'Tax withheld 0 THB', 'Enter-compute, Esc-redo all']);
    expect(`the form in reading order: ${form}\n${text}`, form === null);
    const sheet = inOrder(text, ['Tax worksheet for wage income (form 91)',
      '1. Gross wage 420000.00 THB', '2. Work expenses beyond 10000 30000.00 THB',
      '4. Line 1 minus line 2 390000.00 THB', '7. Line 4 minus line 5 330000.00 THB',
      '9. Children at 15000 2 ch 15000 THB', 'Children at 17000 1 ch 8500 THB',
      '14. Allowances in all 88500.00 THB', '17. Base 221500.00 THB 18.Tax 7150.00 THB',
      '21. Tax withheld 0.00 THB', '23. Tax left to pay 7150.00 THB',
      'Ctrl-P=Print, Enter=Back to menu']);
    expect(`the worksheet in reading order: ${sheet}\n${text}`, sheet === null);

    // Printed: the printer's line is told (with the menu's chosen item as the menu comes back).
    await page.evaluate(`window.toldAll = [];
      new MutationObserver(() => window.toldAll.push(document.getElementById('told').textContent))
        .observe(document.getElementById('told'), { childList: true, subtree: true })`);
    await typed(page, ['Ctrl+P']);
    await page.until("document.getElementById('status').textContent !== ''");
    const line = await page.evaluate("document.getElementById('status').textContent");
    const all = await page.evaluate('window.toldAll');
    expect(`the printer's line is told: ${JSON.stringify(all)}`, all.some((t) => t.includes(line)));

    // A refused wage: its notice is told (and stays for 20 s, which the check does not wait).
    await page.until(`${screenText}.includes('Chosen: New entry')`);
    await typed(page, ['Enter', ...'Example', 'Enter', 'Enter', ...'4.0.0', 'Enter']);
    await page.until(`${screenText}.includes('Not a valid amount!')`);
    tree = await accessibilityTree(page);
    expect(`the refused value's notice is told: ${told(tree)}`,
      told(tree) === 'Not a valid amount!');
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
