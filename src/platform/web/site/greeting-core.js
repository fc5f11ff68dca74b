// The core's reading of a greeting, for the pages: the same reading and
// checks as the command line's --greeting, with the same messages
// (greeting_exports.cpp).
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
};
