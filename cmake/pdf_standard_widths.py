#!/usr/bin/python3
"""Writes the widths of the standard Times and Helvetica fonts for the
Windows-1252 codes 32 to 255, for the resource PDFSTANDARDWIDTHS: one line per
font, its PDF name followed by 224 widths (thousandths of an em). The metrics
are those of the metric-compatible URW fonts of fonts-urw-base35; glyph names
of the codes come from python3-fonttools' glyph list. Codes that Windows-1252
leaves undefined show a bullet, as WinAnsiEncoding does.

Usage: pdf_standard_widths.py <folder of the URW AFM files> <output file>
"""
import os
import re
import sys

from fontTools import agl

FONTS = [
    ("Times-Roman", "NimbusRoman-Regular"), ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-Italic", "NimbusRoman-Italic"), ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Helvetica", "NimbusSans-Regular"), ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-Oblique", "NimbusSans-Italic"), ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
]
# Windows-1252 characters whose glyph has another name in the fonts.
RENAMED = {0xA0: "space", 0xAD: "hyphen"}


def glyph_name(code):
    try:
        char = bytes([code]).decode("cp1252")
    except UnicodeDecodeError:
        return "bullet"
    return RENAMED.get(ord(char)) or agl.UV2AGL.get(ord(char), "space")


def widths_of(afm_path):
    widths = {}
    with open(afm_path, encoding="latin-1") as afm:
        for line in afm:
            match = re.match(r"C -?\d+ ; WX (\d+) ; N (\S+) ;", line)
            if match:
                widths[match.group(2)] = int(match.group(1))
    return widths


def main():
    folder, output = sys.argv[1], sys.argv[2]
    lines = []
    for pdf_name, file_name in FONTS:
        widths = widths_of(os.path.join(folder, file_name + ".afm"))
        row = [str(widths.get(glyph_name(code), widths["space"])) for code in range(32, 256)]
        lines.append(" ".join([pdf_name] + row))
    with open(output, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
