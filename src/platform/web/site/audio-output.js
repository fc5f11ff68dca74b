// The page's sound output: plays the chunks of the song that the program
// renders ahead (interleaved stereo at 48 kHz), in order, at the audio
// context's own rate, and tells at which context frame each chunk began
// to sound, so the program knows what is being heard. Runs in an
// AudioWorklet; the same player serves a ScriptProcessor where worklets
// are missing.
'use strict';

class ZedChunkPlayer {
  constructor(rate, post) {
    this.step = 48000 / rate;
    this.queue = [];
    this.cur = null;
    this.pos = 0;
    this.end = 0;
    this.starved = true;
    this.post = post;
  }

  message(m) {
    if (m.reset) {
      this.queue.length = 0;
      this.cur = null;
      this.pos = 0;
      this.starved = true;
    } else if (m.chunk) {
      this.queue.push(m);
    }
  }

  // Fills the two channels; frame0 is the context frame of their first sample.
  fill(left, right, frame0) {
    for (let i = 0; i < left.length; i++) {
      if (this.cur === null) {
        const next = this.queue.shift();
        if (next === undefined) {
          if (!this.starved) {
            this.starved = true;
            this.post({ first: this.end, frame: frame0 + i, starved: true });
          }
          left[i] = 0;
          right[i] = 0;
          continue;
        }
        if (this.starved) this.pos = 0;
        this.cur = next;
        this.starved = false;
        this.post({ first: next.first + this.pos, frame: frame0 + i });
      }
      const d = this.cur.chunk;
      const n = this.cur.frames;
      const j = Math.floor(this.pos);
      const f = this.pos - j;
      const k = j + 1 < n ? j + 1 : j;
      left[i] = d[2 * j] + (d[2 * k] - d[2 * j]) * f;
      right[i] = d[2 * j + 1] + (d[2 * k + 1] - d[2 * j + 1]) * f;
      this.pos += this.step;
      if (this.pos >= n) {
        this.pos -= n;
        this.end = this.cur.first + n;
        this.cur = null;
      }
    }
  }
}

if (typeof registerProcessor === 'function') {
  registerProcessor('zedoriay-output', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.player = new ZedChunkPlayer(sampleRate, (m) => this.port.postMessage(m));
      this.port.onmessage = (e) => this.player.message(e.data);
    }

    process(inputs, outputs) {
      const out = outputs[0];
      this.player.fill(out[0], out[1] || out[0], currentFrame);
      return true;
    }
  });
}
