// The maker's preview: the picture of the show that the field being
// edited belongs to, drawn by the core for the greeting as typed.
'use strict';

class ZedPreview {
  constructor(canvas, caption) {
    this.canvas = canvas;
    this.caption = caption;
    this.g = canvas.getContext('2d', { alpha: false });
    this.shown = null;
    this.lastDrawMs = null;
  }

  static captions = {
    date: 'The first announcement',
    announcement: 'The second announcement',
    logo: 'The name under the light',
    cake: 'The cake',
    opening: 'The opening lines',
    credits: 'The credits',
    closing: 'The closing message',
  };

  // Redraws `part`; a greeting the core refuses keeps the last picture,
  // dimmed, until it is mended.
  draw(part, accepted) {
    const t0 = performance.now();
    const name = ZedPreview.captions[part] || '';
    const picture = accepted ? ZedGreetingCore.preview(part) : null;
    if (picture) {
      if (this.canvas.width !== picture.width) {
        this.canvas.width = picture.width;
        this.canvas.height = picture.height;
      }
      this.g.putImageData(new ImageData(new Uint8ClampedArray(picture.rgba.buffer), picture.width, picture.height), 0, 0);
      this.shown = part;
      this.canvas.classList.remove('stale');
      this.caption.textContent = name;
    } else if (accepted) {
      this.canvas.classList.add('stale');
      this.caption.textContent = `${name}: this build of the program draws no preview`;
    } else {
      this.canvas.classList.add('stale');
      this.caption.textContent = `${name}: not redrawn until the greeting is mended`;
    }
    this.canvas.dataset.part = this.shown || '';
    this.lastDrawMs = performance.now() - t0;
  }
}
