#!/usr/bin/env python3
"""Prints the link payload (what follows "#g=") of a greeting file, as the
README shows it: raw DEFLATE, then base64url without padding.

    make_link.py GREETING.toml
"""
import base64
import sys
import zlib

text = open(sys.argv[1], encoding='utf-8').read()
packer = zlib.compressobj(9, zlib.DEFLATED, -15)  # wbits -15: raw DEFLATE, no zlib header
print(base64.urlsafe_b64encode(packer.compress(text.encode()) + packer.flush()).decode().rstrip('='))
