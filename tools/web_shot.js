// A picture of the web edition's tab in a headless browser, for the README: the menu in a
// desktop's window, or with --phone the entry form on a phone's screen with its on-screen keys:
//   node tools/web_shot.js build-web/site docs/web.png
//   node tools/web_shot.js build-web/site docs/web-phone.png --phone
'use strict';

const fs = require('fs');
const { serve, Browser } = require('../tests/web/browser.js');

async function main() {
  const [site, out, how] = process.argv.slice(2);
  const phone = how === '--phone';
  const server = await serve(site);
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    // Room for the page at twice its size and the bar below it; or a phone, upright.
    if (phone) await page.emulate(390, 844, 2, true);
    else await page.emulate(1320, 1010, 1, false);
    await page.goto(`${server.url}?clock=2008-06-11T09:41:27`);
    await page.until("taxcalcTest.state() === 'off'");
    await page.click(20, 20);
    await page.until("taxcalcTest.state() === 'on'");
    await page.press('Space');
    await page.evaluate('taxcalcTest.whenTaken(1)');
    await new Promise((r) => setTimeout(r, 2500)); // the tune's last notes, then the menu
    if (phone) {
      // A new entry, its heading and the first amount typed.
      const keys = ['Enter', ...'Example', 'Enter', 'Enter', ...'420000'];
      for (let i = 0; i < keys.length; ++i) {
        await page.press(keys[i]);
        await page.evaluate(`taxcalcTest.whenTaken(${i + 2})`);
      }
      await new Promise((r) => setTimeout(r, 500));
    }
    const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(out, Buffer.from(data, 'base64'));
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`web_shot: ${e.message}`);
  process.exit(1);
});
