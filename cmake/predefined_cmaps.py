#!/usr/bin/env python3
"""Packs the predefined CMaps of poppler-data into one compact resource.

Usage: predefined_cmaps.py <cMap folder> <output file>

Every file under the folder is read as a PostScript CMap. The output is
"QCM2", then unsigned LEB128 numbers: the count of maps, for each map its
name (length, ASCII bytes), offset and size of its block from the end of the
index; then the blocks. A block holds the code width in bytes, the count of
code-space ranges and each range (its width in bytes, low and high code), the parent map
named by usecmap (length and bytes, 0 when none), the count of records and the
records: a kind (0: a range mapped to consecutive values, 1: one code mapped
to a text of UTF-16 units), the start as a zigzag delta from the previous
record's start, then for kind 0 the range length minus one and the first value,
for kind 1 the count of units and the units. notdef ranges are left out.
"""
import os
import re
import sys

TOKEN = re.compile(rb"<[0-9A-Fa-f\s]*>|\[|\]|/[^\s/<>\[\]()]+|\([^)]*\)|[^\s/<>\[\]()]+")


def uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def zigzag(value):
    return (value << 1) if value >= 0 else ((-value << 1) - 1)


def hex_bytes(token):
    digits = re.sub(rb"\s", b"", token[1:-1])
    if len(digits) % 2:
        digits += b"0"
    return bytes.fromhex(digits.decode("ascii"))


def code_of(token):
    return int.from_bytes(hex_bytes(token), "big")


def units_of(token):
    data = hex_bytes(token)
    if len(data) % 2:
        data = b"\0" + data
    return [int.from_bytes(data[i:i + 2], "big") for i in range(0, len(data), 2)]


def single_value(units):
    """The code point of a text of one character, None for a longer text."""
    if len(units) == 1:
        return units[0]
    if len(units) == 2 and 0xD800 <= units[0] < 0xDC00 and 0xDC00 <= units[1] < 0xE000:
        return 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00)
    return None


class CMap:
    def __init__(self):
        self.code_bytes = 1
        self.code_spaces = []  # (bytes, low, high)
        self.parent = b""
        self.ranges = []      # (start, end, value)
        self.texts = []       # (code, units)

    def add_text(self, code, units):
        value = single_value(units)
        if value is None:
            self.texts.append((code, units))
        else:
            self.ranges.append((code, code, value))


def parse(data):
    tokens = TOKEN.findall(re.sub(rb"%[^\r\n]*", b"", data))
    cmap = CMap()
    i = 0
    while i < len(tokens):
        token = tokens[i]
        if token == b"usecmap" and i > 0 and tokens[i - 1].startswith(b"/"):
            cmap.parent = tokens[i - 1][1:]
        elif token == b"begincodespacerange":
            i += 1
            while tokens[i] != b"endcodespacerange":
                width = len(hex_bytes(tokens[i + 1]))
                cmap.code_bytes = max(cmap.code_bytes, width)
                cmap.code_spaces.append((width, code_of(tokens[i]), code_of(tokens[i + 1])))
                i += 2
        elif token == b"begincidrange":
            i += 1
            while tokens[i] != b"endcidrange":
                cmap.ranges.append((code_of(tokens[i]), code_of(tokens[i + 1]), int(tokens[i + 2])))
                i += 3
        elif token == b"begincidchar":
            i += 1
            while tokens[i] != b"endcidchar":
                code = code_of(tokens[i])
                cmap.ranges.append((code, code, int(tokens[i + 1])))
                i += 2
        elif token == b"beginbfchar":
            i += 1
            while tokens[i] != b"endbfchar":
                cmap.add_text(code_of(tokens[i]), units_of(tokens[i + 1]))
                i += 2
        elif token == b"beginbfrange":
            i += 1
            while tokens[i] != b"endbfrange":
                start, end = code_of(tokens[i]), code_of(tokens[i + 1])
                if tokens[i + 2] == b"[":
                    i += 3
                    code = start
                    while tokens[i] != b"]":
                        cmap.add_text(code, units_of(tokens[i]))
                        code += 1
                        i += 1
                    i += 1
                    continue
                units = units_of(tokens[i + 2])
                value = single_value(units)
                if value is not None:
                    cmap.ranges.append((start, end, value))
                else:
                    for offset in range(end - start + 1):
                        cmap.texts.append((start + offset, units[:-1] + [units[-1] + offset]))
                i += 3
        elif token == b"beginnotdefrange":
            while tokens[i] != b"endnotdefrange":
                i += 1
        i += 1
    return cmap


def block(cmap):
    records = [(start, 0, (end - start, value)) for start, end, value in cmap.ranges]
    records += [(code, 1, units) for code, units in cmap.texts]
    records.sort(key=lambda record: record[0])
    out = bytearray(uleb(cmap.code_bytes) + uleb(len(cmap.code_spaces)))
    for width, low, high in cmap.code_spaces:
        out += uleb(width) + uleb(low) + uleb(high)
    out += uleb(len(cmap.parent)) + cmap.parent + uleb(len(records))
    previous = 0
    for start, kind, payload in records:
        out += uleb(kind) + uleb(zigzag(start - previous))
        previous = start
        if kind == 0:
            out += uleb(payload[0]) + uleb(payload[1])
        else:
            out += uleb(len(payload)) + b"".join(uleb(unit) for unit in payload)
    return bytes(out)


def main():
    folder, output = sys.argv[1], sys.argv[2]
    maps = {}
    for root, _, files in os.walk(folder):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                maps[name] = block(parse(f.read()))
    index = bytearray(uleb(len(maps)))
    blobs = bytearray()
    for name in sorted(maps):
        index += uleb(len(name)) + name.encode("ascii") + uleb(len(blobs)) + uleb(len(maps[name]))
        blobs += maps[name]
    with open(output, "wb") as f:
        f.write(b"QCM2" + bytes(index) + bytes(blobs))


if __name__ == "__main__":
    main()
