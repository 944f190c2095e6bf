#!/usr/bin/env python3
"""Draws Tesmora's window icon: a glossy light-blue disc with a white arrow
pointing down into a tray, 32 x 32 in 256 colours. Writes app/tesmora.ico.
Run it again only to change the picture; the build uses the checked-in file."""
import math
import os
import struct

SIZE = 32


def pixel(x, y):
    """RGB and opacity of one pixel, sampled 4 x 4 for smooth edges."""
    cover = 0
    r = g = b = 0.0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            dx, dy = px - 16, py - 16
            d = math.hypot(dx, dy)
            if d > 15:
                continue
            cover += 1
            # Light blue, lighter towards the top, with a darker rim.
            t = py / SIZE
            cr, cg, cb = 90 + 110 * (1 - t), 160 + 80 * (1 - t), 235 + 20 * (1 - t)
            if d > 13.5:
                cr, cg, cb = 40, 100, 190
            # Gloss on the upper half.
            if dy < 0 and math.hypot(dx, dy + 6) < 10:
                cr, cg, cb = (cr + 255) / 2, (cg + 255) / 2, (cb + 255) / 2
            # The arrow: a shaft and a head, and a tray under it.
            shaft = abs(dx) <= 2.5 and -9 <= dy <= 2
            head = 1 <= dy <= 8 and abs(dx) <= (8 - dy)
            tray = 9 <= dy <= 10.5 and abs(dx) <= 8
            if shaft or head or tray:
                cr, cg, cb = 255, 255, 255
            r += cr
            g += cg
            b += cb
    if cover == 0:
        return None
    return (round(r / cover), round(g / cover), round(b / cover)), cover >= 8


def main():
    pixels = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    # A palette of the colours used (few enough for 256 entries after
    # quantising to 4 levels of low bits).
    palette = []
    index = {}
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            p = pixels[y][x]
            if p is None or not p[1]:
                row.append((0, False))
                continue
            c = tuple(v & 0xF8 for v in p[0])
            if c not in index:
                if len(palette) >= 255:
                    c = min(palette, key=lambda q: sum((a - b) ** 2 for a, b in zip(q, c)))
                else:
                    index[c] = len(palette) + 1
                    palette.append(c)
            row.append((index[c], True))
        rows.append(row)
    pal = [(0, 0, 0)] + palette
    pal += [(0, 0, 0)] * (256 - len(pal))

    xor = bytearray()
    for y in reversed(range(SIZE)):
        xor += bytes(i for i, _ in rows[y])
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if not rows[y][x][1]:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    palette_bytes = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in pal)
    image = header + palette_bytes + xor + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    out = os.path.join(os.path.dirname(__file__), "..", "app", "tesmora.ico")
    with open(out, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main()
