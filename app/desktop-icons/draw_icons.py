#!/usr/bin/env python3
"""Draws the application icon and writes every icon file of this folder from that one drawing.

Run from anywhere: python3 app/desktop-icons/draw_icons.py. Only the standard library is used.
The outputs are committed; the build does not run this script.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TOP = (22, 139, 150)      # background gradient, top
BOTTOM = (12, 84, 112)    # background gradient, bottom
HOUSE = (250, 250, 247)
LIGHT = (255, 196, 72)    # lit window


def rounded_square(x, y, inset, radius):
    lo, hi = inset, 1.0 - inset
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    has_neg = d1 < 0 or d2 < 0 or d3 < 0
    has_pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (has_neg and has_pos)


def in_rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def sample(x, y):
    """Colour and alpha of the drawing at (x, y) in the unit square, y pointing down."""
    if not rounded_square(x, y, 0.03, 0.21):
        return (0, 0, 0, 0.0)
    t = (y - 0.03) / 0.94
    background = tuple(TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3))
    roof = in_triangle(x, y, (0.50, 0.17), (0.13, 0.50), (0.87, 0.50))
    chimney = in_rect(x, y, 0.64, 0.22, 0.72, 0.40)
    body = in_rect(x, y, 0.24, 0.46, 0.76, 0.82)
    if roof or chimney or body:
        door = in_rect(x, y, 0.43, 0.60, 0.57, 0.82)
        if door:
            return background + (1.0,)
        if (x - 0.50) ** 2 + (y - 0.375) ** 2 <= 0.055 ** 2:
            return LIGHT + (1.0,)
        return HOUSE + (1.0,)
    return background + (1.0,)


def render(size):
    """RGBA rows, top to bottom, averaged over a grid of samples per pixel."""
    grid = 4 if size <= 128 else 2
    step = 1.0 / (size * grid)
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(grid):
                for sx in range(grid):
                    cr, cg, cb, ca = sample((px * grid + sx + 0.5) * step,
                                            (py * grid + sy + 0.5) * step)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a == 0:
                pixels += b"\0\0\0\0"
            else:
                pixels += bytes((round(r / a), round(g / a), round(b / a),
                                 round(255 * a / (grid * grid))))
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def dib(size, rgba):
    """A 32-bit BITMAPINFOHEADER image for an icon: BGRA rows bottom-up, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(mask_stride)
        for x in range(size):
            if rgba[(y * size + x) * 4 + 3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(pixels) + bytes(mask)


def ico(images):
    """images: list of (size, bytes of the image entry)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def main():
    cache = {}

    def image(size):
        if size not in cache:
            cache[size] = render(size)
        return cache[size]

    for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256),
                       ("icon.png", 512)):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(png(size, image(size)))
    entries = [(size, dib(size, image(size))) for size in (16, 24, 32, 48, 64, 128)]
    entries.append((256, png(256, image(256))))
    with open(os.path.join(HERE, "icon.ico"), "wb") as out:
        out.write(ico(entries))


if __name__ == "__main__":
    main()
