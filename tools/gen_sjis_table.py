#!/usr/bin/env python3
"""Writes src/platform/sjis_table.inc: every double-byte code of code page 932."""
import pathlib
pairs = []
for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
    for t in range(0x40, 0xFD):
        if t == 0x7F:
            continue
        try:
            u = bytes([lead, t]).decode('cp932')
        except UnicodeDecodeError:
            continue
        if len(u) == 1:
            pairs.append((lead << 8 | t, ord(u)))
out = ["// Double-byte Shift-JIS (code page 932) to Unicode, sorted by code.\n// Regenerate with tools/gen_sjis_table.py.\n"]
for i in range(0, len(pairs), 8):
    out.append(",".join("{0x%04X,0x%04X}" % p for p in pairs[i:i + 8]) + ",\n")
root = pathlib.Path(__file__).resolve().parent.parent
(root / "src/platform/sjis_table.inc").write_text("".join(out))
