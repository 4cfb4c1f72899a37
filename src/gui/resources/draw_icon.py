#!/usr/bin/env python3
"""Draws the program's icon: a dark-blue tile with four rows of runs, the
runs of one colour standing for repeated bytes. Writes the PNG that the
Qt window and the desktop entry use and the .ico of the Windows window
(src/win32/resources).

    python3 draw_icon.py   (in this folder; needs only the standard library)
"""
import struct
import zlib

BACKGROUND = (32, 56, 112)
EDGE = (18, 32, 70)
RUN_COLOURS = [(250, 196, 64), (230, 236, 245), (96, 184, 240)]
# Each row: runs of (length in eighths of the row, colour index).
ROWS = [
    [(5, 0), (3, 1)],
    [(2, 1), (2, 2), (4, 0)],
    [(6, 2), (2, 1)],
    [(1, 0), (1, 1), (1, 2), (5, 0)],
]


def colour_at(x, y):
    """Colour of the point (x, y) in the unit square, or None outside."""
    r = 0.16  # corner radius
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if d > r:
        return None
    if d > r - 0.035:
        return EDGE
    left, right, top, row_h, gap = 0.16, 0.84, 0.17, 0.13, 0.045
    for i, runs in enumerate(ROWS):
        y0 = top + i * (row_h + gap)
        if y0 <= y < y0 + row_h and left <= x < right:
            pos = (x - left) / (right - left) * 8
            start = 0
            for length, c in runs:
                # a thin gap between runs keeps them apart
                if start + 0.08 <= pos < start + length - 0.08:
                    return RUN_COLOURS[c]
                start += length
            return BACKGROUND
    return BACKGROUND


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            if alpha:
                # colour of the covered part, not darkened by the empty one
                cover = acc[3] // 255
                row += bytes([acc[0] // cover, acc[1] // cover, acc[2] // cover, alpha])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


if __name__ == "__main__":
    with open("velmor-rle-codec.png", "wb") as f:
        f.write(render(128))
    with open("../../win32/resources/velmor-rle-codec.ico", "wb") as f:
        f.write(ico([(s, render(s)) for s in (16, 32, 48, 64)]))
