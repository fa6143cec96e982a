// A picture of the web edition's tab in a headless browser, the menu showing, for the README:
//   node tools/web_shot.js build-web/site docs/web.png
'use strict';

const fs = require('fs');
const { serve, Browser } = require('../tests/web/browser.js');

async function main() {
  const [site, out] = process.argv.slice(2);
  const server = await serve(site);
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    // Room for the page at twice its size and the bar below it.
    await page.send('Emulation.setDeviceMetricsOverride', {
      width: 1320, height: 1010, deviceScaleFactor: 1, mobile: false });
    await page.goto(`${server.url}?clock=2008-06-11T09:41:27`);
    await page.until("taxcalcTest.state() === 'off'");
    await page.click(20, 20);
    await page.until("taxcalcTest.state() === 'on'");
    await page.press('Space');
    await page.evaluate('taxcalcTest.whenTaken(1)');
    await new Promise((r) => setTimeout(r, 2500)); // the tune's last notes, then the menu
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
