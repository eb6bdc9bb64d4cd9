#!/usr/bin/python3
# Writes the 391 standard strings of CFF fonts (SID 0 to 390) as python3-fonttools
# carries them, one per line (LF). Embedded as the resource CFFSTRINGS.
import sys

from fontTools.cffLib import cffStandardStrings

assert len(cffStandardStrings) == 391
with open(sys.argv[1], "wb") as out:
    out.write("\n".join(cffStandardStrings).encode("ascii"))
