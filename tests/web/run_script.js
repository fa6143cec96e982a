// Runs a key script against the web edition in a headless browser, as the headless host runs
// one against the program: a key item is given once the program has read the key before it,
// a wait item moves the next item's start on, and a shot is taken where the headless host
// takes it (at the program's next key read, poll, printer write or wait, or, after a wait
// item, at that moment). The keys go through the browser's own key events; with --touch, on a
// phone's screen, by touch alone: a tap switches the PC on, key items are taps on the page's
// on-screen keys and each type item's text goes into its typing box at once, as the device's
// keyboard would put it there.
//
// Usage: node run_script.js SITE_DIR QUERY SCRIPT OUT_DIR [DOWNLOADS] [--touch]
// Writes each shot as OUT_DIR/NAME and OUT_DIR/result.txt with one line per shot,
// "shot NAME YYYY-MM-DDTHH:MM:SS" (the time the program read last), and per speaker change,
// "tone MS HZ" (ms since the program started, 0 Hz for silence), and per key the program
// read, "key MS". After the script it waits for DOWNLOADS files (default 0) that the browser
// downloads into OUT_DIR, one line each: "download NAME".
'use strict';

const fs = require('fs');
const path = require('path');
const { serve, Browser } = require('./browser.js');

function parseScript(text, touch) {
  const items = [];
  for (const raw of text.split('\n')) {
    const line = raw.replace(/\r$/, '');
    const head = line.trim();
    if (!head || head.startsWith('#')) continue;
    const verb = head.split(/\s+/)[0];
    const rest = head.slice(verb.length).trim().replace(/\s+#.*$/, '');
    if (verb === 'type' && touch) {
      items.push({ kind: 'text', text: line.slice(line.indexOf('type') + 5) });
    } else if (verb === 'type') {
      for (const c of line.slice(line.indexOf('type') + 5)) items.push({ kind: 'key', name: c });
    } else if (verb === 'key' || verb === 'press') {
      items.push({ kind: verb, name: rest });
    } else if (verb === 'wait') {
      items.push({ kind: 'wait', ms: Number(rest) });
    } else if (verb === 'shot') {
      items.push({ kind: 'shot', file: rest });
    } else {
      throw new Error(`the browser runs no ${verb} items`);
    }
  }
  return items;
}

function clockText([y, mo, d, h, mi, s]) {
  if (y === 0) return '-'; // the program has read no time yet
  const two = (v) => String(v).padStart(2, '0');
  return `${String(y).padStart(4, '0')}-${two(mo)}-${two(d)}T${two(h)}:${two(mi)}:${two(s)}`;
}

// A tap at the middle of the element the selector finds.
async function tap(page, selector) {
  const [x, y] = await page.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
  await page.tap(x, y);
}

async function main() {
  const args = process.argv.slice(2);
  const touch = args.includes('--touch');
  const [site, query, scriptFile, out, downloads = '0'] = args.filter((a) => a !== '--touch');
  const items = parseScript(fs.readFileSync(scriptFile, 'utf8'), touch);
  const server = await serve(site);
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    if (touch) await page.emulate(390, 844, 3);
    // Downloads land in OUT_DIR under the names the page gives them.
    const finished = [];
    const names = new Map();
    browser.listeners.push((m) => {
      if (m.method === 'Browser.downloadWillBegin') names.set(m.params.guid, m.params.suggestedFilename);
      if (m.method === 'Browser.downloadProgress' && m.params.state === 'completed') {
        finished.push(names.get(m.params.guid));
      }
    });
    await browser.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: path.resolve(out), eventsEnabled: true });
    await page.goto(server.url + query);
    await page.until("taxcalcTest.state() === 'off'");
    // Once the page has put its files away for offline use, as a person would find it.
    await page.evaluate('navigator.serviceWorker.ready.then(() => true)');
    // A shot before any key: at the program's first key read, poll, printer write or wait.
    if (items.length && items[0].kind === 'shot') await page.evaluate('taxcalcTest.armShot(0)');
    // Switches the PC on; the click or tap reaches no program.
    if (touch) await tap(page, '#overlay');
    else await page.click(20, 20);
    await page.until("taxcalcTest.state() === 'on'");
    let start = await page.evaluate('taxcalcTest.startedAt'); // when the next item is due
    let keys = 0;
    const shots = [];
    for (let i = 0; i < items.length; ++i) {
      const item = items[i];
      if (item.kind === 'wait') {
        start += item.ms;
      } else if (item.kind === 'key' || item.kind === 'press') {
        await page.evaluate(`new Promise((r) => setTimeout(r, ${start} - performance.now()))`);
        ++keys;
        const next = items[i + 1];
        if (next && next.kind === 'shot') await page.evaluate(`taxcalcTest.armShot(${keys})`);
        if (touch) await tap(page, `#keys button[aria-label="${item.name}"]`);
        else await page.press(item.name);
        if (item.kind === 'key') start = await page.evaluate(`taxcalcTest.whenTaken(${keys})`);
      } else if (item.kind === 'text') {
        // The whole text at once: the page gives it to the program key by key.
        await page.evaluate(`new Promise((r) => setTimeout(r, ${start} - performance.now()))`);
        keys += item.text.length;
        const next = items[i + 1];
        if (next && next.kind === 'shot') await page.evaluate(`taxcalcTest.armShot(${keys})`);
        if (!(await page.evaluate("document.activeElement === document.getElementById('typing')"))) {
          await tap(page, '#call-keyboard');
        }
        await page.send('Input.insertText', { text: item.text });
        start = await page.evaluate(`taxcalcTest.whenTaken(${keys})`);
      } else if (item.kind === 'shot') {
        const before = items[i - 1];
        if (before && before.kind === 'wait') await page.evaluate(`taxcalcTest.shotAt(${start})`);
        const n = shots.length + 1;
        await page.until(`taxcalcTest.shots.length >= ${n}`);
        shots.push(item.file);
      }
    }
    await page.evaluate(`new Promise((r) => setTimeout(r, ${start} - performance.now()))`);
    for (const end = Date.now() + 30000; finished.length < Number(downloads);) {
      if (Date.now() > end) throw new Error(`${finished.length} of ${downloads} downloads finished`);
      await new Promise((r) => setTimeout(r, 10));
    }
    const taken = await page.evaluate(
      'taxcalcTest.shots.map((s, k) => ({ png: taxcalcTest.shotPng(k), clock: s.clock }))');
    const started = await page.evaluate('taxcalcTest.startedAt');
    const tones = await page.evaluate('taxcalcTest.tones');
    const reads = await page.evaluate('taxcalcTest.takenAt');
    const lines = [];
    shots.forEach((file, k) => {
      fs.writeFileSync(path.join(out, file), Buffer.from(taken[k].png.split(',')[1], 'base64'));
      lines.push(`shot ${file} ${clockText(taken[k].clock)}`);
    });
    for (const t of tones) lines.push(`tone ${(t.t - started).toFixed(2)} ${t.f}`);
    for (const t of reads.slice(1)) lines.push(`key ${(t - started).toFixed(2)}`);
    for (const name of finished) lines.push(`download ${name}`);
    fs.writeFileSync(path.join(out, 'result.txt'), lines.join('\n') + '\n');
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`run_script: ${e.message}`);
  process.exit(1);
});
