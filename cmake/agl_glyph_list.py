#!/usr/bin/python3
# Writes the Adobe Glyph List as python3-fonttools carries it: one "name;XXXX"
# line per glyph name (some with further codes after a blank), CR LF separated,
# comments left out. Embedded as the resource ADOBEGLYPH.
import sys

from fontTools import agl

lines = [line for line in agl._aglText.splitlines() if line and not line.startswith("#")]
with open(sys.argv[1], "wb") as out:
    out.write("\r\n".join(lines).encode("ascii"))
