// The page's sound and its clock: the audio output the program pushes its
// chunks to, which song sample is being heard, mute, and the retrace
// clock's time source. Pausing stops both together: the audio context is
// suspended and the clock stands still, so picture and sound resume in
// step.
'use strict';

// Where the worklet's code comes from: beside the page, or the one-file
// player's own copy.
const zedWorkletUrl = () => (window.zedEmbedded ? window.zedEmbedded.workletUrl : 'audio-output.js');

const zedAudio = {
  ctx: null,
  node: null,
  gain: null,
  port: null,
  rate: 48000,
  map: null, // { first, frame, starved }: song sample `first` began to sound at context frame `frame`
  muted: false,
  paused: false,
  // Output timestamps taken before this moment (performance.now()) are
  // from before a pause and are not carried on.
  resumedAt: 0,
  lastHeard: -1,

  // Called in the gesture's handler: a context made there may start.
  open() {
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return Promise.resolve();
    try {
      this.ctx = new AC({ sampleRate: 48000, latencyHint: 'playback' });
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
        await ctx.audioWorklet.addModule(zedWorkletUrl());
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
    if (this.node) {
      this.gain = ctx.createGain();
      this.gain.gain.value = this.muted ? 0 : 1;
      this.node.connect(this.gain);
      this.gain.connect(ctx.destination);
    }
  },

  ready() { return !!(this.ctx && this.node && this.ctx.state === 'running'); },
  begin() { this.map = null; this.lastHeard = -1; this.port.postMessage({ reset: true }); },
  end() { if (this.port) this.port.postMessage({ reset: true }); this.map = null; },
  push(samples, first) {
    const chunk = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; i++) chunk[i] = samples[i] / 32768;
    this.port.postMessage({ chunk, first, frames: samples.length / 2 }, [chunk.buffer]);
  },

  setMuted(muted) {
    this.muted = muted;
    if (this.gain) this.gain.gain.setValueAtTime(muted ? 0 : 1, this.ctx.currentTime);
  },
  async setPaused(paused) {
    this.paused = paused;
    if (!this.ctx || !this.node) return;
    if (paused) {
      await this.ctx.suspend().catch(() => {});
    } else {
      await this.ctx.resume().catch(() => {});
      this.resumedAt = performance.now();
    }
  },

  // The context time being heard now: its output timestamp, carried on by
  // performance.now() unless the stamp is older than the last resume.
  heardTime() {
    const ts = this.ctx.getOutputTimestamp ? this.ctx.getOutputTimestamp() : null;
    if (ts && ts.performanceTime > 0) {
      const carried = ts.performanceTime >= this.resumedAt ? (performance.now() - ts.performanceTime) / 1000 : 0;
      return ts.contextTime + carried;
    }
    return Math.max(0, this.ctx.currentTime - (this.ctx.outputLatency || this.ctx.baseLatency || 0));
  },
  heard() {
    const m = this.map;
    if (!m || !this.ctx) return -1;
    if (this.paused || this.ctx.state !== 'running') return this.lastHeard;
    let s = m.first + (this.heardTime() * this.rate - m.frame) * (48000 / this.rate);
    if (m.starved) s = Math.min(s, m.first);
    this.lastHeard = s < 0 ? -1 : s;
    return this.lastHeard;
  },
  // Song samples to keep queued beyond the ear: more while the page is
  // hidden and its timers run slowly.
  lead() { return document.hidden ? 1.5 * 48000 : 0.2 * 48000; },
};

// The retrace clock's source: the audio clock while the context runs,
// else performance.now(); switching keeps it continuous, it never goes
// back, and it stands still while paused.
const zedClock = {
  source: '',
  offset: 0,
  last: 0,
  paused: false,
  now() {
    if (this.paused) return this.last;
    const p = performance.now();
    let t;
    const c = zedAudio.ctx;
    if (c && zedAudio.node && c.state === 'running') {
      const ts = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
      if (ts && ts.performanceTime > 0 && ts.performanceTime >= zedAudio.resumedAt) {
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
  setPaused(paused) {
    if (paused) this.now();
    this.paused = paused;
    // The next reading takes up where this one stood, from whichever source.
    if (!paused) this.source = '';
  },
};
