// The page around the program: options from the address, which greeting
// to play (a link's, one embedded in the file, the maker's, or ours), the
// start screen, the gesture that starts sound, the picture on an
// animation frame whenever it changes, pause, mute, the progress line, full screen, and the
// trace of a headless run.
'use strict';

(() => {
  const params = new URLSearchParams(location.search);
  const headless = params.has('headless');
  const noSound = params.has('no-sound');
  const embedded = window.zedEmbedded || null;
  // The desktop's options, as far as they make sense in a page.
  const args = [];
  if (headless) args.push('--headless');
  if (noSound) args.push('--no-sound');
  if (params.has('trace-frames')) args.push('--trace-frames');
  if (params.has('quit-at')) args.push('--quit-at', params.get('quit-at'));
  for (const k of params.getAll('key')) args.push('--key', k);

  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const canvas = $('screen');
  const prompt = $('prompt');
  const again = $('again');
  const tracePre = $('trace');
  const ui = new ZedPageUi(stage, canvas, headless);
  const g = canvas.getContext('2d', { alpha: false });
  // Milliseconds since the page began to load: the gesture, the first frame
  // drawn; and the length of the last show.
  const stats = { startMs: null, firstFrameMs: null, showMs: null, exitCode: null, greeting: 'default', framesDrawn: 0, rowsDrawn: 0 };
  window.zedoriay = stats;
  const errorLines = [];

  let runtimeReady;
  const runtime = new Promise((resolve) => { runtimeReady = resolve; });
  window.Module = {
    print: (text) => console.log(text),
    printErr: (text) => { errorLines.push(text); console.warn(text); },
    zedAudio,
    zedNowMs: () => zedClock.now(),
    onRuntimeInitialized: () => runtimeReady(),
  };

  // The greeting to play: { text, music, source } (text null for ours), or
  // a reason it cannot be played.
  async function chooseGreeting() {
    const fromLink = await ZedLink.fromFragment(location.hash);
    if (fromLink !== null) return { text: fromLink, music: null, source: 'link' };
    if (embedded && embedded.greeting) {
      return { text: await ZedLink.decode(embedded.greeting), music: await embedded.music, source: 'embedded' };
    }
    if (params.has('from-maker') && window.parent !== window && window.parent.zedMakerGreeting) {
      const m = window.parent.zedMakerGreeting;
      return { text: m.text, music: m.music, source: 'maker' };
    }
    return { text: null, music: null, source: 'default' };
  }

  // The program uses WebAssembly's 128-bit lanes; a browser without them
  // is told so instead of failing quietly.
  const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8,
    0, 65, 0, 253, 15, 253, 98, 11]);
  function loadProgram() {
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(simdProbe)) {
      throw new Error('this browser cannot play it: it lacks WebAssembly SIMD (Chrome, Edge or Firefox of 2021 on, Safari 16.4 on)');
    }
    if (location.protocol === 'file:' && !embedded) {
      const e = new Error('This page loads its program from the files beside it, which a browser does not allow for a '
        + 'page opened from the disk. Open greeting.html instead (the whole player in one file), or serve this folder, '
        + 'for example with "python3 -m http.server", and open the address it gives.');
      e.offer = { href: `greeting.html${location.hash}`, text: 'Open greeting.html' };
      throw e;
    }
    const program = document.createElement('script');
    if (embedded) {
      Promise.all([embedded.js, embedded.wasm]).then(([js, wasm]) => {
        Module.wasmBinary = wasm;
        program.textContent = js;
        document.body.appendChild(program);
      });
    } else {
      program.src = 'zedoriay.js';
      program.onerror = () => ui.problem('The program could not be loaded (zedoriay.js is missing beside the page).');
      document.body.appendChild(program);
    }
  }

  // The maker, given the link's greeting to mend; a file opened from the
  // disk has no maker beside it.
  const makerOffer = () => (embedded && location.protocol === 'file:'
    ? null : { href: `maker.html${location.hash}`, text: 'Open the maker' });

  // The program asks for an animation frame when the picture changes (a
  // frame that looks as the one before asks for none), so a still scene
  // wakes neither the page nor the compositor.
  let image = null;
  let drawAsked = false;
  window.Module.zedScreenChanged = () => {
    if (drawAsked) return;
    drawAsked = true;
    requestAnimationFrame(draw);
  };
  function draw() {
    drawAsked = false;
    const w = Module._zed_screen_update();
    if (w === 0) return;
    const h = w === 320 ? 200 : 400;
    if (canvas.width !== w || image === null) {
      canvas.width = w;
      canvas.height = h;
      image = g.createImageData(w, h);
      ui.fit();
    }
    // Only the band of rows that differs from the picture shown is
    // uploaded, and a picture that looks the same is not drawn at all.
    const first = Module._zed_screen_first_row();
    const rows = Module._zed_screen_rows();
    const p = Module._zed_screen_rgba() + first * w * 4;
    image.data.set(HEAPU8.subarray(p, p + rows * w * 4), first * w * 4);
    g.putImageData(image, 0, 0, 0, first, w, rows);
    stats.framesDrawn++;
    stats.rowsDrawn += rows;
    if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
  }

  // Our module is read from beside the page (so another may be dropped in)
  // or from the one file; a greeting's own module goes beside it.
  async function putModules(greeting) {
    for (const f of ['/ZEDORI.MOD', '/own-music.mod', '/greeting.toml']) {
      try { FS.unlink(f); } catch (e) { /* not there yet */ }
    }
    try {
      if (embedded) {
        FS.writeFile('/ZEDORI.MOD', await embedded.module);
      } else {
        const r = await fetch('ZEDORI.MOD', { cache: 'no-cache' });
        if (r.ok) FS.writeFile('/ZEDORI.MOD', new Uint8Array(await r.arrayBuffer()));
      }
    } catch (e) { /* left missing: the program says so */ }
    const extra = [];
    if (greeting.text !== null) {
      FS.writeFile('/greeting.toml', greeting.text);
      extra.push('--greeting', '/greeting.toml');
    }
    if (greeting.music) {
      FS.writeFile('/own-music.mod', greeting.music);
      extra.push('--music', '/own-music.mod');
    }
    return extra;
  }

  async function play(greeting) {
    await runtime;
    const extra = await putModules(greeting);
    const started = performance.now();
    errorLines.length = 0;
    ui.showStarted(zedClock.now());
    const code = await Module.ccall('zed_play', 'number', ['string'], [args.concat(extra).join(' ')], { async: true });
    stats.showMs = performance.now() - started;
    stats.exitCode = code;
    ui.showEnded();
    if (code === 2) {
      ui.problem(errorLines.join('\n').replace(/^zedoriay: /, '') || 'The program refused to play this greeting.');
      return;
    }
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

  async function main() {
    let greeting;
    try {
      loadProgram();
      greeting = await chooseGreeting();
    } catch (e) {
      ui.problem(e.message, e.offer || makerOffer());
      return;
    }
    stats.greeting = greeting.source;
    // Inside the maker the way to the maker is where one came from.
    if (greeting.source === 'maker') document.querySelector('#welcome .make').hidden = true;
    // The core reads and checks the greeting as the command line does; the
    // start screen says whom it greets once it has.
    const checked = runtime.then(() => ZedGreetingCore.check(greeting.text));
    ui.welcome(null, !greeting.music);
    checked.then((c) => {
      if (c.ok) {
        ui.welcome(c.name, !greeting.music);
      } else {
        ui.problem(`This greeting cannot be played. ${c.message}`, makerOffer());
      }
    });
    let started = false;
    const start = () => {
      if (started) return;
      started = true;
      stats.startMs = performance.now();
      ui.hideWelcome();
      const sound = headless || noSound ? Promise.resolve() : zedAudio.open();
      Promise.all([checked, sound]).then(([c]) => { if (c.ok) play(greeting); });
    };
    // The prompt, or a click or tap anywhere on the page, starts the show.
    prompt.addEventListener('click', (e) => { e.stopPropagation(); start(); });
    stage.addEventListener('click', () => { if (!headless) start(); });
    again.addEventListener('click', (e) => {
      e.stopPropagation();
      again.hidden = true;
      document.title = 'zedoriay';
      play(greeting);
    });
    if (headless) start();
  }
  main();
})();
