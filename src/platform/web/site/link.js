// Greeting links. A link carries the greeting file's text (UTF-8 TOML, as
// `zedoriay --dump-greeting` prints it) in the address's fragment, which no
// server ever sees: `#g=` and the text compressed with raw DEFLATE (RFC
// 1951) written in base64url (RFC 4648, section 5) without padding.
'use strict';

const ZedLink = {
  // A greeting file is a few kilobytes; a fragment that unpacks to more is
  // not one.
  maxText: 64 * 1024,

  // The greeting text from a fragment (with or without its '#'), or null
  // when the fragment holds no greeting. Throws an Error whose message
  // says in words why the fragment is not a greeting.
  async fromFragment(fragment) {
    const f = fragment.startsWith('#') ? fragment.slice(1) : fragment;
    const field = f.split('&').find((p) => p.startsWith('g='));
    if (field === undefined) return null;
    return this.decode(field.slice(2));
  },

  async decode(payload) {
    if (payload === '') throw new Error('the link holds no greeting after "#g="');
    if (!/^[A-Za-z0-9_-]+$/.test(payload) || payload.length % 4 === 1) {
      throw new Error('the link is damaged: its greeting is not written in base64url (was it cut short or changed?)');
    }
    const bytes = this.fromBase64url(payload);
    let packed;
    try {
      packed = await this.inflate(bytes);
    } catch (e) {
      if (e.tooLong) throw e;
      throw new Error('the link is damaged: its greeting does not unpack (was it cut short or changed?)');
    }
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(packed);
    } catch (e) {
      throw new Error('the link is damaged: its greeting is not UTF-8 text');
    }
  },

  async encode(text) {
    const packed = await this.pipe(new TextEncoder().encode(text), new CompressionStream('deflate-raw'), Infinity);
    return this.toBase64url(packed);
  },

  async inflate(bytes) {
    return this.pipe(bytes, new DecompressionStream('deflate-raw'), this.maxText);
  },

  // Bytes through a (de)compression stream, stopping beyond `limit` bytes.
  async pipe(bytes, transform, limit) {
    const reader = new Blob([bytes]).stream().pipeThrough(transform).getReader();
    const parts = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) {
        reader.cancel().catch(() => {});
        const e = new Error(`the link's greeting unpacks to more than ${limit / 1024} KB, more than any greeting file holds`);
        e.tooLong = true;
        throw e;
      }
      parts.push(value);
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  },

  toBase64url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  },

  fromBase64url(text) {
    const b = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
    const out = new Uint8Array(b.length);
    for (let i = 0; i < b.length; i++) out[i] = b.charCodeAt(i);
    return out;
  },
};
