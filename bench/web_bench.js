// The web edition's figures in a headless browser: the size of its files, the time from
// opening the page to the program's first frame, from a key to the canvas, and the CPU a tab
// costs while the menu waits; on a phone's profile (the CPU slowed 4 times, 390 x 844 at a
// devicePixelRatio of 3, touch), the first frame and a tap on an on-screen key to the canvas.
// Run by hand (see docs/benchmarks.md):
//
//   node bench/web_bench.js build-web/site [LOADS [KEYS [CPU_SECONDS [TAPS]]]]
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { serve, Browser } = require('../tests/web/browser.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function percentile(values, p) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.ceil((p / 100) * v.length) - 1)];
}
const ms = (x) => `${x.toFixed(1)} ms`;
function spread(values) {
  return `median ${ms(percentile(values, 50))}, ${ms(Math.min(...values))} to ` +
    `${ms(Math.max(...values))}`;
}

function sizes(site) {
  const files = [];
  (function walk(dir) {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else files.push(p);
    }
  })(site);
  let raw = 0, gz = 0;
  console.log('files (bytes, gzip -9 bytes):');
  for (const f of files.sort()) {
    const data = fs.readFileSync(f);
    const z = zlib.gzipSync(data, { level: 9 }).length;
    raw += data.length;
    gz += z;
    console.log(`  ${path.relative(site, f).padEnd(24)} ${String(data.length).padStart(8)} ${String(z).padStart(8)}`);
  }
  console.log(`  all ${files.length} files: ${(raw / 1024).toFixed(1)} KB, gzip ${(gz / 1024).toFixed(1)} KB (goal: at most 600 KB)`);
}

// From opening the page (its navigation start) to the program's first frame on the canvas,
// with the switch-on click given as soon as the page has its overlay. Each load in a new tab
// with the browser's cache off, as a first visit.
async function firstFrames(browser, url, loads, phone = false) {
  const ready = [], frames = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage();
    if (phone) await asPhone(page);
    await page.send('Network.enable');
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    const dom = browser.event('Page.domContentEventFired', page.sessionId);
    await page.send('Page.navigate', { url });
    await dom;
    if (phone) await page.tap(20, 20);
    else await page.click(20, 20);
    await page.until('taxcalcTest.firstFrameAt !== null');
    ready.push(await page.evaluate('taxcalcTest.readyAt'));
    frames.push(await page.evaluate('taxcalcTest.firstFrameAt'));
    await browser.send('Target.closeTarget', { targetId: page.targetId });
  }
  const what = phone ? 'on the phone profile, ' : '';
  console.log(`${what}page opened to the program loaded: ${spread(ready)} (${loads} loads)`);
  console.log(`${what}page opened to the first frame:    ${spread(frames)}; ` +
    `goal: at most ${phone ? '1000' : '300'} ms`);
}

// A phone: the CPU 4 times slower, 390 x 844 CSS pixels at a devicePixelRatio of 3, touch.
async function asPhone(page) {
  await page.emulate(390, 844, 3, true);
  await page.send('Emulation.setCPUThrottlingRate', { rate: 4 });
}

// On the phone profile, in the menu: taps on the on-screen Right and Left keys in turn, one
// every 80 to 160 ms, from the tap's end (its touchend event) to the canvas's change.
async function tapToCanvas(browser, url, taps) {
  const page = await browser.newPage();
  await asPhone(page);
  await page.goto(url);
  await page.until("taxcalcTest.state() === 'off'");
  await page.tap(20, 20);
  await page.until("taxcalcTest.state() === 'on'");
  const middle = async (name) => page.evaluate(`(() => {
    const r = document.querySelector('#keys button[aria-label="${name}"]').getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
  const [space, right, left] = [await middle('Space'), await middle('Right'), await middle('Left')];
  await page.tap(...space);
  await page.evaluate('taxcalcTest.whenTaken(1)');
  await sleep(3000); // the tune's last note and the menu
  await page.evaluate(`window.latency = [];
    document.addEventListener('touchend', (e) => {
      const at = e.timeStamp, before = taxcalcTest.presentedAt;
      const frame = () => {
        if (taxcalcTest.presentedAt === before) { requestAnimationFrame(frame); return; }
        window.latency.push(taxcalcTest.presentedAt - at);
      };
      requestAnimationFrame(frame);
    }, true)`);
  for (let i = 0; i < taps; ++i) {
    await page.tap(...(i % 2 ? left : right));
    await sleep(80 + Math.random() * 80);
  }
  await sleep(500);
  const l = await page.evaluate('window.latency');
  console.log(`on the phone profile, a tap on an on-screen key to the canvas (${l.length} of ` +
    `${taps} taps): ${spread(l)}, 99th percentile ${ms(percentile(l, 99))}; goal: at most 50 ms`);
  await browser.send('Target.closeTarget', { targetId: page.targetId });
}

// A key in the menu (Right and Left in turn, one every 40 to 80 ms) to the canvas: the time
// from the key event to the canvas's change, and to the first animation frame after it (the
// frame that shows it), as the page's clock reads both.
async function keyToCanvas(page, url, keys) {
  await page.goto(url);
  await page.until("taxcalcTest.state() === 'off'");
  await page.click(20, 20);
  await page.until("taxcalcTest.state() === 'on'");
  await page.press('Space');
  await page.evaluate('taxcalcTest.whenTaken(1)');
  await sleep(3000); // the tune's last note and the menu
  await page.evaluate(`window.latency = [];
    window.addEventListener('keydown', (e) => {
      const at = e.timeStamp, before = taxcalcTest.presentedAt;
      const frame = () => {
        if (taxcalcTest.presentedAt === before) { requestAnimationFrame(frame); return; }
        window.latency.push([taxcalcTest.presentedAt - at, performance.now() - at]);
      };
      requestAnimationFrame(frame);
    }, true)`);
  for (let i = 0; i < keys; ++i) {
    await page.press(i % 2 ? 'Left' : 'Right');
    await sleep(40 + Math.random() * 40);
  }
  await sleep(200);
  const l = await page.evaluate('window.latency');
  const canvas = l.map((x) => x[0]), frame = l.map((x) => x[1]);
  console.log(`key to canvas (${l.length} of ${keys} keys): ${spread(canvas)}, ` +
    `99th percentile ${ms(percentile(canvas, 99))}`);
  console.log(`key to the frame that shows it: ${spread(frame)}, 99th percentile ` +
    `${ms(percentile(frame, 99))}; goal: at most 16.7 ms`);
}

// The CPU time of each of the browser's processes, in s, by process id.
async function cpuTimes(browser) {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.map((p) => [p.id, { type: p.type, s: p.cpuTime }]));
}

// The renderer process of a page: the one whose CPU time grows by a burst of work in it.
async function rendererOf(browser, page) {
  const before = await cpuTimes(browser);
  await page.evaluate('(() => { const end = performance.now() + 400; while (performance.now() < end); return 1; })()');
  const after = await cpuTimes(browser);
  let best = null, most = 0;
  for (const [id, p] of after) {
    const grew = p.s - (before.has(id) ? before.get(id).s : 0);
    if (p.type === 'renderer' && grew > most) [best, most] = [id, grew];
  }
  return best;
}

// A tab of its own window (so that the program's tab stays the one its window shows) with a
// page given as HTML, for comparison.
async function referenceTab(browser, html) {
  const { targetId } = await browser.send('Target.createTarget', {
    url: `data:text/html,${encodeURIComponent(html)}`, newWindow: true });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  return { evaluate: (e) => browser.send('Runtime.evaluate', { expression: e }, sessionId) };
}

// A page that changes 64 x 16 pixels of a canvas as large as the program's once a second, as
// the menu's clock does, and nothing else.
const TICKING_CANVAS = `<!doctype html><canvas width=640 height=480></canvas><script>
  const c = document.querySelector('canvas').getContext('2d', { alpha: false, desynchronized: true });
  const pixels = new ImageData(640, 480);
  let k = 0;
  setInterval(() => { pixels.data.fill(++k % 2 ? 255 : 0); c.putImageData(pixels, 0, 0, 0, 0, 64, 16); }, 1000);
</script>`;

// Over some seconds while the menu shows its clock: the CPU of the tab's renderer; for
// comparison, of tabs showing an empty page and a page that only changes a canvas once a
// second, in the same browser; and of the browser's other processes.
async function menuCpu(browser, page, seconds) {
  const empty = await referenceTab(browser, '<!doctype html><title>empty</title>');
  const ticking = await referenceTab(browser, TICKING_CANVAS);
  await sleep(500);
  const tabs = [['the tab\'s renderer', await rendererOf(browser, page)],
                ['an empty tab\'s', await rendererOf(browser, empty)],
                ['a tab that changes a canvas once a second', await rendererOf(browser, ticking)]];
  if (new Set(tabs.map((t) => t[1])).size !== tabs.length) throw new Error('tabs share a renderer');
  const ticks = async () => page.evaluate(
    "document.getElementById('page').getContext('2d').getImageData(0, 0, 640, 40).data.join()");
  await sleep(2000);
  const before = await cpuTimes(browser), shown = await ticks();
  await sleep(seconds * 1000);
  const after = await cpuTimes(browser);
  if ((await ticks()) === shown) throw new Error('the clock did not tick');
  const share = (id) => (after.get(id).s - (before.has(id) ? before.get(id).s : 0)) / seconds * 100;
  console.log(`CPU in the menu over ${seconds} s, % of a core:`);
  for (const [what, id] of tabs) {
    console.log(`  ${what}: ${share(id).toFixed(3)} %` + (id === tabs[0][1] ? ' (goal: at most 0.1 %)' : ''));
  }
  const others = {};
  for (const [id, p] of after) {
    if (tabs.some((t) => t[1] === id)) continue;
    others[p.type] = (others[p.type] || 0) + share(id);
  }
  for (const [type, used] of Object.entries(others)) {
    console.log(`  the browser's other ${type} processes: ${used.toFixed(3)} %`);
  }
}

async function main() {
  const [site, loads = '10', keys = '200', cpuSeconds = '30', taps = '200'] = process.argv.slice(2);
  sizes(site);
  const server = await serve(site);
  const browser = await Browser.launch();
  try {
    await firstFrames(browser, server.url, Number(loads));
    await firstFrames(browser, server.url, Number(loads), true);
    await tapToCanvas(browser, server.url, Number(taps));
    const page = await browser.newPage();
    await keyToCanvas(page, server.url, Number(keys));
    await menuCpu(browser, page, Number(cpuSeconds));
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`web_bench: ${e.message}`);
  process.exit(1);
});
