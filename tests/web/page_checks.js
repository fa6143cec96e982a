// Checks of the web edition's page in a headless browser, one a run: what the page does
// around the program (switching on and off, the address, the keys it keeps from the browser,
// full screen, the picture's scale in windows and on touch screens, the page's own controls
// and settings, the question before leaving, paste, offline use, installing, and serving).
//
// Usage: node page_checks.js SITE_DIR CHECK      (prints what failed; exit code 1 then)
'use strict';

const { spawn } = require('child_process');
const http = require('http');
const net = require('net');
const path = require('path');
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
    await page.until(`taxcalcTest.taken >= ${++n}`);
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

  // A wrong value, an unknown or mis-cased name or a name given twice is told, and nothing
  // starts; paper names in any case start.
  async 'wrong-address'(page, server) {
    const cases = [
      ['?display=cga&edition=b', 'display: expected vga or hercules, got cga'],
      ['?Edition=b', 'Edition: no such setting (the settings are edition, display, paper'],
      ['?edition=b&colour=green', 'colour: no such setting'],
      ['?edition=b&display=vga&edition=b', 'edition: given twice'],
    ];
    for (const [query, says] of cases) {
      await page.goto(server.url + query);
      await page.until("taxcalcTest.state() === 'wrong'");
      const text = await page.evaluate(notice);
      expect(`${query}: the notice names it: ${text}`, text.includes(says));
    }
    await page.click(20, 20);
    await page.press('Enter');
    expect('nothing starts', (await page.evaluate('taxcalcTest.state()')) === 'wrong');
    for (const query of ['?paper=A4', '?paper=Letter&edition=b']) {
      await switchedOn(page, server.url + query);
      await page.until('taxcalcTest.firstFrameAt !== null');
    }
  },

  // The program's keys go to the program, not to the browser; the browser's own stay its own.
  async keys(page, server) {
    await switchedOn(page, server.url);
    await page.evaluate(`window.kept = {};
      window.addEventListener('keydown', (e) => { window.kept[e.code] = e.defaultPrevented; })`);
    for (const name of ['Ctrl+P', 'F1', 'Backspace', 'Alt+X', 'KP4', 'Tab', 'F9', 'F11', 'F12']) {
      await page.press(name);
    }
    const kept = await page.evaluate('window.kept');
    for (const code of ['KeyP', 'F1', 'Backspace', 'KeyX', 'Numpad4', 'Tab', 'F9']) {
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

  // In every window, on every screen: the canvas wholly in the viewport and beside the
  // on-screen keys, at the largest whole-number scale where it fills two thirds of the 4:3
  // picture the box could hold, else smoothed to that picture; centred, in device pixels.
  async layout(page, server) {
    const rule = `(() => {
      const dpr = devicePixelRatio, v = taxcalcTest.view;
      const c = document.getElementById('page').getBoundingClientRect();
      const s = document.getElementById('screen').getBoundingClientRect();
      const k = document.getElementById('keys');
      const keys = k.hidden ? null : k.getBoundingClientRect();
      const [pw, ph] = [taxcalcTest.pageSize[0], taxcalcTest.pageSize[1]];
      const W = Math.floor(s.width * dpr), H = Math.floor(s.height * dpr);
      let bw = W, bh = Math.floor(W * 3 / 4);
      if (bh > H) { bh = H; bw = Math.floor(H * 4 / 3); }
      return { dpr, v, canvas: [c.x, c.y, c.right, c.bottom], screen: [s.x, s.y, s.right, s.bottom],
               view: [innerWidth, innerHeight], keys: keys && [keys.x, keys.y, keys.right, keys.bottom],
               box: [bw, bh], page: [pw, ph], px: [c.width * dpr, c.height * dpr] };
    })()`;
    const near = (a, b) => Math.abs(a - b) <= 0.51;
    const check = async (where, wanted) => {
      await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
      const r = await page.evaluate(rule);
      const at = `${where}: ${JSON.stringify(r)}`;
      const [x1, y1, x2, y2] = r.canvas;
      expect(`${at}: in the viewport`, x1 >= -0.01 && y1 >= -0.01 && x2 <= r.view[0] + 0.01 &&
        y2 <= r.view[1] + 0.01);
      expect(`${at}: in its box`, x1 >= r.screen[0] - 0.01 && y1 >= r.screen[1] - 0.01 &&
        x2 <= r.screen[2] + 0.01 && y2 <= r.screen[3] + 0.01);
      if (r.keys) {
        const [a1, b1, a2, b2] = r.keys;
        expect(`${at}: the keys cover none of it`, a1 >= x2 - 0.01 || a2 <= x1 + 0.01 ||
          b1 >= y2 - 0.01 || b2 <= y1 + 0.01);
      }
      expect(`${at}: centred`, Math.abs((x1 - r.screen[0]) - (r.screen[2] - x2)) <= 2 &&
        Math.abs((y1 - r.screen[1]) - (r.screen[3] - y2)) <= 2);
      // The largest whole-number picture that fits the box (the Hercules page's rows at 4:3).
      const [pw, ph] = r.page;
      const W = Math.floor((r.screen[2] - r.screen[0]) * r.dpr);
      const H = Math.floor((r.screen[3] - r.screen[1]) * r.dpr);
      const rows = (m) => Math.max(1, Math.round((3 * pw * m) / (4 * ph)));
      let n = 0;
      while (pw * (n + 1) <= W && ph * rows(n + 1) <= H) ++n;
      const fills = n > 0 && (3 * pw * n >= 2 * r.box[0] || 3 * ph * rows(n) >= 2 * r.box[1]);
      if (wanted) {
        expect(`${at}: ${wanted.join(' x ')} device pixels`, near(r.px[0], wanted[0]) &&
          near(r.px[1], wanted[1]) && r.v.smoothed === (wanted[2] === 'smoothed'));
      }
      if (fills) {
        expect(`${at}: ${n} times the page`, !r.v.smoothed && near(r.px[0], pw * n) &&
          near(r.px[1], ph * rows(n)));
      } else {
        expect(`${at}: smoothed to the 4:3 picture`, r.v.smoothed && near(r.px[0], r.box[0]) &&
          near(r.px[1], r.box[1]));
      }
    };
    // Desktop windows (a mouse): viewport and scale factor, address, then what the picture
    // must be in device pixels where it is known by heart.
    const desktops = [
      [[1400, 1100, 1], '', [1280, 960, 'whole']],
      [[1000, 700, 1], '', [640, 480, 'whole']],
      [[800, 560, 2], '', [1280, 960, 'whole']],
      [[1700, 1200, 1], '?display=hercules', [1440, 1044, 'whole']],
      [[3840, 2160, 1], '', [2560, 1920, 'whole']],
      [[1920, 1080, 1.5], '', [1920, 1440, 'whole']],
      [[800, 457, 1], '', null], // an 800 x 600 window
      [[640, 400, 1], '', null],
      [[1200, 1000, 1], '', null],
    ];
    for (const [[w, h, dpr], query, wanted] of desktops) {
      await page.emulate(w, h, dpr, false);
      await switchedOn(page, server.url + query);
      await page.until('taxcalcTest.firstFrameAt !== null');
      expect(`${w}x${h}: no on-screen keys with a mouse`,
        await page.evaluate("document.getElementById('keys').hidden"));
      await check(`${w}x${h}@${dpr}${query}`, wanted);
    }
    // Phones and tablets, both ways up: the on-screen keys show, below or beside.
    const touch = [[320, 480, 2], [360, 640, 3], [390, 844, 3], [412, 915, 2.625], [768, 1024, 2],
      [820, 1180, 2], [1024, 1366, 1]];
    for (const query of ['', '?display=hercules']) {
      for (const [w, h, dpr] of touch) {
        for (const [vw, vh] of [[w, h], [h, w]]) {
          await page.emulate(vw, vh, dpr, true);
          await switchedOn(page, server.url + query);
          await page.until('taxcalcTest.firstFrameAt !== null');
          expect(`${vw}x${vh}: the on-screen keys show`,
            !(await page.evaluate("document.getElementById('keys').hidden")));
          await check(`${vw}x${vh}@${dpr}${query}`, null);
        }
      }
    }
    // The keys as the address asks, whatever the pointer.
    await page.emulate(1000, 700, 1, false);
    await switchedOn(page, server.url + '?keys=on');
    expect('?keys=on shows the keys', !(await page.evaluate("document.getElementById('keys').hidden")));
    await page.emulate(390, 844, 3, true);
    await switchedOn(page, server.url + '?keys=off');
    expect('?keys=off hides them', await page.evaluate("document.getElementById('keys').hidden"));
    await check('390x844@3?keys=off', [1170, 877, 'smoothed']);
  },

  // On a phone: the on-screen keys are buttons named as the key scripts name keys; Alt holds
  // for the next letter, which then types as Alt and that letter does; the typing box stays
  // empty.
  async 'touch-keys'(page, server) {
    await page.emulate(390, 844, 3, true);
    await page.goto(server.url);
    const names = await page.evaluate(
      "[...document.querySelectorAll('#keys button')].map((b) => b.getAttribute('aria-label'))");
    const wanted = ['Esc', 'F1', 'Tab', '`', 'Ctrl+P', 'Keyboard', 'Home', 'Up', 'End', 'Del',
      'Backspace', 'Alt', 'Left', 'Down', 'Right', 'Space', 'Enter'];
    expect(`the keys: ${names}`, JSON.stringify(names) === JSON.stringify(wanted));
    const middle = async (selector) => page.evaluate(`(() => {
      const r = document.querySelector('${selector}').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
    const address = server.url + '?clock=2008-06-11T09:41:27';
    const heading = async () => {
      await page.goto(address);
      await page.until("taxcalcTest.state() === 'off'");
      await page.tap(...(await middle('#overlay')));
      await page.until("taxcalcTest.state() === 'on'");
      for (const [n, key] of [[1, 'Space'], [2, 'Enter']]) {
        await page.tap(...(await middle(`#keys button[aria-label="${key}"]`)));
        await page.until(`taxcalcTest.taken >= ${n}`);
      }
    };
    await heading();
    await page.tap(...(await middle('#alt')));
    expect('Alt holds', (await page.evaluate("document.getElementById('alt').getAttribute('aria-pressed')")) === 'true');
    await page.tap(...(await middle('#call-keyboard')));
    expect('the keyboard key focuses the typing box',
      await page.evaluate("document.activeElement.id === 'typing'"));
    await page.send('Input.insertText', { text: 'xa' });
    await page.until('taxcalcTest.taken >= 4');
    expect('the box stays empty', (await page.evaluate("document.getElementById('typing').value")) === '');
    expect('Alt lets go after a letter',
      (await page.evaluate("document.getElementById('alt').getAttribute('aria-pressed')")) === 'false');
    await page.evaluate('new Promise((r) => setTimeout(r, 200))');
    const tapped = await page.evaluate('taxcalcTest.picturePng()');
    await page.emulate(1000, 800, 1, false);
    await switchedOn(page, address);
    await typed(page, ['Space', 'Enter', 'Alt+X', 'a']);
    await page.evaluate('new Promise((r) => setTimeout(r, 200))');
    expect('as Alt+X and a from the keyboard', tapped === (await page.evaluate('taxcalcTest.picturePng()')));
  },

  // Keyboard only: F10 reaches the bar, Tab moves along it, Enter works its buttons and Esc
  // goes back to the PC; Alt+S and Alt+Enter work the sound and full screen from anywhere.
  // None of these keys reaches the program.
  async controls(page, server) {
    await switchedOn(page, server.url);
    const focused = 'document.activeElement.id';
    const sound = "document.getElementById('sound').textContent";
    const full = "document.fullscreenElement && document.fullscreenElement.id === 'screen'";
    await page.press('F10');
    expect('F10 reaches the settings', (await page.evaluate(focused)) === 'open-settings');
    await page.press('Tab');
    expect('Tab reaches Sound', (await page.evaluate(focused)) === 'sound');
    await page.press('Enter');
    expect(`Enter turns the sound off: ${await page.evaluate(sound)}`,
      (await page.evaluate(sound)) === 'Sound: off');
    await page.press('Tab');
    expect('Tab reaches Full screen', (await page.evaluate(focused)) === 'full');
    await page.press('Space');
    await page.until(full, 5000);
    await page.press('Esc');
    expect('Esc goes back to the PC', (await page.evaluate('document.activeElement === document.body')));
    await page.press('Alt+S');
    expect('Alt+S turns it on again', (await page.evaluate(sound)) === 'Sound: on');
    await page.press('Alt+Enter');
    await page.until('document.fullscreenElement === null', 5000);
    expect('no key reached the program', (await page.evaluate('taxcalcTest.taken')) === 0);
    // The settings from the keyboard: F10, Enter opens them, Esc closes them.
    await page.press('F10');
    await page.press('Enter');
    expect('Enter opens the settings', (await page.evaluate(focused)) === 'set-edition');
    await page.press('Esc');
    expect('Esc closes them', await page.evaluate("document.getElementById('settings').hidden"));
    await page.press('Esc');
    // Back at the PC, its keys reach it again.
    await page.press('Space');
    await page.evaluate('taxcalcTest.whenTaken(1)');
  },

  // The settings chosen in the bar restart the PC with them and hold at the next start; a
  // setting the address names wins there.
  async settings(page, server) {
    await page.emulate(1400, 1100, 1, false);
    await page.goto(server.url + '?edition=a&clock=2008-06-11T09:41:27');
    await page.evaluate('localStorage.clear()');
    await switchedOn(page, server.url + '?edition=a&clock=2008-06-11T09:41:27');
    await page.until('taxcalcTest.firstFrameAt !== null');
    expect('VGA at first', (await page.evaluate('taxcalcTest.pageSize[0]')) === 640);
    await page.evaluate(`(() => {
      document.getElementById('open-settings').click();
      const f = document.getElementById('settings');
      f.elements.edition.value = 'b';
      f.elements.display.value = 'hercules';
      f.elements.sound.value = 'off';
      f.requestSubmit();
    })()`);
    await page.until("taxcalcTest.state() === 'on' && taxcalcTest.pageSize[0] === 720");
    const address = await page.evaluate('location.search');
    expect(`the address keeps only what the control does not set: ${address}`,
      address === '?clock=2008-06-11T09:41:27');
    expect('the sound as chosen', (await page.evaluate("document.getElementById('sound').textContent")) === 'Sound: off');
    // The next start, with no settings in the address.
    await switchedOn(page, server.url);
    await page.until('taxcalcTest.pageSize[0] === 720');
    expect('kept', (await page.evaluate("document.getElementById('sound').textContent")) === 'Sound: off');
    // The address wins.
    await switchedOn(page, server.url + '?display=vga&sound=on');
    await page.until('taxcalcTest.firstFrameAt !== null');
    expect('the address wins', (await page.evaluate('taxcalcTest.pageSize[0]')) === 640 &&
      (await page.evaluate("document.getElementById('sound').textContent")) === 'Sound: on');
  },

  // The browser's question before leaving: while a heading or an entry is typed or a worksheet
  // shows; not on the start screen, the menu, the help, or once the program has ended.
  async leave(page, server) {
    const asks = async () => {
      const dialog = page.browser.event('Page.javascriptDialogOpening', page.sessionId,
        (p) => p.type === 'beforeunload', 3000).then(() => true, () => false);
      const loaded = page.browser.event('Page.loadEventFired', page.sessionId, () => true, 3000)
        .then(() => false, () => null);
      await page.send('Page.reload');
      const asked = await Promise.race([dialog, loaded]);
      if (asked) await page.send('Page.handleJavaScriptDialog', { accept: false });
      return asked;
    };
    await page.send('Page.enable');
    const steps = [
      ['the start screen', [], false],
      ['the menu', ['Space'], false],
      ['the help', ['Space', 'F1'], false],
      ['the exit question', ['Space', 'Esc'], false],
      ['the heading', ['Space', 'Enter', 'E', 'x'], true],
    ];
    for (const [where, keys, armed] of steps) {
      await switchedOn(page, server.url);
      await typed(page, keys);
      expect(`${where}: ${armed ? '' : 'no '}question`, (await asks()) === armed);
    }
    // Still on the heading: the entry and its worksheet ask too.
    await typed(page, ['Enter', 'Enter', '4', '2']);
    expect('the entry: a question', await asks());
    await typed(page, ['0', '0', '0', '0', 'Enter', '2', 'Enter', '1', 'Enter', '3', 'Enter', '1',
      'Enter', '0', 'Enter', '4', '0', '0', '0', '0', 'Enter', '5', '0', '0', '0', '0', 'Enter',
      '0', 'Enter', '2', '0', '0', '0', '0', 'Enter', '0', 'Enter', 'Enter']);
    expect('the worksheet: a question', await asks());
    // Ended: no question.
    await switchedOn(page, server.url);
    await typed(page, ['Space', 'Esc']);
    await page.press('Esc');
    await page.until("taxcalcTest.state() === 'ended'");
    expect('ended: no question', !(await asks()));
  },

  // A paste types its text at the program's pace, none lost to the keyboard buffer; what a US
  // keyboard cannot type is left out, and the bar says how much. Ctrl+V is the browser's.
  async paste(page, server) {
    await page.browser.send('Browser.grantPermissions',
      { permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
    // Ctrl+V as the keyboard sends it, the browser's paste command with it.
    const paste = async (text) => {
      await page.evaluate(`navigator.clipboard.writeText(${JSON.stringify(text)}).then(() => 1)`);
      const key = { code: 'KeyV', key: 'v', windowsVirtualKeyCode: 86 };
      await page.send('Input.dispatchKeyEvent',
        { type: 'rawKeyDown', code: 'ControlLeft', key: 'Control', windowsVirtualKeyCode: 17, modifiers: 2 });
      await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key, modifiers: 2, commands: ['paste'] });
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key, modifiers: 2 });
      await page.send('Input.dispatchKeyEvent',
        { type: 'keyUp', code: 'ControlLeft', key: 'Control', windowsVirtualKeyCode: 17, modifiers: 0 });
    };
    await switchedOn(page, server.url);
    await typed(page, ['Space', 'Enter']); // the heading's field
    await page.evaluate(`window.kept = {};
      window.addEventListener('keydown', (e) => { window.kept[e.code] = e.defaultPrevented; })`);
    const text = 'Tax 2008 \u20ac for \u00e9\u00e9 two';
    await paste(text);
    expect('Ctrl+V is left to the browser', (await page.evaluate('window.kept.KeyV')) === false);
    const typeable = text.replace(/[^ -~]/g, '').length;
    await page.until(`taxcalcTest.taken >= ${2 + typeable}`);
    const status = await page.evaluate("document.getElementById('status').textContent");
    expect(`the bar says 3 were left out: ${status}`, status.startsWith('3 characters left out'));
    // More at once than the buffer holds, on a new PC: every key is read, in order, and the
    // field shows what the same keys typed one by one show.
    const long = '0123456789abcdefghijklmnopqrstuv';
    const address = server.url + '?clock=2008-06-11T09:41:27';
    await switchedOn(page, address);
    await typed(page, ['Space', 'Enter']);
    await paste(long);
    await page.until(`taxcalcTest.taken >= ${2 + long.length}`);
    await page.evaluate('new Promise((r) => setTimeout(r, 200))');
    const pasted = await page.evaluate('taxcalcTest.picturePng()');
    await switchedOn(page, address);
    await typed(page, ['Space', 'Enter', ...long]);
    await page.evaluate('new Promise((r) => setTimeout(r, 200))');
    const typedPng = await page.evaluate('taxcalcTest.picturePng()');
    expect('the pasted text shows as the typed one', pasted === typedPng);
  },

  // ./dev web serve PORT serves there and says so; a port in use is one line and exit code 1.
  async serve(page) {
    const dev = path.join(__dirname, '..', '..', 'dev');
    const freePort = () => new Promise((resolve) => {
      const s = net.createServer().listen(0, '127.0.0.1', () => {
        const { port } = s.address();
        s.close(() => resolve(port));
      });
    });
    const run = (port) => {
      const child = spawn(dev, ['web', 'serve', String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
      const out = { stdout: '', stderr: '' };
      child.stdout.on('data', (d) => { out.stdout += d; });
      child.stderr.on('data', (d) => { out.stderr += d; });
      return { child, out, done: new Promise((r) => child.on('exit', (code) => r(code))) };
    };
    const port = await freePort();
    const s = run(port);
    const url = `http://127.0.0.1:${port}/`;
    try {
      for (const end = Date.now() + 60000; !s.out.stdout.includes(url);) {
        if (Date.now() > end || s.child.exitCode !== null) throw new CheckFailed(`not served: ${JSON.stringify(s.out)}`);
        await new Promise((r) => s.child.stdout.once('data', r));
      }
      const status = await new Promise((resolve, reject) => {
        http.get(url + 'index.html', (res) => { res.resume(); resolve(res.statusCode); }).on('error', reject);
      });
      expect(`the page is served on ${port}`, status === 200);
      await page.goto(url);
      await page.until("taxcalcTest.state() === 'off'");
      // The same port again: taken.
      const busy = run(port);
      const code = await busy.done;
      const lines = busy.out.stderr.trim().split('\n');
      expect(`a busy port: exit code 1, got ${code}`, code === 1);
      expect(`one line naming it and how to choose another: ${busy.out.stderr}`, lines.length === 1 &&
        lines[0].includes(String(port)) && lines[0].includes('./dev web serve PORT') &&
        !busy.out.stderr.includes('Traceback'));
    } finally {
      s.child.kill('SIGINT');
      await s.done;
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
