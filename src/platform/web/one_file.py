#!/usr/bin/env python3
"""Writes greeting.html: the whole player in one HTML file.

    one_file.py SITE_DIR

Takes index.html of the built site and puts in it, inline, its style
sheet and scripts and, gzip-compressed and base64-encoded, the program
(zedoriay.js, zedoriay.wasm) and our module (ZEDORI.MOD). A small loader
unpacks them with the browser's DecompressionStream, so the file loads
nothing else and plays when opened from the disk.

Two empty blocks take a greeting of one's own (the maker fills them when
it saves a copy):
  <script type="text/plain" id="zed-greeting">PAYLOAD</script>
      the greeting as in a link: its TOML text, raw DEFLATE, base64url
  <script type="application/octet-stream" id="zed-music">BASE64</script>
      a module of its own: its bytes, gzip, base64
"""
import base64
import gzip
import pathlib
import re
import sys

LOADER = """<script>
'use strict';
// Unpacks the program, our module and any greeting of this file's own.
(() => {
  const part = (id) => document.getElementById(id).textContent.trim();
  const unpack = (b64) => {
    const bin = atob(b64);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer().then((b) => new Uint8Array(b));
  };
  // A page opened from the disk may not load a worklet from a blob: URL
  // (its origin is opaque), but it may from a data: URL.
  const worklet = document.getElementById('zed-audio-output').textContent;
  window.zedEmbedded = {
    wasm: unpack(part('zed-wasm')),
    js: unpack(part('zed-js')).then((b) => new TextDecoder().decode(b)),
    module: unpack(part('zed-module')),
    greeting: part('zed-greeting') || null,
    music: part('zed-music') ? unpack(part('zed-music')) : Promise.resolve(null),
    workletUrl: `data:text/javascript,${encodeURIComponent(worklet)}`,
  };
})();
</script>
"""


def packed(path):
    return base64.b64encode(gzip.compress(path.read_bytes(), 9, mtime=0)).decode('ascii')


def inline_script(site, name):
    text = (site / name).read_text(encoding='utf-8')
    if '</script' in text.lower():
        sys.exit(f'one_file.py: {name} holds "</script", which would end its block early')
    ident = ' id="zed-audio-output"' if name == 'audio-output.js' else ''
    return f'<script{ident}>\n{text}</script>'


def main():
    site = pathlib.Path(sys.argv[1])
    html = (site / 'index.html').read_text(encoding='utf-8')
    css = (site / 'page.css').read_text(encoding='utf-8')
    html = html.replace('<link rel="stylesheet" href="page.css">', f'<style>\n{css}</style>')
    blocks = ''.join(
        f'<script type="application/octet-stream" id="zed-{name}">{packed(site / file)}</script>\n'
        for name, file in (('wasm', 'zedoriay.wasm'), ('js', 'zedoriay.js'), ('module', 'ZEDORI.MOD')))
    blocks += '<script type="text/plain" id="zed-greeting"></script>\n'
    blocks += '<script type="application/octet-stream" id="zed-music"></script>\n'
    scripts = re.findall(r'<script src="([^"]+)"></script>\n', html)
    first = html.index(f'<script src="{scripts[0]}">')
    html = re.sub(r'<script src="[^"]+"></script>\n', '', html)
    inline = '\n'.join(inline_script(site, s) for s in scripts) + '\n'
    # The audio output comes first: the loader takes the worklet's code from it.
    html = html[:first] + blocks + inline.replace('</script>\n', '</script>\n' + LOADER, 1) + html[first:]
    # Links to the site's other pages stay relative: beside a copy on the
    # disk they lead nowhere, so they are left out.
    html = html.replace('<p class="make"><a href="maker.html">Make a greeting of your own</a></p>\n', '')
    (site / 'greeting.html').write_text(html, encoding='utf-8')


if __name__ == '__main__':
    main()
