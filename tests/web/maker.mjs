// The maker as a person uses it, in Chromium: markup typed into every
// field stays text (no element made, no dialog), every field has a label
// and is reached with the keyboard alone, the phone-sized page needs no
// sideways scrolling, a refused greeting cannot be sent, the link is
// copied and opened in a fresh profile, and the one file is downloaded,
// with and without a module of its own, and opened from the disk.
import fs from 'node:fs';
import path from 'node:path';

export const markup = '<img src=x onerror=alert(1)><b>b</b><script>alert(2)</script>&amp;';

async function fieldsOf(page) {
  return page.$$eval('#form input[type=text], #form textarea', (els) => els.map((e) => e.id));
}

// Tags and how many of each, in the whole document.
const census = (page) => page.evaluate(() => {
  const n = {};
  for (const e of document.querySelectorAll('*')) n[e.tagName] = (n[e.tagName] || 0) + 1;
  return n;
});

async function typeMarkupEverywhere(page) {
  const before = await census(page);
  for (const id of await fieldsOf(page)) {
    await page.click(`#${id}`, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type(`#${id}`, markup, { delay: 0 });
  }
  await new Promise((r) => setTimeout(r, 300));
  const after = await census(page);
  const made = Object.keys(after).filter((t) => (after[t] || 0) > (before[t] || 0));
  return {
    elements_made: made,
    typed_back: await page.$eval('#f-name', (e) => e.value === document.getElementById('f-name').value && e.value),
    send_buttons_disabled: await page.$$eval('#play, #copy, #download', (bs) => bs.every((b) => b.disabled)),
    a_message_shown: await page.$$eval('.message', (ms) => ms.some((m) => m.textContent.length > 0)),
  };
}

// Tab from the top of the page: the ids that take the focus, in order.
async function tabOrder(page) {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const seen = [];
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => document.activeElement.id);
    if (seen.includes(id)) break;
    seen.push(id);
  }
  return seen;
}

async function download(page, dir, expectName) {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const file = path.join(dir, expectName);
  fs.rmSync(file, { force: true });
  await page.click('#download');
  for (let i = 0; i < 200 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 100));
  return fs.existsSync(file) ? file : null;
}

export async function makerChecks(openPage, browser, out, moduleFile) {
  const result = {};
  const page = await openPage('maker.html', { width: 390, height: 844 });
  await page.waitForFunction(() => window.zedMaker && window.zedMaker.checked, { timeout: 20000 });
  result.phone = await page.evaluate(() => ({
    scroll_width: document.documentElement.scrollWidth,
    width: window.innerWidth,
    unlabelled: [...document.querySelectorAll('input, textarea, select')].filter((e) => e.labels.length === 0).map((e) => e.id),
  }));
  result.fields = await fieldsOf(page);
  result.tab_order = await tabOrder(page);
  await page.screenshot({ path: path.join(out, 'maker-phone.png') });
  await page.setViewport({ width: 1280, height: 800 });
  await page.screenshot({ path: path.join(out, 'maker-desktop.png') });

  // A preview per part, timed from the key press to the picture drawn.
  result.preview = {};
  for (const id of ['f-name', 'f-date_line', 'f-announcement', 'f-cake-0-', 'f-opening-0-', 'f-credits-0-', 'f-closing']) {
    await page.focus(id === 'f-closing' ? '#f-closing' : `#${id}`);
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(id === 'f-name' ? 'a' : 'A');
    // From the key's input event to the picture put on the canvas.
    result.preview[id] = await page.evaluate(() => ({
      part: document.getElementById('preview').dataset.part,
      key_to_picture_ms: Math.round(window.zedMaker.updateMs * 10) / 10,
    }));
  }

  // The link, copied, then opened in a fresh profile.
  await page.click('#copy');
  result.link = await page.evaluate(() => ({
    value: document.getElementById('link').value,
    note: document.getElementById('link-note').textContent,
    text: window.zedMaker.checked.dump,
  }));
  fs.writeFileSync(path.join(out, 'maker-greeting.toml'), result.link.text);
  const fresh = await browser.createBrowserContext();
  const received = await fresh.newPage();
  await received.setViewport({ width: 1280, height: 800 });
  await received.goto(result.link.value, { waitUntil: 'load' });
  await received.waitForSelector('#prompt', { visible: true, timeout: 20000 });
  await received.waitForFunction(() => document.getElementById('what').textContent.includes(' for '), { timeout: 5000 })
    .catch(() => {});
  result.received_title = await received.$eval('#what', (e) => e.textContent);
  await received.screenshot({ path: path.join(out, 'link-desktop.png') });
  await received.setViewport({ width: 390, height: 844 });
  await received.screenshot({ path: path.join(out, 'link-phone.png') });
  await fresh.close();

  // The one file: with our tune, then with a module of its own.
  const name = 'greeting-for-alexandra.html';
  const plain = await download(page, out, name);
  if (plain) fs.renameSync(plain, path.join(out, 'downloaded.html'));
  result.downloaded = !!plain;
  // Opened from the disk, the file plays with sound: its worklet comes
  // from inside it.
  if (plain) {
    const fromDisk = await openPage(`file://${path.resolve(out, 'downloaded.html')}`);
    await fromDisk.waitForSelector('#prompt', { visible: true, timeout: 20000 });
    await fromDisk.click('#prompt');
    await fromDisk.waitForFunction(() => window.zedoriay.firstFrameMs !== null, { timeout: 20000 });
    await new Promise((r) => setTimeout(r, 1000));
    result.from_disk_sound = await fromDisk.evaluate(() => ({
      running: window.Module.zedAudio.ready(),
      worklet: window.Module.zedAudio.node instanceof AudioWorkletNode,
    }));
    await fromDisk.close();
  }
  const input = await page.$('#music');
  await input.uploadFile(moduleFile);
  await page.waitForFunction(() => window.zedMaker.music !== null, { timeout: 5000 });
  await new Promise((r) => setTimeout(r, 200));
  result.own_music = await page.evaluate(() => ({
    copy_disabled: document.getElementById('copy').disabled,
    link: document.getElementById('link').value,
    note: document.getElementById('link-note').textContent,
  }));
  const own = await download(page, out, name);
  if (own) fs.renameSync(own, path.join(out, 'downloaded-own-music.html'));
  result.own_music.downloaded = !!own;
  result.file_name_of = await page.evaluate(() => ['Anne Marie', "o'neill", 'zoé'].map((n) => {
    window.zedMaker.greeting.name = n;
    return new ZedSend(window.zedMaker).fileName();
  }));

  // Markup typed into every field: text it stays.
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.zedMaker && window.zedMaker.checked, { timeout: 20000 });
  result.markup = await typeMarkupEverywhere(page);
  await page.close();
  return result;
}
