// What a person who receives a greeting meets, checked in Chromium: a
// broken link or a greeting the program refuses says why and offers the
// maker, and never plays the default greeting instead; index.html opened
// from the disk says what to open; the picture's size for a few windows.
import zlib from 'node:zlib';

const b64url = (buf) => buf.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const link = (text) => b64url(zlib.deflateRawSync(Buffer.from(text, 'utf8')));

// Fragments that hold no greeting the page can play, and what the page
// must say about each.
export const badLinks = [
  { name: 'not base64url', fragment: '#g=%%%', says: 'base64url' },
  { name: 'empty', fragment: '#g=', says: 'no greeting' },
  { name: 'cut short', fragment: `#g=${link('name = "alexandra"\ndate = "MAY 3"\n'.repeat(4)).slice(0, 20)}`, says: 'damaged' },
  { name: 'not DEFLATE', fragment: `#g=${b64url(Buffer.from([0xff, 0xff, 0xff, 0xff]))}`, says: 'does not unpack' },
  { name: 'not UTF-8', fragment: `#g=${b64url(zlib.deflateRawSync(Buffer.from([0x6e, 0x3d, 0xc3, 0x28])))}`, says: 'UTF-8' },
  { name: 'unpacks too far', fragment: `#g=${b64url(zlib.deflateRawSync(Buffer.alloc(200000, 0x20)))}`, says: 'more than' },
  // Read by the core: a name with a digit, which the logo cannot draw.
  { name: 'refused by the core', fragment: `#g=${link('name = "alex4ndra"\n')}`, says: 'name' },
];

async function problemShown(page) {
  // Some faults are found only when the program has loaded and read it.
  await page.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 20000, polling: 100 })
    .catch(() => {});
  // A click anywhere would start a show; nothing must play.
  await page.mouse.click(10, 10);
  await new Promise((r) => setTimeout(r, 700));
  return page.evaluate(() => ({
    title: document.title,
    reason: document.getElementById('problem-reason').textContent,
    offer: document.getElementById('problem-offer').hidden ? '' : document.getElementById('problem-offer').getAttribute('href'),
    frames_drawn: window.zedoriay.firstFrameMs !== null,
    exit_code: window.zedoriay.exitCode,
  }));
}

export async function receivingChecks(openPage, siteDir) {
  const result = { bad_links: {}, scaling: {} };
  for (const bad of badLinks) {
    for (const mode of ['', '?headless&trace-frames']) {
      const page = await openPage(`index.html${mode}${bad.fragment}`);
      const seen = await problemShown(page);
      if (mode) seen.trace = await page.$eval('#trace', (e) => e.textContent.length);
      seen.says_why = seen.reason.includes(bad.says);
      result.bad_links[`${bad.name}${mode ? ' (headless)' : ''}`] = seen;
      await page.close();
    }
  }

  const fromDisk = await openPage(`file://${siteDir}/index.html`);
  result.index_from_disk = await problemShown(fromDisk);
  await fromDisk.close();
  const makerFromDisk = await openPage(`file://${siteDir}/maker.html`);
  result.maker_from_disk = await makerFromDisk.evaluate(() => ({
    verdict: document.getElementById('verdict').textContent,
    sendable: ['play', 'copy', 'download'].some((id) => !document.getElementById(id).disabled),
  }));
  await makerFromDisk.close();

  // Window (CSS pixels, device pixel ratio) -> the picture's size on the page.
  for (const [w, h, dpr] of [[1280, 720, 1], [1920, 1080, 1], [1280, 800, 2], [390, 844, 3]]) {
    const page = await openPage('index.html', { width: w, height: h, deviceScaleFactor: dpr });
    result.scaling[`${w}x${h}@${dpr}`] = await page.$eval('#screen', (c) => ({
      width: parseFloat(c.style.width), height: parseFloat(c.style.height), scaling: c.dataset.scaling,
    }));
    await page.close();
  }
  return result;
}
