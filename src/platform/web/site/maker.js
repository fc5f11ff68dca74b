// The maker: the form, read and checked by the core on every change (the
// same reading and messages as the command line's --greeting), each
// message beside its field, the preview of the picture the field belongs
// to, and sending (maker-send.js). Every text typed is shown as text only.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const copy = (g) => JSON.parse(JSON.stringify(g));
  const state = { greeting: copy(zedStartGreeting), music: null, musicName: '', checked: null, file: null, part: 'logo' };
  const inputs = new Map();
  const messages = new Map();
  const preview = new ZedPreview($('preview'), $('preview-caption'));
  const send = new ZedSend(state);

  // The value of a field in a greeting, and its setting.
  function valueOf(g, key) {
    const m = /^(\w+)\[(\d+)\]$/.exec(key);
    if (key === 'closing') return g.closing.join('\n');
    if (!m) return g[key];
    const item = g[m[1]][Number(m[2])];
    return typeof item === 'string' ? item : (item ? item.text : '');
  }
  function setValue(g, key, value) {
    const m = /^(\w+)\[(\d+)\]$/.exec(key);
    if (key === 'closing') {
      g.closing = value.replace(/\r/g, '').split('\n');
    } else if (!m) {
      g[key] = value;
    } else if (m[1] === 'cake') {
      g.cake[Number(m[2])] = value;
    } else {
      const list = g[m[1]];
      const i = Number(m[2]);
      while (list.length <= i) list.push({ text: '' });
      const line = list[i];
      line.text = value;
      // A line keeps its place while it fits there; longer, it is centred.
      if (line.x !== undefined && line.x + 8 * ([...value].length - 1) > 312) delete line.x;
    }
  }

  function buildForm() {
    const box = $('fields');
    for (const group of zedFieldGroups) {
      const set = document.createElement('fieldset');
      const legend = document.createElement('legend');
      legend.textContent = group.legend;
      set.appendChild(legend);
      if (group.note) {
        const note = document.createElement('p');
        note.className = 'hint';
        note.textContent = group.note;
        set.appendChild(note);
      }
      for (const f of group.fields) set.appendChild(buildField(f));
      box.appendChild(set);
    }
  }

  function buildField(f) {
    const id = `f-${f.key.replace(/[[\]]/g, '-')}`;
    const div = document.createElement('div');
    div.className = 'field';
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = f.label;
    const input = document.createElement(f.multiline ? 'textarea' : 'input');
    input.id = id;
    input.name = f.key;
    input.autocomplete = 'off';
    input.spellcheck = false;
    if (f.multiline) input.rows = 5;
    else input.type = 'text';
    const described = [];
    div.append(label, input);
    if (f.hint) {
      const hint = document.createElement('p');
      hint.className = 'hint';
      hint.id = `${id}-hint`;
      hint.textContent = f.hint;
      div.appendChild(hint);
      described.push(hint.id);
    }
    const message = document.createElement('p');
    message.className = 'message';
    message.id = `${id}-message`;
    message.setAttribute('aria-live', 'polite');
    div.appendChild(message);
    described.push(message.id);
    input.setAttribute('aria-describedby', described.join(' '));
    input.addEventListener('input', () => {
      state.linkRefused = false;
      setValue(state.greeting, f.key, input.value);
      state.part = f.part;
      update();
    });
    input.addEventListener('focus', () => {
      if (state.part === f.part) return;
      state.part = f.part;
      preview.draw(state.part, state.checked && state.checked.ok);
    });
    inputs.set(f.key, input);
    messages.set(f.key, message);
    return div;
  }

  function fill() {
    for (const [key, input] of inputs) input.value = valueOf(state.greeting, key);
  }

  // Reads the form's greeting in the core, puts its message (if any) by
  // its field, redraws the preview and what can be sent.
  function update() {
    const t0 = performance.now();
    state.file = zedGreetingFile(state.greeting);
    // Nothing unread is sent: without the program there is no greeting to send.
    const checked = ZedGreetingCore.available() ? ZedGreetingCore.check(state.file.text)
      : { ok: false, message: 'The program that reads and draws greetings did not load.', line: 0 };
    state.checked = checked;
    for (const [key, input] of inputs) {
      messages.get(key).textContent = '';
      input.removeAttribute('aria-invalid');
    }
    let placed = checked.ok;
    if (!checked.ok) {
      const said = checked.message.replace(/^[^:]*:\d+:\d+: /, '');
      const key = Object.keys(state.file.lineOf).find((k) => state.file.lineOf[k] === checked.line && inputs.has(k))
        || fieldOfMessage(checked.message);
      if (key && inputs.has(key)) {
        messages.get(key).textContent = said;
        inputs.get(key).setAttribute('aria-invalid', 'true');
        placed = true;
      }
    }
    $('verdict').textContent = checked.ok ? (state.linkRefused ? $('verdict').textContent : '') : (placed
      ? 'The greeting cannot be sent yet: see the message by its field.' : checked.message);
    preview.draw(state.part, checked.ok);
    state.updateMs = performance.now() - t0;
    send.refresh();
  }

  // A message about a value that no line of the form holds names its key.
  function fieldOfMessage(message) {
    const m = /\b(name|nickname|date_line|date|announcement|cake|opening|credits|closing)\b/.exec(message);
    if (!m) return null;
    const key = m[1] === 'cake' ? 'cake[0]' : m[1];
    return inputs.has(key) ? key : `${key}[0]`;
  }

  async function loadFromLink() {
    try {
      const text = await ZedLink.fromFragment(location.hash);
      if (text === null) return;
      const g = ZedGreetingCore.fields(text);
      if (g) {
        state.greeting = g;
      } else {
        const why = ZedGreetingCore.check(text).message || 'it is not a greeting file';
        $('verdict').textContent = `The link's greeting was refused (${why}); the maker starts from its own.`;
        state.linkRefused = true;
      }
    } catch (e) {
      $('verdict').textContent = `The link's greeting cannot be read (${e.message}): the maker starts afresh.`;
    }
  }

  $('music').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    state.music = new Uint8Array(await file.arrayBuffer());
    state.musicName = file.name;
    $('music-note').textContent = `Your module ${file.name} (${Math.round(file.size / 1024)} KB) plays in place of our tune.`;
    $('our-tune').hidden = false;
    send.refresh();
  });
  $('our-tune').addEventListener('click', () => {
    state.music = null;
    state.musicName = '';
    $('music').value = '';
    $('music-note').textContent = 'Our own tune plays unless you choose a file.';
    $('our-tune').hidden = true;
    $('music').focus();
    send.refresh();
  });

  buildForm();
  window.Module = {
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    onRuntimeInitialized: async () => {
      await loadFromLink();
      fill();
      update();
    },
  };
  fill();
  const noProgram = () => {
    $('verdict').textContent = location.protocol === 'file:'
      ? 'The maker loads its program from the files beside it, which a browser does not allow for a page opened '
        + 'from the disk: serve this folder (for example with "python3 -m http.server") and open the address it gives.'
      : 'The program that reads and draws greetings could not be loaded (zedoriay.js and zedoriay.wasm beside the page).';
  };
  window.Module.onAbort = noProgram;
  if (location.protocol === 'file:') {
    noProgram();
  } else {
    const program = document.createElement('script');
    program.src = 'zedoriay.js';
    program.onerror = noProgram;
    document.body.appendChild(program);
  }
  window.zedMaker = state;
})();
