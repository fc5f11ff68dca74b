// The screenshots of the README's web section, taken as a new user goes:
// the site, the maker with an English greeting, its link opened in a
// fresh profile, the downloaded file opened from the disk (each at
// desktop and phone size).
//
//   node screenshots.mjs BASE_URL OUT_DIR
//
// BASE_URL serves the built site (tests/web/run.sh and scripts/web.sh do).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [base, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
const sizes = { desktop: { width: 1280, height: 800 }, phone: { width: 390, height: 844, isMobile: true, hasTouch: true } };
const args = ['--headless', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: false, args });
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function shoot(context, url, name, before) {
  for (const [size, viewport] of Object.entries(sizes)) {
    const page = await context.newPage();
    await page.setViewport(viewport);
    await page.goto(url, { waitUntil: 'load' });
    await pause(800);
    if (before) await before(page);
    await page.screenshot({ path: path.join(out, `${name}-${size}.png`) });
    await page.close();
  }
}

try {
  const context = browser.defaultBrowserContext();
  await shoot(context, `${base}/index.html`, 'site');
  await shoot(context, `${base}/maker.html`, 'maker', async (page) => {
    await page.waitForFunction(() => window.zedMaker && window.zedMaker.checked);
    await page.focus('#f-name');
    await page.keyboard.press('End');
    await pause(200);
  });
  // The link and the file, as the maker makes them.
  const page = await context.newPage();
  await page.goto(`${base}/maker.html`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zedMaker && window.zedMaker.checked && document.getElementById('link').value);
  const link = await page.$eval('#link', (e) => e.value);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zedoriay-download-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await page.click('#download');
  const file = path.join(dir, 'greeting-for-alexandra.html');
  for (let i = 0; i < 200 && !fs.existsSync(file); i++) await pause(100);
  await page.close();

  const fresh = await browser.createBrowserContext();
  await shoot(fresh, link, 'link');
  await fresh.close();
  // The file, opened from the disk and played for a few seconds.
  await shoot(context, `file://${file}`, 'download', async (p) => {
    await p.click('#prompt');
    await pause(4500);
  });
  fs.rmSync(dir, { recursive: true, force: true });
} finally {
  await browser.close();
}
console.log(fs.readdirSync(out).filter((f) => f.endsWith('.png')).join('\n'));
