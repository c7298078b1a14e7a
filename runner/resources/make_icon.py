#!/usr/bin/env python3
"""Draws the TORQUENIX program icon and writes it as a Windows .ico file.

Usage: make_icon.py OUTPUT.ico

The picture is a blue rounded tile carrying an amber gear with a white "T"
over it. Every size is rendered from the same shape description (signed
distance functions, so edges get one pixel of anti-aliasing at any size)
rather than scaled from one bitmap, which keeps the small sizes crisp.

Each image is stored as a 32-bit BMP DIB (BITMAPINFOHEADER, straight alpha
BGRA plus a 1-bit AND mask), never as PNG: the window class and older shell
code load the icon through paths that expect bitmaps. Only the standard
library is used, so any Python 3 can run this at build time.
"""

import math
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 96, 128, 256)

TILE_TOP = (0x2B, 0x5C, 0x8A)
TILE_BOTTOM = (0x10, 0x29, 0x47)
GEAR = (0xF5, 0xA6, 0x23)
T_EDGE = (0x0C, 0x1F, 0x36)
T_FACE = (0xFF, 0xFF, 0xFF)

GEAR_TEETH = 8


# Shapes: signed distance in unit-square coordinates (x right, y down),
# negative inside.

def box(x, y, cx, cy, hw, hh, radius=0.0):
    qx = abs(x - cx) - hw + radius
    qy = abs(y - cy) - hh + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def tile(x, y):
    return box(x, y, 0.5, 0.5, 0.47, 0.47, radius=0.18)


def gear(x, y):
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    # Fold the angle into one tooth's sector so a single box describes all teeth.
    sector = 2.0 * math.pi / GEAR_TEETH
    a = (math.atan2(dy, dx) + sector / 2.0) % sector - sector / 2.0
    tooth = box(r * math.cos(a), r * math.sin(a), 0.35, 0.0, 0.055, 0.06, radius=0.015)
    body = r - 0.31
    hole = 0.2 - r
    return max(min(body, tooth), hole)


def letter_t(x, y):
    bar = box(x, y, 0.5, 0.355, 0.205, 0.06, radius=0.015)
    stem = box(x, y, 0.5, 0.57, 0.065, 0.215, radius=0.015)
    return min(bar, stem)


def letter_t_edge(x, y):
    return letter_t(x, y) - 0.03


def coverage(distance, size):
    return min(max(0.5 - distance * size, 0.0), 1.0)


def over(dst, colour, alpha):
    """Composites colour with coverage alpha over dst, all in straight alpha."""
    r, g, b, a = dst
    out_a = alpha + a * (1.0 - alpha)
    if out_a == 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    keep = a * (1.0 - alpha)
    return (
        (colour[0] * alpha + r * keep) / out_a,
        (colour[1] * alpha + g * keep) / out_a,
        (colour[2] * alpha + b * keep) / out_a,
        out_a,
    )


def render(size):
    """Returns size rows, top first, of (r, g, b, a) byte tuples."""
    rows = []
    for j in range(size):
        y = (j + 0.5) / size
        shade = y
        tile_colour = tuple(t + (b - t) * shade for t, b in zip(TILE_TOP, TILE_BOTTOM))
        row = []
        for i in range(size):
            x = (i + 0.5) / size
            pixel = (0.0, 0.0, 0.0, 0.0)
            pixel = over(pixel, tile_colour, coverage(tile(x, y), size))
            pixel = over(pixel, GEAR, coverage(gear(x, y), size))
            pixel = over(pixel, T_EDGE, coverage(letter_t_edge(x, y), size))
            pixel = over(pixel, T_FACE, coverage(letter_t(x, y), size))
            row.append(tuple(int(round(c)) for c in pixel[:3]) + (int(round(pixel[3] * 255.0)),))
        rows.append(row)
    return rows


def dib(size, rows):
    """Encodes one icon image: BITMAPINFOHEADER, BGRA rows, AND mask rows."""
    mask_stride = (size + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    # DIB rows run bottom-up.
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
        bits = bytearray(mask_stride)
        for i, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    # The height counts the colour bitmap and the mask stacked together.
    header = struct.pack(
        "<IiiHHIIiiII",
        40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico(images):
    """Wraps (size, dib) pairs in the ICONDIR container."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = bytearray()
    data = bytearray()
    for size, image in images:
        # A dimension byte of 0 means 256.
        side = size % 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + bytes(entries) + bytes(data)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_icon.py OUTPUT.ico\n")
        return 2
    images = [(size, dib(size, render(size))) for size in SIZES]
    with open(argv[1], "wb") as out:
        out.write(ico(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
