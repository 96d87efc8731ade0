#!/usr/bin/python3
"""Writes the weather feature's assets from the sources in this tree.

  src/weather/assets/city.json           the city catalogue, from tools/city_catalogue/cities.tsv
  src/weather/assets/images/weather/*.png one icon per condition key, drawn here
  src/weather/weather_assets.qrc

The catalogue rows (weather-service ids, Chinese and pinyin names, province, superior
city, city-centre coordinates rounded to four decimals) are hand-compiled facts.
The icons are simple shapes rasterised with 4x supersampling; no image library needed.
Usage: gen_weather_assets.py [--check]   (--check: fail when a written file would change)
"""
import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TSV = os.path.join(ROOT, "tools", "city_catalogue", "cities.tsv")
OUT = os.path.join(ROOT, "src", "weather")
KEYS = ["qing", "yun", "yin", "yu", "xue", "lei", "wu", "shachen", "bingbao"]
SIZE = 64
SS = 4


def catalogue():
    rows = []
    with open(TSV, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            p = line.split("\t")
            rows.append({"id": p[0], "cityZh": p[1], "cityEn": p[2], "provinceZh": p[3], "provinceEn": p[4],
                         "leaderZh": p[5], "leaderEn": p[6], "lat": p[7], "lon": p[8]})
    return (json.dumps(rows, ensure_ascii=False, indent=1) + "\n").encode("utf-8")


class Canvas:
    def __init__(self):
        n = SIZE * SS
        self.n = n
        self.px = [[(0, 0, 0, 0)] * n for _ in range(n)]

    def fill(self, inside, colour):
        n = self.n
        for y in range(n):
            fy = (y + 0.5) / SS
            row = self.px[y]
            for x in range(n):
                if inside((x + 0.5) / SS, fy):
                    row[x] = colour

    def circle(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r, w, colour):
        self.fill(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2, colour)

    def segment(self, x1, y1, x2, y2, w, colour):
        dx, dy = x2 - x1, y2 - y1
        ll = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / ll))
            return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= w / 2
        self.fill(inside, colour)

    def polygon(self, pts, colour):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.fill(inside, colour)

    def png(self):
        raw = bytearray()
        for y in range(SIZE):
            raw.append(0)
            for x in range(SIZE):
                acc = [0, 0, 0, 0]
                for sy in range(SS):
                    row = self.px[y * SS + sy]
                    for sx in range(SS):
                        r, g, b, a = row[x * SS + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3]
                if a == 0:
                    raw += b"\0\0\0\0"
                else:
                    raw += bytes([round(acc[0] / a), round(acc[1] / a), round(acc[2] / a), round(a / (SS * SS))])

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
            chunk(b"IEND", b"")


SUN = (255, 183, 77, 255)
CLOUD = (236, 241, 246, 255)
GREY = (158, 172, 184, 255)
BLUE = (79, 195, 247, 255)
SNOW = (225, 245, 254, 255)
BOLT = (255, 213, 79, 255)
SAND = (215, 170, 110, 255)


def cloud(c, colour, dy=0):
    c.circle(24, 32 + dy, 11, colour)
    c.circle(36, 27 + dy, 14, colour)
    c.circle(46, 35 + dy, 9, colour)
    c.polygon([(14, 36 + dy), (54, 36 + dy), (54, 44 + dy), (14, 44 + dy)], colour)
    c.circle(14, 38 + dy, 6, colour)


def draw(key):
    c = Canvas()
    if key == "qing":
        for i in range(8):
            a = i * math.pi / 4
            c.segment(32 + 17 * math.cos(a), 32 + 17 * math.sin(a), 32 + 26 * math.cos(a), 32 + 26 * math.sin(a), 4, SUN)
        c.circle(32, 32, 12, SUN)
    elif key == "yun":
        c.circle(22, 22, 10, SUN)
        cloud(c, CLOUD, 6)
    elif key == "yin":
        cloud(c, GREY, 2)
    elif key in ("yu", "lei", "bingbao", "xue"):
        cloud(c, GREY if key != "xue" else CLOUD, -6)
        if key == "yu":
            for x in (22, 32, 42):
                c.segment(x, 44, x - 4, 56, 3.5, BLUE)
        elif key == "lei":
            c.polygon([(34, 38), (24, 50), (31, 50), (27, 60), (40, 46), (33, 46), (37, 38)], BOLT)
        elif key == "bingbao":
            for x, y in ((22, 48), (33, 54), (44, 48)):
                c.circle(x, y, 4, SNOW)
        else:
            for x, y in ((22, 48), (33, 54), (44, 48)):
                for i in range(3):
                    a = i * math.pi / 3
                    c.segment(x - 4 * math.cos(a), y - 4 * math.sin(a), x + 4 * math.cos(a), y + 4 * math.sin(a), 1.8, SNOW)
    elif key == "wu":
        for i, y in enumerate((22, 30, 38, 46)):
            c.segment(12 + (i % 2) * 4, y, 52 - ((i + 1) % 2) * 4, y, 4, GREY)
    elif key == "shachen":
        for y, x2 in ((24, 46), (32, 54), (40, 42)):
            c.segment(12, y, x2, y, 4, SAND)
        c.ring(46, 30, 6, 3, SAND)
    return c.png()


def outputs():
    files = {os.path.join(OUT, "assets", "city.json"): catalogue()}
    for key in KEYS:
        files[os.path.join(OUT, "assets", "images", "weather", key + ".png")] = draw(key)
    qrc = ["<RCC>", '  <qresource prefix="/">', "    <file>assets/city.json</file>"]
    qrc += ["    <file>assets/images/weather/%s.png</file>" % k for k in KEYS]
    qrc += ["  </qresource>", "</RCC>", ""]
    files[os.path.join(OUT, "weather_assets.qrc")] = "\n".join(qrc).encode("utf-8")
    return files


def main():
    check = "--check" in sys.argv
    stale = []
    for path, data in outputs().items():
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old == data:
            continue
        if check:
            stale.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("out of date: " + ", ".join(os.path.relpath(p, ROOT) for p in stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
