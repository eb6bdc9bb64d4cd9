#!/usr/bin/python3
"""Writes the Symbol font's 256 codes as Unicode characters, one C++ initializer
list of hexadecimal values, for html/fonts' symbol-font tables; with --html,
the text HTML writes for each code instead: the character itself for digits
and ASCII punctuation, the HTML 4 entity name (python3's html.entities), else
"#" and the decimal code point; empty for codes without a character.

Each code's glyph comes from the Symbol font's metrics in fonts-urw-base35 and
its character from python3-fonttools' glyph list. The glyph list leaves the
serif and sans-serif variants of the marks and the pieces of tall brackets in
the corporate-use area; those take the character of the plain mark, or of the
bracket piece Unicode encodes, by its Unicode name. A code without a glyph, or
with one that has no character (the Apple logo, the radical's extender), keeps
its private-use form U+F000 + code.

Usage: symbol_font_table.py [--html] <Symbol AFM file> <output file>
"""
import html.entities
import re
import sys
import unicodedata

from fontTools import agl

VARIANT_SUFFIXES = ("serif", "sans")
PLAIN_MARKS = {"register": "registered"}
PIECES = {
    "parenlefttp": "LEFT PARENTHESIS UPPER HOOK", "parenleftex": "LEFT PARENTHESIS EXTENSION",
    "parenleftbt": "LEFT PARENTHESIS LOWER HOOK", "parenrighttp": "RIGHT PARENTHESIS UPPER HOOK",
    "parenrightex": "RIGHT PARENTHESIS EXTENSION", "parenrightbt": "RIGHT PARENTHESIS LOWER HOOK",
    "bracketlefttp": "LEFT SQUARE BRACKET UPPER CORNER", "bracketleftex": "LEFT SQUARE BRACKET EXTENSION",
    "bracketleftbt": "LEFT SQUARE BRACKET LOWER CORNER", "bracketrighttp": "RIGHT SQUARE BRACKET UPPER CORNER",
    "bracketrightex": "RIGHT SQUARE BRACKET EXTENSION", "bracketrightbt": "RIGHT SQUARE BRACKET LOWER CORNER",
    "bracelefttp": "LEFT CURLY BRACKET UPPER HOOK", "braceleftmid": "LEFT CURLY BRACKET MIDDLE PIECE",
    "braceleftbt": "LEFT CURLY BRACKET LOWER HOOK", "bracerighttp": "RIGHT CURLY BRACKET UPPER HOOK",
    "bracerightmid": "RIGHT CURLY BRACKET MIDDLE PIECE", "bracerightbt": "RIGHT CURLY BRACKET LOWER HOOK",
    "braceex": "CURLY BRACKET EXTENSION", "integralex": "INTEGRAL EXTENSION",
    "arrowvertex": "VERTICAL LINE EXTENSION", "arrowhorizex": "HORIZONTAL LINE EXTENSION",
}


def corporate(value):
    return 0xE000 <= value <= 0xF8FF


def character_of(name):
    text = agl.toUnicode(name)
    value = ord(text) if len(text) == 1 else 0
    if value and not corporate(value):
        return value
    if name in PIECES:
        return ord(unicodedata.lookup(PIECES[name]))
    for suffix in VARIANT_SUFFIXES:
        if name.endswith(suffix):
            base = name[: -len(suffix)]
            return character_of(PLAIN_MARKS.get(base, base))
    return 0


def html_text(value):
    if value >= 0xF000:
        return ""
    if value < 0x80 and chr(value) not in "&<>\"'":
        return chr(value)
    name = html.entities.codepoint2name.get(value)
    return name if name else f"#{value}"


def main():
    as_html = sys.argv[1] == "--html"
    afm_path, output = sys.argv[-2], sys.argv[-1]
    table = [0xF000 + code for code in range(256)]
    with open(afm_path, encoding="latin-1") as afm:
        for line in afm:
            match = re.match(r"C (\d+) ;.*\bN (\S+) ;", line)
            if match and 0 <= int(match.group(1)) <= 255:
                value = character_of(match.group(2))
                if value:
                    table[int(match.group(1))] = value
    if as_html:
        rows = [", ".join('"' + html_text(v).replace("\\", "\\\\").replace('"', '\\"') + '"' for v in table[i : i + 16])
                for i in range(0, 256, 16)]
    else:
        rows = [", ".join(f"0x{v:04X}" for v in table[i : i + 16]) for i in range(0, 256, 16)]
    with open(output, "w", encoding="ascii") as out:
        out.write(",\n".join(rows) + "\n")


main()
