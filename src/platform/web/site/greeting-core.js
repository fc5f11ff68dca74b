// The core's reading of a greeting, for the pages: the same reading and
// checks as the command line's --greeting, with the same messages, and
// the pictures of the maker's preview (greeting_exports.cpp).
'use strict';

const ZedGreetingCore = {
  // Whether this build of the program reads greetings.
  available() { return typeof Module._zed_greeting_check === 'function'; },

  // Reads `text` (a greeting file's TOML; null for ours) as the file
  // `fileName`. Gives { ok, name, dump } or { ok: false, message, line,
  // column }: the name as the show greets (first letter capital), the
  // greeting as --dump-greeting prints it, the message as the command line
  // says it.
  check(text, fileName = 'greeting.toml') {
    if (!this.available()) return { ok: true, name: null, dump: text };
    const ok = Module.ccall('zed_greeting_check', 'number', ['string', 'string', 'number'],
      [text === null ? '' : text, fileName, text === null ? 1 : 0]) === 1;
    const str = (f) => UTF8ToString(Module[f]());
    if (ok) return { ok, name: str('_zed_greeting_name'), dump: str('_zed_greeting_dump') };
    const message = str('_zed_greeting_message');
    const at = /^[^:]*:(\d+):(\d+): /.exec(message);
    return { ok, message, line: at ? Number(at[1]) : 0, column: at ? Number(at[2]) : 0 };
  },

  // The values of a greeting file, for the maker's form: { name, ...,
  // opening: [{ text, x, y }], closing: [lines] }; null if the core cannot
  // read the text as a greeting.
  fields(text) {
    if (!this.available()) return null;
    const json = UTF8ToString(Module.ccall('zed_greeting_json', 'number', ['string'], [text]));
    return json ? JSON.parse(json) : null;
  },

  // Draws the picture of a part of the show ('date', 'announcement',
  // 'logo', 'cake', 'opening', 'credits', 'closing') for the greeting that
  // check() accepted last; gives { width, height, rgba } or null.
  preview(part) {
    if (typeof Module._zed_preview !== 'function') return null;
    const w = Module.ccall('zed_preview', 'number', ['string'], [part]);
    if (w === 0) return null;
    const h = w === 320 ? 200 : 400;
    const p = Module._zed_preview_rgba();
    return { width: w, height: h, rgba: HEAPU8.slice(p, p + w * h * 4) };
  },
};
