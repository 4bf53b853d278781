#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the advance widths of a TrueType font's characters (in font units,
with the font's units per em), read from its cmap and hmtx tables, as the
C++ table of src/report/text_widths.cpp.

  tools/font_widths.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
                       /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
"""
import struct
import sys

# The characters a plot's text is made of: printable ASCII, Latin-1 (the
# letters of code page 437 among them), the ellipsis, the minus sign, the
# square root and plus-minus of the descriptions.
CODE_POINTS = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x2026, 0x2212, 0x221A]


def tables(data):
    count = struct.unpack_from(">H", data, 4)[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        found[tag.decode()] = (offset, length)
    return found


def glyph_of(data, cmap_offset):
    count = struct.unpack_from(">H", data, cmap_offset + 2)[0]
    for i in range(count):
        platform, encoding, offset = struct.unpack_from(">HHI", data, cmap_offset + 4 + 8 * i)
        sub = cmap_offset + offset
        if platform == 3 and encoding == 1 and struct.unpack_from(">H", data, sub)[0] == 4:
            break
    else:
        sys.exit("no Unicode BMP cmap (format 4)")
    segments = struct.unpack_from(">H", data, sub + 6)[0] // 2
    ends = struct.unpack_from(">%dH" % segments, data, sub + 14)
    starts_at = sub + 16 + 2 * segments
    starts = struct.unpack_from(">%dH" % segments, data, starts_at)
    deltas = struct.unpack_from(">%dh" % segments, data, starts_at + 2 * segments)
    ranges_at = starts_at + 4 * segments
    ranges = struct.unpack_from(">%dH" % segments, data, ranges_at)

    def glyph(code):
        for s in range(segments):
            if starts[s] <= code <= ends[s]:
                if ranges[s] == 0:
                    return (code + deltas[s]) & 0xFFFF
                at = ranges_at + 2 * s + ranges[s] + 2 * (code - starts[s])
                g = struct.unpack_from(">H", data, at)[0]
                return (g + deltas[s]) & 0xFFFF if g else 0
        return 0

    return glyph


def widths(path):
    data = open(path, "rb").read()
    t = tables(data)
    units_per_em = struct.unpack_from(">H", data, t["head"][0] + 18)[0]
    metrics = struct.unpack_from(">H", data, t["hhea"][0] + 34)[0]
    glyph = glyph_of(data, t["cmap"][0])

    def advance(g):
        return struct.unpack_from(">H", data, t["hmtx"][0] + 4 * min(g, metrics - 1))[0]

    return units_per_em, [(c, advance(glyph(c))) for c in CODE_POINTS]


def main():
    regular, bold = (widths(p) for p in sys.argv[1:3])
    assert regular[0] == bold[0]
    print("constexpr int kUnitsPerEm = %d;" % regular[0])
    print("constexpr CharacterWidths kWidths[] = {")
    for (code, normal), (_, heavy) in zip(regular[1], bold[1]):
        print("    {0x%04X, %d, %d}," % (code, normal, heavy))
    print("};")


main()
