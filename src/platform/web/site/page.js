// The page around the program: options from the address, the gesture that
// starts sound, the audio output and its clock, the picture on every
// animation frame, full screen, and the trace of a headless run.
'use strict';

(() => {
  const params = new URLSearchParams(location.search);
  const headless = params.has('headless');
  const noSound = params.has('no-sound');
  // The desktop's options, as far as they make sense in a page.
  const args = [];
  if (headless) args.push('--headless');
  if (noSound) args.push('--no-sound');
  if (params.has('trace-frames')) args.push('--trace-frames');
  if (params.has('quit-at')) args.push('--quit-at', params.get('quit-at'));
  for (const k of params.getAll('key')) args.push('--key', k);

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const prompt = document.getElementById('prompt');
  const again = document.getElementById('again');
  const fullscreenButton = document.getElementById('fullscreen');
  const tracePre = document.getElementById('trace');
  const g = canvas.getContext('2d', { alpha: false });
  // Milliseconds since the page began to load: the gesture, the first frame
  // drawn; and the length of the last show.
  const stats = { startMs: null, firstFrameMs: null, showMs: null, exitCode: null };
  window.zedoriay = stats;

  // The sound output and the song sample being heard.
  const audio = {
    ctx: null,
    node: null,
    port: null,
    rate: 48000,
    map: null, // { first, frame, starved }: song sample `first` began to sound at context frame `frame`

    // Called in the gesture's handler: a context made there may start.
    open() {
      const AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return Promise.resolve();
      try {
        this.ctx = new AC({ sampleRate: 48000, latencyHint: 'interactive' });
      } catch (e) {
        try { this.ctx = new AC(); } catch (e2) { this.ctx = null; return Promise.resolve(); }
      }
      this.rate = this.ctx.sampleRate;
      // A browser that will not start the sound may leave resume() pending:
      // the show then starts without it, as without a sound card.
      const resumed = Promise.race([this.ctx.resume().catch(() => {}), new Promise((r) => setTimeout(r, 2000))]);
      return resumed.then(() => this.connect()).catch(() => { this.node = null; });
    },

    async connect() {
      const ctx = this.ctx;
      if (ctx.audioWorklet && typeof AudioWorkletNode === 'function') {
        try {
          await ctx.audioWorklet.addModule('audio-output.js');
          this.node = new AudioWorkletNode(ctx, 'zedoriay-output', { numberOfInputs: 0, outputChannelCount: [2] });
          this.port = this.node.port;
          this.port.onmessage = (e) => { this.map = e.data; };
        } catch (e) {
          this.node = null;
        }
      }
      if (!this.node && typeof ctx.createScriptProcessor === 'function') {
        const player = new ZedChunkPlayer(this.rate, (m) => { this.map = m; });
        this.node = ctx.createScriptProcessor(1024, 0, 2);
        this.node.onaudioprocess = (e) => {
          const b = e.outputBuffer;
          player.fill(b.getChannelData(0), b.getChannelData(1), Math.round(e.playbackTime * this.rate));
        };
        this.port = { postMessage: (m) => player.message(m) };
      }
      if (this.node) this.node.connect(ctx.destination);
    },

    ready() { return !!(this.ctx && this.node && this.ctx.state === 'running'); },
    begin() { this.map = null; this.port.postMessage({ reset: true }); },
    end() { if (this.port) this.port.postMessage({ reset: true }); this.map = null; },
    push(samples, first) {
      const chunk = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; i++) chunk[i] = samples[i] / 32768;
      this.port.postMessage({ chunk, first, frames: samples.length / 2 }, [chunk.buffer]);
    },
    // The context time being heard now (its output timestamp, carried on
    // by performance.now()).
    heardTime() {
      const ts = this.ctx.getOutputTimestamp ? this.ctx.getOutputTimestamp() : null;
      if (ts && ts.performanceTime > 0) return ts.contextTime + (performance.now() - ts.performanceTime) / 1000;
      return Math.max(0, this.ctx.currentTime - (this.ctx.outputLatency || this.ctx.baseLatency || 0));
    },
    heard() {
      const m = this.map;
      if (!m || !this.ctx) return -1;
      let s = m.first + (this.heardTime() * this.rate - m.frame) * (48000 / this.rate);
      if (m.starved) s = Math.min(s, m.first);
      return s < 0 ? -1 : s;
    },
    // Song samples to keep queued beyond the ear: more while the page is
    // hidden and its timers run slowly.
    lead() { return document.hidden ? 1.5 * 48000 : 0.2 * 48000; },
  };

  // The retrace clock's source: the audio clock while the context runs,
  // else performance.now(); switching keeps it continuous and it never
  // goes back.
  const clock = {
    source: '',
    offset: 0,
    last: 0,
    now() {
      const p = performance.now();
      let t;
      const c = audio.ctx;
      if (c && audio.node && c.state === 'running') {
        const ts = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
        if (ts && ts.performanceTime > 0) {
          const a = ts.contextTime * 1000 + (p - ts.performanceTime);
          if (this.source !== 'audio') { this.offset = this.last - a; this.source = 'audio'; }
          t = a + this.offset;
        }
      }
      if (t === undefined) {
        if (this.source !== 'page') { this.offset = this.last - p; this.source = 'page'; }
        t = p + this.offset;
      }
      if (t < this.last) t = this.last;
      this.last = t;
      return t;
    },
  };

  let runtimeReady;
  const runtime = new Promise((resolve) => { runtimeReady = resolve; });
  window.Module = {
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    zedAudio: audio,
    zedNowMs: () => clock.now(),
    onRuntimeInitialized: () => runtimeReady(),
  };

  // The program uses WebAssembly's 128-bit lanes; a browser without them
  // is told so instead of failing quietly.
  const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8,
    0, 65, 0, 253, 15, 253, 98, 11]);
  if (typeof WebAssembly === 'object' && WebAssembly.validate(simdProbe)) {
    const program = document.createElement('script');
    program.src = 'zedoriay.js';
    document.body.appendChild(program);
  } else {
    prompt.textContent = 'this browser cannot play it: it lacks WebAssembly SIMD';
    prompt.disabled = true;
  }

  // The largest 4:3 box the window holds; the pixels stay sharp.
  function fit() {
    const w = Math.min(window.innerWidth, window.innerHeight * 4 / 3);
    canvas.style.width = `${Math.floor(w)}px`;
    canvas.style.height = `${Math.floor(w * 3 / 4)}px`;
  }
  window.addEventListener('resize', fit);
  fit();

  let image = null;
  function draw() {
    requestAnimationFrame(draw);
    if (!Module.calledRun) return;
    const w = Module._zed_screen_update();
    if (w === 0) return;
    const h = w === 320 ? 200 : 400;
    if (canvas.width !== w || image === null) {
      canvas.width = w;
      canvas.height = h;
      image = g.createImageData(w, h);
    }
    const p = Module._zed_screen_rgba();
    image.data.set(HEAPU8.subarray(p, p + w * h * 4));
    g.putImageData(image, 0, 0);
    if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
  }
  requestAnimationFrame(draw);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  fullscreenButton.addEventListener('click', (e) => { e.stopPropagation(); toggleFullscreen(); });
  stage.addEventListener('dblclick', toggleFullscreen);
  window.addEventListener('keydown', (e) => {
    if (e.code === 'F11' || (e.altKey && e.code === 'Enter')) {
      e.preventDefault();
      toggleFullscreen();
    }
  });

  // The module is read from beside the page, so another may be dropped in;
  // without it the program says what it says on the desktop.
  async function fetchModule() {
    try { FS.unlink('/ZEDORI.MOD'); } catch (e) { /* not there yet */ }
    try {
      const r = await fetch('ZEDORI.MOD', { cache: 'no-cache' });
      if (r.ok) FS.writeFile('/ZEDORI.MOD', new Uint8Array(await r.arrayBuffer()));
    } catch (e) { /* left missing */ }
  }

  async function play() {
    await runtime;
    await fetchModule();
    const started = performance.now();
    const code = await Module.ccall('zed_play', 'number', ['string'], [args.join(' ')], { async: true });
    stats.showMs = performance.now() - started;
    stats.exitCode = code;
    let trace = '';
    try { trace = FS.readFile(UTF8ToString(Module._zed_trace_path()), { encoding: 'utf8' }); } catch (e) { /* no trace */ }
    tracePre.textContent = trace;
    if (headless) {
      tracePre.hidden = false;
    } else {
      again.hidden = false;
      again.focus();
    }
    document.title = 'zedoriay: done';
  }

  let started = false;
  function start() {
    if (started) return;
    started = true;
    prompt.hidden = true;
    stats.startMs = performance.now();
    const sound = headless || noSound ? Promise.resolve() : audio.open();
    sound.then(play);
  }
  // The prompt, or a click or tap anywhere on the page, starts the show.
  prompt.addEventListener('click', (e) => { e.stopPropagation(); start(); });
  stage.addEventListener('click', () => { if (!headless) start(); });
  again.addEventListener('click', (e) => {
    e.stopPropagation();
    again.hidden = true;
    document.title = 'zedoriay';
    play();
  });

  if (headless) {
    prompt.hidden = true;
    play();
  } else {
    prompt.focus();
  }
})();
