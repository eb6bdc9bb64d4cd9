#!/usr/bin/python3
"""Writes the emoji pictures of the message pages as one data file.

For each code point of the emoji ranges that the colour emoji font maps to a
glyph, the glyph's PNG (CBDT table) is scaled to fit 48 x 48 pixels, kept in
its proportions and centred on a transparent square. The output is a list of
records: code point (4 bytes, little-endian), PNG length (4 bytes,
little-endian), PNG bytes. Usage: emoji_pictures.py FONT OUTPUT
"""
import io
import struct
import sys

from fontTools.ttLib import TTFont
from PIL import Image

SIZE = 48
# The ranges the emoji replacement registers (GoogleEmo.cpp), bounds included,
# then the later emoji blocks (transport tail, coloured shapes, supplemental
# and extended pictographs): the view shows those in colour too.
RANGES = (
    (0x1F600, 0x1F64F), (0x1F680, 0x1F6EF), (0x2702, 0x27B0), (0x231A, 0x26FD),
    (0x1F170, 0x1F251), (0x1F300, 0x1F5FF), (0xFE4E5, 0xFE4EE),
    (0x3030, 0x3030), (0x303D, 0x303D), (0x3297, 0x3297), (0x3299, 0x3299),
    (0x1F6F0, 0x1F6FF), (0x1F7E0, 0x1F7EB), (0x1F900, 0x1F9FF), (0x1FA70, 0x1FAFF),
)


def picture(png):
    image = Image.open(io.BytesIO(png)).convert("RGBA")
    scale = SIZE / max(image.size)
    size = (max(1, round(image.width * scale)), max(1, round(image.height * scale)))
    image = image.resize(size, Image.LANCZOS)
    square = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    square.paste(image, ((SIZE - size[0]) // 2, (SIZE - size[1]) // 2))
    out = io.BytesIO()
    square.save(out, "PNG")
    return out.getvalue()


def main(font_file, output):
    font = TTFont(font_file, lazy=True)
    cmap = font.getBestCmap()
    strike = font["CBDT"].strikeData[0]
    records = []
    for first, last in RANGES:
        for code in range(first, last + 1):
            glyph = strike.get(cmap.get(code))
            if glyph is None or not hasattr(glyph, "imageData"):
                continue
            png = picture(glyph.imageData)
            records.append(struct.pack("<II", code, len(png)) + png)
    with open(output, "wb") as f:
        f.write(b"".join(records))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
