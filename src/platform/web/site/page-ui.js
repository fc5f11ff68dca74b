// What the page shows around the picture: the start screen, the reason a
// greeting cannot be played, pause and mute (keys and buttons), the
// progress line, the picture's size and full screen.
'use strict';

// How long the show runs with our tune, from the first retrace to the
// closing message, in milliseconds of the retrace clock.
const zedShowMs = 117940;

class ZedPageUi {
  constructor(stage, canvas, headless) {
    const $ = (id) => document.getElementById(id);
    this.stage = stage;
    this.canvas = canvas;
    this.headless = headless;
    this.welcomeBox = $('welcome');
    this.what = $('what');
    this.problemBox = $('problem');
    this.progress = $('progress');
    this.bar = $('progress-bar');
    this.pausedNote = $('paused');
    this.pauseButton = $('pause');
    this.muteButton = $('mute');
    this.playing = false;
    this.startedAt = 0;
    this.longShow = true;
    this.barPixels = -1;
    this.progressTimer = 0;
    window.addEventListener('resize', () => this.fit());
    this.fit();
    this.pauseButton.addEventListener('click', (e) => { e.stopPropagation(); this.togglePause(); });
    this.muteButton.addEventListener('click', (e) => { e.stopPropagation(); this.toggleMute(); });
    $('fullscreen').addEventListener('click', (e) => { e.stopPropagation(); this.toggleFullscreen(); });
    stage.addEventListener('dblclick', () => this.toggleFullscreen());
    // Space and M are the page's: taken before the program's keyboard
    // (which listens on the window) sees them. Esc and the rest go on to it.
    document.addEventListener('keydown', (e) => this.onKey(e), true);
    document.addEventListener('keyup', (e) => {
      if (this.pageKey(e)) e.stopPropagation();
    }, true);
  }

  pageKey(e) {
    return !e.ctrlKey && !e.altKey && !e.metaKey && (e.code === 'Space' || e.code === 'KeyM');
  }

  onKey(e) {
    if (e.code === 'F11' || (e.altKey && e.code === 'Enter')) {
      e.preventDefault();
      this.toggleFullscreen();
      return;
    }
    if (!this.pageKey(e) || !this.playing) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.repeat) return;
    if (e.code === 'Space') this.togglePause();
    else this.toggleMute();
  }

  // The start screen: whom the greeting is for (null before the core has
  // read it), how long it lasts, that it has sound.
  welcome(name, ourTune) {
    this.longShow = ourTune;
    const whom = name ? ` for ${name}` : '';
    const length = ourTune ? 'about 2 minutes, with sound' : 'with sound, to music of its own';
    this.what.textContent = `A birthday greeting${whom}: ${length}`;
    if (name) document.title = `A birthday greeting for ${name}`;
    this.welcomeBox.hidden = false;
    document.getElementById('prompt').focus();
  }

  hideWelcome() { this.welcomeBox.hidden = true; }

  // Says why nothing plays, with a way on (offer: { href, text }) if any.
  problem(reason, offer) {
    this.hideWelcome();
    this.showEnded();
    document.getElementById('problem-reason').textContent = reason;
    const link = document.getElementById('problem-offer');
    link.hidden = !offer;
    if (offer) {
      link.href = offer.href;
      link.textContent = offer.text;
    }
    this.problemBox.hidden = false;
    document.title = 'zedoriay: cannot play';
    if (offer) link.focus();
  }

  showStarted(now) {
    this.playing = !this.headless;
    this.startedAt = now;
    this.barPixels = -1;
    this.progress.hidden = this.headless;
    // Twice a second, whether or not the picture changes (the line grows
    // by about 11 pixels a second at 1280 across): every move of it costs
    // the page and the compositor a frame, and at a pixel's pace (about
    // 11 a second) that was a third of what a still scene costs.
    clearInterval(this.progressTimer);
    if (!this.headless && this.longShow) {
      this.progressTimer = setInterval(() => this.showProgress(zedClock.now()), 500);
      this.showProgress(now);
    }
    document.getElementById('controls').hidden = this.headless;
  }

  showEnded() {
    clearInterval(this.progressTimer);
    this.playing = false;
    this.progress.hidden = true;
    document.getElementById('controls').hidden = true;
    this.pausedNote.hidden = true;
  }

  // The line is set again only when it grows by a device pixel, and as a
  // transform of its own layer: no layout, no paint.
  showProgress(now) {
    if (this.progress.hidden || !this.longShow) return;
    const across = Math.max(1, Math.round(window.innerWidth * (window.devicePixelRatio || 1)));
    const f = Math.min(1, Math.max(0, (now - this.startedAt) / zedShowMs));
    const px = Math.round(f * across);
    if (px === this.barPixels) return;
    this.barPixels = px;
    this.bar.style.transform = `scaleX(${px / across})`;
  }

  togglePause() {
    if (!this.playing) return;
    const paused = !zedClock.paused;
    zedClock.setPaused(paused);
    zedAudio.setPaused(paused);
    this.pausedNote.hidden = !paused;
    this.pauseButton.setAttribute('aria-pressed', String(paused));
    this.pauseButton.textContent = paused ? 'resume' : 'pause';
  }

  toggleMute() {
    zedAudio.setMuted(!zedAudio.muted);
    this.muteButton.setAttribute('aria-pressed', String(zedAudio.muted));
    this.muteButton.textContent = zedAudio.muted ? 'unmute' : 'mute';
  }

  toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (this.stage.requestFullscreen) {
      this.stage.requestFullscreen().catch(() => {});
    }
  }

  // The picture's size. Where the window holds it, every source pixel is
  // the same whole number of device pixels across and down, with the
  // shape of a 4:3 screen's pixels (5 wide to 6 high) kept within a tenth;
  // else the largest 4:3 box, nearest neighbour.
  fit() {
    const dpr = window.devicePixelRatio || 1;
    const vw = window.innerWidth * dpr;
    const vh = window.innerHeight * dpr;
    const srcW = this.canvas.width === 640 ? 640 : 320;
    const srcH = srcW === 640 ? 400 : 200;
    const nearW = Math.min(vw, (vh * 4) / 3);
    let best = null;
    for (let kx = 1; kx * srcW <= vw; kx++) {
      const ky = Math.floor(vh / srcH);
      for (let y = Math.ceil(kx * 1.1); y <= Math.min(ky, kx * 1.3); y++) {
        if (!best || kx * srcW * y * srcH > best.w * best.h) best = { w: kx * srcW, h: y * srcH };
      }
    }
    // A whole-number size much smaller than the window would waste it.
    const box = best && best.w >= 0.85 * nearW ? best : { w: Math.floor(nearW), h: Math.floor((nearW * 3) / 4) };
    this.canvas.style.width = `${box.w / dpr}px`;
    this.canvas.style.height = `${box.h / dpr}px`;
    this.canvas.dataset.scaling = box === best ? 'whole' : 'nearest';
  }
}
