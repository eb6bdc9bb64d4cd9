#!/usr/bin/python3
"""Writes the widths of the standard Times and Helvetica fonts in two
variants, one line per font: its PDF name followed by the widths (thousandths
of an em) at its Windows-1252 (WinAnsiEncoding) codes. The metrics are those
of the metric-compatible URW fonts of fonts-urw-base35; glyph names of the
codes come from python3-fonttools' glyph list.

- The writer's (resource PDFSTANDARDWIDTHS): codes 32 to 255, 224 widths;
  codes that Windows-1252 leaves undefined show a bullet, as WinAnsiEncoding
  does.
- The importer's (resource PDFIMPORTWIDTHS): codes 30 to 255, 226 widths; the
  undefined codes, the no-break space and the soft hyphen are 0, and codes 30
  and 31 hold the values the importer's tables have always carried there.

Usage: pdf_standard_widths.py <folder of the URW AFM files> <writer's output> <importer's output>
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
# Windows-1252 characters that the glyph list leaves unnamed or names
# otherwise than the fonts.
RENAMED = {0xA0: "space", 0xAD: "hyphen", 0xB2: "twosuperior", 0xB3: "threesuperior", 0xB9: "onesuperior"}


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


# The importer's widths: codes without a glyph of their own count 0.
IMPORT_ZERO_CODES = {127, 129, 141, 143, 144, 157, 160, 173}
# Codes 30 and 31 of the importer's Helvetica and Times rows.
IMPORT_LOW_CODES = {"Helvetica": (905, -212), "Times": (891, -216)}


def writer_row(widths):
    return [widths.get(glyph_name(code), widths["space"]) for code in range(32, 256)]


def importer_row(pdf_name, widths):
    row = list(IMPORT_LOW_CODES[pdf_name.split("-")[0]])
    for code in range(32, 256):
        row.append(0 if code in IMPORT_ZERO_CODES else widths.get(glyph_name(code), widths["space"]))
    return row


def write_lines(output, rows):
    with open(output, "w", encoding="ascii") as out:
        out.write("".join(" ".join([name] + [str(w) for w in row]) + "\n" for name, row in rows))


def main():
    folder, writer_output, importer_output = sys.argv[1], sys.argv[2], sys.argv[3]
    writer, importer = [], []
    for pdf_name, file_name in FONTS:
        widths = widths_of(os.path.join(folder, file_name + ".afm"))
        writer.append((pdf_name, writer_row(widths)))
        importer.append((pdf_name, importer_row(pdf_name, widths)))
    write_lines(writer_output, writer)
    write_lines(importer_output, importer)


if __name__ == "__main__":
    main()
