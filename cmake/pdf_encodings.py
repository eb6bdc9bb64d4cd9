#!/usr/bin/python3
"""Writes the built-in simple-font encodings of PDF as text lines
"<encoding> <code> <glyph name> <Unicode hex>", LF separated, for the resource
PDFENCODINGS. The encoding letters: S StandardEncoding, M MacRomanEncoding,
W WinAnsiEncoding, P PDFDocEncoding (the Latin character set table as
python3-pdfminer carries it), Y the Symbol font's encoding (the codes of the
Symbol font's metrics in fonts-urw-base35). Unicode values come from
python3-fonttools' glyph list. Two single-byte tables follow: D the
PDFDocEncoding code table of python3-pdfminer (all 256 codes, no glyph
names), I the ISO Latin list (each glyph name of the Latin table once, in its
order, keyed by its line number), Z the ZapfDingbats code table (the
AdobeZdingbat encoding of perl's Encode module, no glyph names).

Usage: pdf_encodings.py <Symbol AFM file> <output file>
"""
import re
import subprocess
import sys

from fontTools import agl
from pdfminer import latin_enc, utils


def unicode_of(name):
    text = agl.toUnicode(name)
    return ord(text) if len(text) == 1 else 0


def zapf_dingbats():
    """(code, Unicode) of every code the AdobeZdingbat encoding maps."""
    script = ('use Encode; for my $c (32..255) { my $u = decode("AdobeZdingbat", chr($c), '
              'Encode::FB_DEFAULT); printf "%d %d\\n", $c, ord($u) if ord($u) != 0xFFFD }')
    output = subprocess.run(["/usr/bin/perl", "-e", script], check=True, capture_output=True, text=True).stdout
    return [tuple(map(int, line.split())) for line in output.splitlines()]


def main():
    afm_path, output = sys.argv[1], sys.argv[2]
    lines = []
    for name, *codes in latin_enc.ENCODING:
        for letter, code in zip("SMWP", codes):
            if code:
                lines.append(f"{letter} {code} {name} {unicode_of(name):04X}")
    with open(afm_path, encoding="latin-1") as afm:
        for line in afm:
            match = re.match(r"C (\d+) ;.*\bN (\S+) ;", line)
            if match and 0 <= int(match.group(1)) <= 255:
                name = match.group(2)
                lines.append(f"Y {match.group(1)} {name} {unicode_of(name):04X}")
    for code, char in enumerate(utils.PDFDocEncoding):
        lines.append(f"D {code}  {ord(char):04X}")
    names = list(dict.fromkeys(name for name, *_ in latin_enc.ENCODING))
    for line, name in enumerate(names):
        lines.append(f"I {line} {name} {unicode_of(name):04X}")
    for code, value in zapf_dingbats():
        lines.append(f"Z {code}  {value:04X}")
    with open(output, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
