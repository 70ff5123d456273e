#!/usr/bin/env python3
"""Writes exchange/HtmlEntities.inc, the named character references of HTML
that the bookmark reader decodes, from the list Python keeps of them
(html.entities.html5, the WHATWG list). Run it from anywhere; the output is
checked in, so the build needs no Python.

Each row is {name, first code point, second code point or 0, legacy}, sorted
by name for a binary search; legacy names are also read without their ';'.
"""
import html.entities
import pathlib

out = pathlib.Path(__file__).resolve().parent.parent / "exchange" / "HtmlEntities.inc"
table = html.entities.html5
names = sorted({key.rstrip(";") for key in table}, key=lambda n: n.encode())
rows = []
for name in names:
    text = table[name + ";"]
    assert 1 <= len(text) <= 2, name
    codes = [ord(c) for c in text] + [0]
    legacy = "true" if name in table else "false"
    rows.append(f'{{"{name}", 0x{codes[0]:X}, 0x{codes[1]:X}, {legacy}}},')
out.write_text(
    "// Made by scripts/make-html-entities.py from Python's html.entities.html5; do not edit.\n"
    + "\n".join(rows)
    + "\n"
)
print(f"{out}: {len(rows)} names, {sum('true' in r for r in rows)} also without ';'")
