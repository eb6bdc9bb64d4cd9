#!/usr/bin/python3
"""Packs poppler-data's Adobe-GB1 CID-to-Unicode table (one hexadecimal value
a line, the line number being the CID) into the resource GB2312: pairs of
little-endian 32-bit integers (CID, Unicode) in ascending CID order, CIDs
without a value left out.

Usage: adobe_gb1.py <Adobe-GB1 file> <output file>
"""
import struct
import sys


def main():
    source, output = sys.argv[1], sys.argv[2]
    pairs = bytearray()
    with open(source, encoding="ascii") as table:
        for cid, line in enumerate(table):
            value = int(line.split()[0], 16) if line.strip() else 0
            if value:
                pairs += struct.pack("<II", cid, value)
    with open(output, "wb") as out:
        out.write(pairs)


if __name__ == "__main__":
    main()
