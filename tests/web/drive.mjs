// Opens the web build in Debian's Chromium (puppeteer-core) and writes what
// the tests compare: the traces of headless runs, a screenshot of a
// real-time run, what the receiving pages and the maker showed
// (receiving.mjs, maker.mjs), and the figures of all (figures.json, which
// check_figures.py reads).
//
//   ZED_WEB_SITE=DIR ZED_WEB_MODULE=FILE \
//     node drive.mjs BASE_URL OUT_DIR REALTIME_SECONDS [NAME=QUERY ...]
//
// The real-time run plays with sound and frame trace past the date
// picture and REALTIME_SECONDS (its trace goes to OUT_DIR/realtime.jsonl);
// the CPU figure covers the first REALTIME_SECONDS after the click, then
// the screenshot is taken, the show is paused and resumed, and the output
// measured, muted and not.
// Each NAME=QUERY is a headless run whose trace goes to OUT_DIR/web-NAME.jsonl
// and whose time is in figures.json; a QUERY with "://" is an address of
// its own (file://...). The maker's link and its downloads (from the site
// folder DIR, with FILE as a module of one's own) are run the same way.
//
// Any error on a page (an uncaught exception, a console error, a failed
// request, a dialog) is written to OUT_DIR/page-errors.txt and fails the run.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { makerChecks } from './maker.mjs';
import { processTree } from './process_tree.mjs';
import { receivingChecks } from './receiving.mjs';

const [base, out, realtimeArg, ...headlessRuns] = process.argv.slice(2);
// The built site's folder, for the pages opened from the disk, and a
// module to give the maker as one's own.
const siteDir = process.env.ZED_WEB_SITE;
const ownModule = process.env.ZED_WEB_MODULE;
const realtimeSeconds = Number(realtimeArg || 6);
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
fs.mkdirSync(out, { recursive: true });
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zedoriay-chromium-'));

const flags = [
  '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  '--autoplay-policy=no-user-gesture-required', '--window-size=1280,720',
];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');

const errors = [];
const figures = {};

// CPU seconds (user + system) used so far by a process and its descendants.
function cpuSeconds(rootPid) {
  const tick = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  let total = 0;
  for (const { ticks } of processTree(rootPid).values()) total += ticks;
  return total / tick;
}

async function openPage(browser, query, viewport = { width: 1280, height: 720 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('pageerror', (e) => errors.push(`${query}: page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`${query}: console error: ${m.text()}`); });
  page.on('requestfailed', (r) => errors.push(`${query}: request failed: ${r.url()}`));
  page.on('dialog', (d) => { errors.push(`${query}: a dialog opened: ${d.message()}`); d.dismiss(); });
  // A query of its own address (file://...) opens that; else the site's.
  await page.goto(query.includes('://') ? query : `${base}/${query}`, { waitUntil: 'load' });
  return page;
}

async function headlessRun(browser, query, file) {
  const page = await openPage(browser, query);
  await page.waitForFunction(() => ['zedoriay: done', 'zedoriay: cannot play'].includes(document.title),
    { timeout: 300000, polling: 200 });
  const trace = await page.$eval('#trace', (e) => e.textContent);
  fs.writeFileSync(path.join(out, file), trace);
  const stats = await page.evaluate(() => window.zedoriay);
  await page.close();
  return stats;
}

// The RMS level of the last 8192 samples at the meter.
function outputRms(page) {
  return page.evaluate(() => {
    const samples = new Float32Array(window.zedMeter.fftSize);
    window.zedMeter.getFloatTimeDomainData(samples);
    let sum = 0;
    for (const v of samples) sum += v * v;
    return Math.round(Math.sqrt(sum / samples.length) * 10000) / 10000;
  });
}

// Space, 1.5 s, Space: while paused the audio context is suspended, the
// retrace clock stands and the picture does not change.
async function pauseAndResume(page) {
  const look = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0;
    for (let i = 0; i < px.length; i += 4) h = (h * 31 + px[i] + px[i + 1] * 7 + px[i + 2] * 13) >>> 0;
    // The canvas, built up from the bands of rows that changed, against
    // the program's whole picture of the newest frame.
    const p = window.Module._zed_screen_rgba();
    const whole = HEAPU8.subarray(p, p + px.length);
    let same = true;
    for (let i = 0; i < px.length && same; i++) same = px[i] === whole[i];
    return { clock: window.Module.zedNowMs(), audio: window.Module.zedAudio.ctx.state, picture: h,
      note: !document.getElementById('paused').hidden, canvas_is_frame: same };
  });
  await page.keyboard.press('Space');
  await new Promise((r) => setTimeout(r, 300));
  const a = await look();
  await new Promise((r) => setTimeout(r, 1500));
  const b = await look();
  await page.keyboard.press('Space');
  await new Promise((r) => setTimeout(r, 300));
  const c = await look();
  return { paused_audio: b.audio, paused_note: b.note, clock_moved_while_paused_ms: b.clock - a.clock,
    picture_changed_while_paused: a.picture !== b.picture, canvas_is_the_frame_while_paused: b.canvas_is_frame, resumed_audio: c.audio, resumed_note: c.note,
    clock_moved_after_resume_ms: Math.round(c.clock - b.clock) };
}

const browser = await puppeteer.launch({ executablePath: browserPath, headless: false, args: flags });
try {
  const open = (query, viewport) => openPage(browser, query, viewport);
  // A check that stops half way is a page error; the runs go on.
  const attempt = async (what, f) => {
    try { return await f(); } catch (e) { errors.push(`${what}: ${e.stack || e}`); return {}; }
  };
  figures.receiving = await attempt('receiving', () => receivingChecks(open, siteDir));
  figures.maker = await attempt('maker', () => makerChecks(open, browser, out, ownModule));
  // The maker's downloads, opened from the disk, join the headless runs.
  headlessRuns.push(`download=file://${path.resolve(out, 'downloaded.html')}?headless&trace-frames`);
  headlessRuns.push(`download-own-music=file://${path.resolve(out, 'downloaded-own-music.html')}?headless&trace-frames`);
  if (figures.maker.link) headlessRuns.push(`link=${figures.maker.link.value.replace('#', '?headless&trace-frames#')}`);
  figures.headless = {};
  for (const run of headlessRuns) {
    const [name, query] = [run.slice(0, run.indexOf('=')), run.slice(run.indexOf('=') + 1)];
    const stats = await headlessRun(browser, query, `web-${name}.jsonl`);
    figures.headless[name] = { show_ms: Math.round(stats.showMs), first_frame_ms: Math.round(stats.firstFrameMs) };
  }

  // Real time: the prompt is clicked as a person would, the show plays with
  // sound for a while, then the picture is taken.
  // It ends after the date picture (retrace 1011 on the virtual card) and
  // after the measured seconds.
  const quitAt = Math.max(1100, Math.ceil((realtimeSeconds + 4) * 70.0863));
  const page = await openPage(browser, `?trace-frames&quit-at=${quitAt}`);
  const pid = browser.process().pid;
  await page.waitForSelector('#prompt', { visible: true });
  await page.click('#prompt');
  const cpu0 = cpuSeconds(pid);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, realtimeSeconds * 1000));
  const cpu1 = cpuSeconds(pid);
  const wall = (Date.now() - t0) / 1000;
  figures.realtime_seconds = Math.round(wall * 10) / 10;
  figures.realtime_cpu_percent_of_one_core = Math.round(((cpu1 - cpu0) / wall) * 1000) / 10;
  const view = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    const g = c.getContext('2d');
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] + px[i + 1] + px[i + 2] > 0) lit++;
    return {
      width: c.width, height: c.height, shown_width: r.width, shown_height: r.height,
      rendering: getComputedStyle(c).imageRendering, lit_pixels: lit,
      sound: window.Module.zedAudio.ready(), gesture_to_first_frame_ms: Math.round(window.zedoriay.firstFrameMs - window.zedoriay.startMs),
    };
  });
  figures.realtime = view;
  await page.screenshot({ path: path.join(out, 'realtime.png') });
  figures.pause = await pauseAndResume(page);
  // What leaves the output once the song plays (its first order is heard
  // from about 6.7 s on): tapped after the mute's gain, beside the speakers.
  await page.evaluate(() => {
    const a = window.Module.zedAudio;
    window.zedMeter = a.ctx.createAnalyser();
    window.zedMeter.fftSize = 8192;
    a.gain.connect(window.zedMeter);
  });
  await new Promise((r) => setTimeout(r, Math.max(1000, t0 + 13500 - Date.now())));
  figures.realtime.output_rms = await outputRms(page);
  await page.keyboard.press('KeyM');
  await new Promise((r) => setTimeout(r, 400));
  figures.realtime.muted_rms = await outputRms(page);
  await page.keyboard.press('KeyM');
  await page.waitForFunction(() => document.title === 'zedoriay: done', { timeout: 180000, polling: 200 });
  fs.writeFileSync(path.join(out, 'realtime.jsonl'), await page.$eval('#trace', (e) => e.textContent));
  await page.close();
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

fs.writeFileSync(path.join(out, 'figures.json'), `${JSON.stringify(figures, null, 2)}\n`);
fs.writeFileSync(path.join(out, 'page-errors.txt'), errors.map((e) => `${e}\n`).join(''));
console.log(JSON.stringify(figures));
if (errors.length) {
  console.error(errors.join('\n'));
  process.exit(1);
}
