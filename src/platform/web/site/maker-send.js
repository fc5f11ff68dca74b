// Sending what the maker made: the link (only for a greeting with our
// tune: a link holds text alone), the one file with the greeting and its
// own module inside, and playing it here as it will be received. Nothing
// is offered for a greeting the core refuses.
'use strict';

class ZedSend {
  constructor(state) {
    const $ = (id) => document.getElementById(id);
    this.state = state;
    this.link = $('link');
    this.note = $('link-note');
    this.buttons = { play: $('play'), copy: $('copy'), download: $('download') };
    this.previewBox = $('preview-box');
    this.playerBox = $('player-box');
    this.player = $('player');
    this.generation = 0;
    this.plays = 0;
    this.buttons.copy.addEventListener('click', () => this.copy());
    this.buttons.download.addEventListener('click', () => this.download());
    this.buttons.play.addEventListener('click', () => this.play());
    $('back').addEventListener('click', () => this.stopPlaying());
  }

  // The greeting's file as the core writes it (what --dump-greeting prints).
  text() {
    const c = this.state.checked;
    return (c && c.dump) || this.state.file.text;
  }

  accepted() { return !!(this.state.checked && this.state.checked.ok); }

  async refresh() {
    const ok = this.accepted();
    const generation = ++this.generation;
    this.buttons.play.disabled = !ok;
    this.buttons.download.disabled = !ok;
    this.buttons.copy.disabled = true;
    if (!ok) {
      this.link.value = '';
      this.note.textContent = 'Mend the greeting first: a greeting the program refuses is not sent.';
      return;
    }
    if (this.state.music) {
      this.link.value = '';
      this.note.textContent = 'A greeting with its own music cannot go in a link: a link holds only the words. '
        + 'Download it as one file instead, with the music inside.';
      return;
    }
    const payload = await ZedLink.encode(this.text());
    if (generation !== this.generation) return;
    const base = new URL('index.html', location.href);
    base.search = '';
    base.hash = '';
    this.link.value = `${base.href}#g=${payload}`;
    this.buttons.copy.disabled = false;
    this.note.textContent = `The link is ${this.link.value.length.toLocaleString('en')} characters long.`;
  }

  async copy() {
    const length = this.link.value.length.toLocaleString('en');
    try {
      await navigator.clipboard.writeText(this.link.value);
      this.note.textContent = `Link copied: ${length} characters. Paste it into a message.`;
    } catch (e) {
      this.link.focus();
      this.link.select();
      this.note.textContent = `The link (${length} characters) is selected: press Ctrl+C (or Cmd+C) to copy it.`;
    }
  }

  fileName() {
    const name = (this.state.greeting.name || 'someone').toLowerCase().normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '').replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
    return `greeting-for-${name || 'someone'}.html`;
  }

  // The one-file player with this greeting (and its module) in its blocks.
  async oneFile() {
    const r = await fetch('greeting.html');
    if (!r.ok) throw new Error('greeting.html is missing beside the maker');
    let html = await r.text();
    const payload = await ZedLink.encode(this.text());
    html = html.replace('<script type="text/plain" id="zed-greeting"></script>',
      `<script type="text/plain" id="zed-greeting">${payload}</script>`);
    if (this.state.music) {
      const packed = await ZedLink.pipe(this.state.music, new CompressionStream('gzip'), Infinity);
      html = html.replace('<script type="application/octet-stream" id="zed-music"></script>',
        `<script type="application/octet-stream" id="zed-music">${ZedSend.base64(packed)}</script>`);
    }
    return html;
  }

  static base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  async download() {
    try {
      const html = await this.oneFile();
      const url = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
      const a = document.createElement('a');
      a.href = url;
      a.download = this.fileName();
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      this.note.textContent = `Saved as ${a.download} (${Math.round(html.length / 1024)} KB): send it, and it plays when opened.`;
    } catch (e) {
      this.note.textContent = `The file could not be made: ${e.message}.`;
    }
  }

  // Plays the greeting in the page's own player, as it will be received.
  play() {
    window.zedMakerGreeting = { text: this.text(), music: this.state.music };
    this.previewBox.hidden = true;
    this.playerBox.hidden = false;
    this.player.onload = () => {
      const prompt = this.player.contentDocument && this.player.contentDocument.getElementById('prompt');
      this.player.contentWindow.focus();
      if (prompt) prompt.focus();
    };
    this.player.src = `index.html?from-maker&n=${++this.plays}`;
  }

  stopPlaying() {
    this.player.src = 'about:blank';
    this.playerBox.hidden = true;
    this.previewBox.hidden = false;
    this.buttons.play.focus();
  }
}
