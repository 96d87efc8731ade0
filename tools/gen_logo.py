#!/usr/bin/env python3
"""Draws the app's logo, src/app/assets/images/logo_transparent.png.

A rounded blue calendar sheet with two binder rings, a white day grid and the
orange accent dot, on a transparent background; standard library only.
"""
import math
import pathlib
import struct
import zlib

SIZE = 512
BLUE = (22, 119, 242)
BLUE_DARK = (12, 86, 196)
ORANGE = (255, 161, 38)
WHITE = (255, 255, 255)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) - r


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def cover(d):
    return max(0.0, min(1.0, 0.5 - d))


def over(dst, src, a):
    if a <= 0:
        return dst
    r, g, b, da = dst
    out_a = a + da * (1 - a)
    if out_a <= 0:
        return (0, 0, 0, 0)
    mix = lambda s, d: (s * a + d * da * (1 - a)) / out_a
    return (mix(src[0], r), mix(src[1], g), mix(src[2], b), out_a)


def pixel(x, y):
    px = (0.0, 0.0, 0.0, 0.0)
    sheet = rounded_rect(x, y, 64, 84, 448, 456, 88)
    shade = (y - 84) / 372
    body = tuple(BLUE[i] * (1 - shade * 0.35) + BLUE_DARK[i] * shade * 0.35 for i in range(3))
    px = over(px, body, cover(sheet))
    band = rounded_rect(x, y, 64, 84, 448, 196, 88) if y < 196 else 1e9
    px = over(px, BLUE_DARK, cover(max(band, sheet)) * 0.55)
    for cx in (168, 344):
        px = over(px, WHITE, cover(rounded_rect(x, y, cx - 18, 52, cx + 18, 140, 18)))
    for row in range(3):
        for col in range(4):
            cx = 136 + col * 80
            cy = 252 + row * 66
            if row == 2 and col == 3:
                continue
            px = over(px, WHITE, cover(rounded_rect(x, y, cx - 24, cy - 20, cx + 24, cy + 20, 12)) * 0.92)
    px = over(px, ORANGE, cover(circle(x, y, 376, 384, 34)))
    return px


def main():
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            row += bytes((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)))
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    out = pathlib.Path(__file__).resolve().parent.parent / "src" / "app" / "assets" / "images" / "logo_transparent.png"
    out.write_bytes(png)


if __name__ == "__main__":
    main()
