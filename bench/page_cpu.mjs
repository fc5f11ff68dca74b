// The driver of page_cpu.sh: over the Chromium that the script started,
// plays the page and the video in turns and sums the CPU of Chromium's
// process tree over each stretch.
//
//   node page_cpu.mjs WS_ENDPOINT BASE_URL CHROMIUM_PID PULSE_PID SECONDS RUNS
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { processTree } from '../tests/web/process_tree.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(path.join(here, '../tests/web/package.json'))('puppeteer-core');

const [ws, base, chromiumArg, pulseArg, secondsArg, runsArg] = process.argv.slice(2);
const chromium = Number(chromiumArg);
const pulse = Number(pulseArg);
const seconds = Number(secondsArg);
const runs = Number(runsArg);
const tick = Number(execFileSync('getconf', ['CLK_TCK']).toString());
// PAGE_CPU_THREADS=1 prints the busiest threads of each stretch too.
const showThreads = process.env.PAGE_CPU_THREADS === '1';
const viewport = { width: 1280, height: 960 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function kindOf(pid) {
  let cmd = '';
  try { cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' '); } catch (e) { return 'gone'; }
  const type = /--type=(\S+)/.exec(cmd);
  if (!type) return pid === chromium ? 'browser' : 'other';
  if (type[1] === 'gpu-process') return 'gpu';
  if (type[1] === 'utility') {
    const sub = /--utility-sub-type=(\S+)/.exec(cmd);
    if (sub && /audio/i.test(sub[1])) return 'audio';
    return 'utility';
  }
  return type[1];
}

// Samples the tree every 250 ms from start() to stop(), so that a process
// that ends between keeps what it used: the CPU seconds by process kind.
function meter() {
  const first = new Map();
  const last = new Map();
  const kinds = new Map();
  const sample = (isFirst) => {
    for (const [pid, p] of processTree(chromium)) {
      if (!kinds.has(p.key)) kinds.set(p.key, kindOf(pid));
      if (isFirst) first.set(p.key, p.ticks);
      last.set(p.key, p.ticks);
      if (!showThreads) continue;
      let tids = [];
      try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch (e) { continue; }
      for (const tid of tids) {
        let s;
        try { s = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'); } catch (e) { continue; }
        const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
        const key = `${p.key}/${tid}`;
        const t = Number(f[11]) + Number(f[12]);
        if (isFirst) first.set(key, t);
        last.set(key, t);
        kinds.set(key, `${kinds.get(p.key)}: ${s.slice(s.indexOf('(') + 1, s.lastIndexOf(')'))}`);
      }
    }
  };
  let timer = null;
  let pulse0 = 0;
  return {
    start() { sample(true); pulse0 = ticksOf(pulse); timer = setInterval(() => sample(false), 250); },
    stop() {
      clearInterval(timer);
      sample(false);
      const byKind = {};
      let total = 0;
      const byThread = {};
      for (const [key, t] of last) {
        const used = (t - (first.get(key) || 0)) / tick;
        const k = kinds.get(key);
        if (key.includes('/')) {
          byThread[k] = (byThread[k] || 0) + used;
          continue;
        }
        total += used;
        byKind[k] = (byKind[k] || 0) + used;
      }
      return { total, byKind, byThread, pulse: (ticksOf(pulse) - pulse0) / tick };
    },
  };
}

function ticksOf(pid) {
  const s = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
  return Number(f[11]) + Number(f[12]);
}

// The streams playing into the sound server (not corked).
function streamsPlaying() {
  const text = execFileSync('pactl', ['list', 'sink-inputs']).toString();
  return (text.match(/Corked: no/g) || []).length;
}

// PAGE_CPU_PROFILE=1: the page's main thread through V8's sampling
// profiler, its busiest functions by their own time.
const showProfile = process.env.PAGE_CPU_PROFILE === '1';
// PAGE_CPU_CALLS=1: how often the page calls setTimeout, setInterval,
// requestAnimationFrame and postMessage.
const showCalls = process.env.PAGE_CPU_CALLS === '1';
// PAGE_CPU_TRACE=FILE: Chromium's trace of the page's stretch, for
// chrome://tracing or Perfetto.
const traceFile = process.env.PAGE_CPU_TRACE || '';
// PAGE_CPU_SKIP=S: the stretch begins S seconds into the show, to
// measure one scene.
const skip = Number(process.env.PAGE_CPU_SKIP || 0);
// The floor page's frames a second at most (the display's rate bounds it).
const floorFps = Number(process.env.PAGE_CPU_FLOOR_FPS || 1000);
async function startProfile(page) {
  const session = await page.createCDPSession();
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 500 });
  await session.send('Profiler.start');
  return session;
}
async function stopProfile(session) {
  const { profile } = await session.send('Profiler.stop');
  const dt = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    dt.set(profile.samples[i], (dt.get(profile.samples[i]) || 0) + (profile.timeDeltas[i] || 0));
  }
  const self = new Map();
  for (const n of profile.nodes) {
    const f = n.callFrame;
    const name = `${f.functionName || '(anonymous)'} ${f.url ? path.basename(f.url) : ''}`.trim();
    self.set(name, (self.get(name) || 0) + (dt.get(n.id) || 0));
  }
  return [...self].sort((x, y) => y[1] - x[1]).slice(0, 25).map(([k, v]) => `${k} ${(v / 1e6 / seconds * 100).toFixed(2)}`);
}

async function openPage(browser, url, errors, opened = null) {
  const page = opened || await browser.newPage();
  await page.setViewport(viewport);
  page.on('pageerror', (e) => errors.push(`${url}: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`${url}: ${m.text()}`); });
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// The page, started by a click as a person starts it; measured once its
// sound runs and its first frame is drawn.
async function playPage(browser, where = '') {
  const errors = [];
  const page = await browser.newPage();
  if (showCalls) {
    await page.evaluateOnNewDocument(() => {
      window.zedCalls = {};
      for (const [o, name] of [[window, 'setTimeout'], [window, 'requestAnimationFrame'], [window, 'setInterval'],
        [MessagePort.prototype, 'postMessage']]) {
        const f = o[name];
        o[name] = function counted(...a) {
          window.zedCalls[name] = (window.zedCalls[name] || 0) + 1;
          // How long the timers' callbacks take, in ms.
          if (name === 'setTimeout' && typeof a[0] === 'function') {
            const cb = a[0];
            a[0] = (...b) => {
              const t = performance.now();
              try { return cb(...b); } finally { window.zedCalls.setTimeout_ms = (window.zedCalls.setTimeout_ms || 0) + performance.now() - t; }
            };
          }
          return f.apply(this, a);
        };
      }
    });
  }
  await openPage(browser, `${base}/${where}index.html`, errors, page);
  await page.waitForSelector('#prompt', { visible: true });
  await page.click('#prompt');
  await page.waitForFunction(() => window.zedoriay.firstFrameMs !== null && window.Module.zedAudio.ready()
    && window.Module.zedAudio.heard() > 0, { timeout: 30000, polling: 50 });
  const look = () => page.evaluate(() => ({ clock: window.Module.zedNowMs(), source: zedClock.source,
    heard: window.Module.zedAudio.heard(), drawn: window.zedoriay.framesDrawn || 0, rows: window.zedoriay.rowsDrawn || 0,
    calls: { ...(window.zedCalls || {}) },
    scaling: document.getElementById('screen').dataset.scaling,
    shown: document.getElementById('screen').getBoundingClientRect().width }));
  await sleep(skip * 1000);
  const m = meter();
  const a = await look();
  const profiler = showProfile ? await startProfile(page) : null;
  if (traceFile) await page.tracing.start({ path: traceFile, categories: ['toplevel', 'blink', 'v8', 'cc', 'viz', 'gpu', 'audio', 'media', 'devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  m.start();
  await sleep(seconds * 1000);
  if (traceFile) await page.tracing.stop();
  const streams = streamsPlaying();
  const cpu = m.stop();
  const b = await look();
  if (profiler) cpu.profile = await stopProfile(profiler);
  await page.close();
  const ok = errors.length === 0 && b.source === 'audio' && streams >= 1
    && Math.abs((b.heard - a.heard) / 48000 - seconds) < 0.1 * seconds
    && Math.abs((b.clock - a.clock) / 1000 - seconds) < 0.1 * seconds;
  const calls = Object.entries(b.calls).map(([k, v]) => `${k} ${((v - (a.calls[k] || 0)) / seconds).toFixed(1)}/s`);
  return { cpu, ok, errors, streams, calls, played_s: (b.clock - a.clock) / 1000, heard_s: (b.heard - a.heard) / 48000,
    frames_per_s: (b.drawn - a.drawn) / seconds, rows_per_frame: (b.rows - a.rows) / Math.max(1, b.drawn - a.drawn), scaling: b.scaling, shown_width: b.shown };
}

async function playVideo(browser) {
  const errors = [];
  const page = await openPage(browser, `${base}/video.html`, errors);
  await page.waitForFunction(() => { const v = document.getElementById('v'); return v.currentTime > 0.2 && !v.paused; },
    { timeout: 30000, polling: 50 });
  // The loopback server takes no range requests, so the video cannot
  // seek: it plays up to the stretch.
  await sleep(skip * 1000);
  const look = () => page.evaluate(() => {
    const v = document.getElementById('v');
    const q = v.getVideoPlaybackQuality();
    return { t: v.currentTime, paused: v.paused, muted: v.muted, audio: v.webkitAudioDecodedByteCount,
      frames: q.totalVideoFrames, dropped: q.droppedVideoFrames };
  });
  const m = meter();
  const a = await look();
  m.start();
  await sleep(seconds * 1000);
  const streams = streamsPlaying();
  const cpu = m.stop();
  const b = await look();
  await page.close();
  const ok = errors.length === 0 && !b.paused && !b.muted && b.audio > a.audio && streams >= 1
    && Math.abs(b.t - a.t - seconds) < 0.1 * seconds;
  return { cpu, ok, errors, streams, played_s: b.t - a.t, frames_per_s: (b.frames - a.frames) / seconds,
    dropped: b.dropped - a.dropped };
}

// The floor page: measured once it draws, as long as the others.
async function playFloor(browser) {
  const errors = [];
  const page = await openPage(browser, `${base}/floor.html?fps=${floorFps}`, errors);
  await page.waitForFunction(() => window.framesDrawn > 10, { timeout: 30000, polling: 50 });
  await sleep(skip * 1000);
  const m = meter();
  const a = await page.evaluate(() => window.framesDrawn);
  m.start();
  await sleep(seconds * 1000);
  const cpu = m.stop();
  const b = await page.evaluate(() => window.framesDrawn);
  await page.close();
  const frames_per_s = (b - a) / seconds;
  // It must draw about as often as it may: the display's rate or its cap.
  const ok = errors.length === 0 && frames_per_s > 0.8 * Math.min(floorFps, 60);
  return { cpu, ok, errors, streams: 0, frames_per_s };
}

const median = (xs) => { const s = [...xs].sort((x, y) => x - y); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };
const pct = (cpu) => (100 * cpu) / seconds;
const kinds = (c) => Object.entries(c.byKind).filter(([, v]) => v >= 0.005).sort((x, y) => y[1] - x[1])
  .map(([k, v]) => `${k} ${pct(v).toFixed(1)}`).join(', ');

// What is played, in turns: the page, the video, and the page of another
// build (the script's PAGE_CPU_BEFORE) where it is served under before/.
const plays = (process.env.PAGE_CPU_PLAYS || 'page,video,floor').split(',');
const browser = await puppeteer.connect({ browserWSEndpoint: ws, defaultViewport: viewport });
const results = [];
let failed = false;
try {
  console.log(`${runs} runs of ${seconds} s each, ${plays.join(', ')} in turns (each run begins one further on); `
    + 'CPU as % of one core over the stretch, Chromium\'s whole process tree');
  for (let i = 0; i < runs; i++) {
    const r = {};
    // Each run starts one further along the list.
    const order = plays.map((_, j) => plays[(i + j) % plays.length]);
    for (const what of order) {
      r[what] = what === 'video' ? await playVideo(browser)
        : what === 'floor' ? await playFloor(browser) : await playPage(browser, what === 'before' ? 'before/' : '');
      await sleep(1000);
    }
    r.ratio = r.page && r.video ? r.page.cpu.total / r.video.cpu.total : NaN;
    if (r.before && r.video) r.before_ratio = r.before.cpu.total / r.video.cpu.total;
    results.push(r);
    for (const what of plays) {
      const x = r[what];
      const extra = what === 'floor' ? `${x.frames_per_s.toFixed(1)} whole pictures drawn/s`
        : what !== 'video'
        ? `${x.frames_per_s.toFixed(1)} frames drawn/s of ${x.rows_per_frame.toFixed(0)} rows on average, ${x.played_s.toFixed(1)} s played, ${x.heard_s.toFixed(1)} s heard, ${x.scaling} ${x.shown_width} px wide`
        : `${x.frames_per_s.toFixed(1)} frames/s (${x.dropped} dropped), ${x.played_s.toFixed(1)} s played`;
      console.log(`run ${i + 1} ${what.padEnd(5)} ${pct(x.cpu.total).toFixed(1).padStart(5)}%  [${kinds(x.cpu)}]  `
        + `sound server ${pct(x.cpu.pulse).toFixed(1)}%, ${x.streams} stream(s) playing; ${extra}${x.ok ? '' : '  NOT PLAYING AS IT SHOULD'}`);
      if (showThreads) {
        const top = Object.entries(x.cpu.byThread).filter(([, v]) => v >= 0.01 * seconds).sort((p, q) => q[1] - p[1]);
        console.log(`  threads: ${top.map(([k, v]) => `${k} ${pct(v).toFixed(1)}`).join('; ')}`);
      }
      if (x.calls && x.calls.length) console.log(`  calls: ${x.calls.join(', ')}`);
      if (x.cpu.profile) console.log(`  main thread, own time (% of one core): ${x.cpu.profile.join('; ')}`);
      if (!x.ok) failed = true;
      for (const e of x.errors) console.log(`  error: ${e}`);
    }
    if (r.video && r.page) console.log(`run ${i + 1} page / video ${r.ratio.toFixed(2)}${r.before ? `, before / video ${r.before_ratio.toFixed(2)}` : ''}`);
    if (r.video && r.floor) console.log(`run ${i + 1} floor / video ${(r.floor.cpu.total / r.video.cpu.total).toFixed(2)}`);
  }
} finally {
  await browser.disconnect();
}
const fig = (f) => { const xs = results.map(f); return `${median(xs).toFixed(1)}% (${Math.min(...xs).toFixed(1)}..${Math.max(...xs).toFixed(1)})`; };
const ratio = (f) => { const xs = results.map(f); return `median ${median(xs).toFixed(2)}, range ${Math.min(...xs).toFixed(2)}..${Math.max(...xs).toFixed(2)} over ${runs} runs`; };
for (const what of plays) console.log(`${`${what}:`.padEnd(7)} ${fig((r) => pct(r[what].cpu.total))} of one core, median (range)`);
if (plays.includes('page') && plays.includes('video')) console.log(`page / video: ${ratio((r) => r.ratio)}`);
if (plays.includes('before') && plays.includes('video')) console.log(`before / video: ${ratio((r) => r.before_ratio)}`);
if (plays.includes('floor') && plays.includes('video')) console.log(`floor / video: ${ratio((r) => r.floor.cpu.total / r.video.cpu.total)}`);
if (plays.includes('page') && plays.includes('floor')) console.log(`page / floor: ${ratio((r) => r.page.cpu.total / r.floor.cpu.total)}`);
if (plays.includes('page') && plays.includes('before')) console.log(`page / before: ${ratio((r) => r.page.cpu.total / r.before.cpu.total)}`);
if (failed) {
  console.log('a run did not play as it should (no sound, no picture, or an error): its figures do not count');
  process.exit(1);
}
