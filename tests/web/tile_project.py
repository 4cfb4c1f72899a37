#!/usr/bin/python3
"""Writes a project of three blocks into FOLDER: 16 tiles of 4 bits a pixel
(row-interleaved planes), a palette of 15-bit BGR words, and a map drawn with
them (its view in level.toml), packed by velmor-rle, with 400 bytes of room
for the map to grow. Beside it png.toml: the same map drawn with the tiles of
an indexed PNG file (gfx/font.png, its colour 0 transparent) and the colours
of a true-colour one (colours.png, its pixels in order).

    /usr/bin/python3 tests/web/tile_project.py VELMOR_RLE FOLDER
"""
import struct
import subprocess
import sys
import zlib
from pathlib import Path

tool, folder = sys.argv[1], Path(sys.argv[2])
folder.mkdir(parents=True, exist_ok=True)


def pack(data, kind_map=False):
    source, target = folder / "pack-in.bin", folder / "pack-out.bin"
    source.write_bytes(data)
    subprocess.run([tool, "compress", *(["--map"] if kind_map else []), str(source), str(target)], check=True)
    packed = target.read_bytes()
    source.unlink()
    target.unlink()
    return packed


def tile_pixels(t):
    """Tile t: a diagonal of colour t in a frame of colour 15 - t, over a weave."""
    return [[t if x == y else 15 - t if x in (0, 7) or y in (0, 7) else (x + y + t) % 4 for x in range(8)]
            for y in range(8)]


def png(width, height, rows, colour_type, palette=b"", transparency=b""):
    """A PNG file of 8-bit samples; rows: each row's bytes, unfiltered."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + (chunk(b"PLTE", palette) if palette else b"") +
            (chunk(b"tRNS", transparency) if transparency else b"") + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def tile(t):
    pixels = tile_pixels(t)
    out = bytearray(32)
    for y in range(8):
        for plane in range(4):
            byte = 0
            for x in range(8):
                byte |= ((pixels[y][x] >> plane) & 1) << (7 - x)
            out[(16 if plane >= 2 else 0) + 2 * y + (plane & 1)] = byte
    return bytes(out)


tiles = b"".join(tile(t) for t in range(16))
palette = b""
for p in range(8):
    for i in range(16):
        r, g, b = (i * 2 + p) % 32, (i * 3) % 32, (31 - i * 2 + p * 3) % 32
        palette += struct.pack("<H", r | g << 5 | b << 10)
# Tile numbers in diagonals, a palette every four rows, every third column
# flipped horizontally, and a few tiles past the set (drawn empty).
words = [((r + c) % 16 if (r, c) not in ((13, 19), (13, 20)) else 0x3FF) | ((r // 4) % 8) << 10 |
         (1 << 14 if c % 3 == 0 else 0) for r in range(28) for c in range(40)]
grid = b"".join(w.to_bytes(2, "big") for w in words)

content = bytearray(0x100)
toml = 'file = "level.dat"\n'
for name, data, kind_map in (("font", tiles, False), ("colours", palette, False), ("level", grid, True)):
    offset = len(content)
    packed = pack(data, kind_map)
    content += packed + bytes(16)
    toml += f'\n[[block]]\nname = "{name}"\n' + ('kind = "map"\n' if kind_map else f"size = {len(data)}\n") + \
        f"offset = {offset}\n"
# The map may grow into the free bytes after it; 64 bytes before the blocks
# are free space for blocks that move.
content += bytes(512)
toml += f"room = {len(packed) + 400}\n"
toml += '[block.view]\ntiles = "font"\nformat = "4bpp-interleaved"\npalette = { block = "colours", format = "bgr15" }\n'
toml += '\n[[free]]\noffset = "$C0"\nsize = 0x40\nfill = 0xFF\n'
(folder / "level.dat").write_bytes(bytes(content))
(folder / "level.toml").write_text(toml)

# The same tiles in an indexed PNG, 8 a row (its colours: any 16 distinct
# ones, colour 0 transparent), and 128 colours as the pixels of a true-colour
# PNG, 16 a row.
font_rows = [bytes(tile_pixels(t)[y][x] for t in range(r * 8, r * 8 + 8) for x in range(8))
             for r in range(2) for y in range(8)]
font_colours = b"".join(bytes((17 * i, 255 - 9 * i, (40 * i) % 256)) for i in range(16))
(folder / "gfx").mkdir(exist_ok=True)
(folder / "gfx/font.png").write_bytes(png(64, 16, font_rows, 3, font_colours, b"\0"))
colours = [((i * 37) % 256, (p * 36) % 256, (255 - i * 16) % 256) for p in range(8) for i in range(16)]
colour_rows = [b"".join(bytes(colours[r * 16 + x]) for x in range(16)) for r in range(8)]
(folder / "colours.png").write_bytes(png(16, 8, colour_rows, 2))
(folder / "png.toml").write_text(
    f'file = "level.dat"\n\n[[block]]\nname = "stage"\nkind = "map"\noffset = {offset}\n'
    '[block.view]\ntiles = { file = "gfx/font.png" }\nformat = "4bpp-interleaved"\npalette = { file = "colours.png" }\n')
