#!/usr/bin/env python3
"""What each page of the built site weighs with everything it loads.

    sizes.py SITE_DIR

The player (index.html) loads its style sheet and scripts, the program
(zedoriay.js, zedoriay.wasm) and our module; the maker (maker.html) its
own files and the same program (its Play opens the player). Each file
counts compressed alone with gzip -9, as a web server sends it. Prints one
JSON object: bytes with gzip per page and per file, and greeting.html as
it lies on disk.
"""
import gzip
import json
import pathlib
import re
import sys


def gz(path):
    return len(gzip.compress(path.read_bytes(), 9, mtime=0))


def page(site, html, extra):
    text = (site / html).read_text(encoding='utf-8')
    files = [html] + re.findall(r'<(?:script src|link rel="stylesheet" href)="([^"]+)"', text) + extra
    each = {f: gz(site / f) for f in files}
    return {'gzip_bytes': sum(each.values()), 'files': each}


def main():
    site = pathlib.Path(sys.argv[1])
    program = ['zedoriay.js', 'zedoriay.wasm']
    sizes = {
        'player': page(site, 'index.html', program + ['ZEDORI.MOD']),
        'maker': page(site, 'maker.html', program),
        'one_file_bytes': (site / 'greeting.html').stat().st_size,
        'wasm_bytes': (site / 'zedoriay.wasm').stat().st_size,
    }
    print(json.dumps(sizes, indent=2))


if __name__ == '__main__':
    main()
