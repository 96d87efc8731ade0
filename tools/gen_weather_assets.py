#!/usr/bin/python3
"""Writes the weather feature's assets from the sources in this tree.

  src/weather/assets/city.json           the city catalogue, from the tables in tools/city_catalogue/
  src/weather/assets/images/weather/*.png one icon per condition key, drawn here
  src/weather/weather_assets.qrc

The catalogue: the hand-compiled places of cities.tsv (the weather service's own ids, among them
the popular cities), then every prefecture city and county-level division of the GB/T 2260 list
(divisions.tsv) that cities.tsv does not already hold, with pinyin names (pinyin.tsv, readings.tsv)
and the point of its seat (coordinates.tsv). tools/city_catalogue/README.md names the sources.

Ids. A weather-service id is "101" + PP + CC + DD, nine digits: PP the province, CC the prefecture
within it, DD the place within the prefecture ("01" the prefecture city itself). In the four
municipalities CC counts the districts and DD is "00". The rows of cities.tsv keep their ids and
fix PP for each province and CC for the prefectures they lie in. A new row takes:
  - a prefecture (or a county-level city directly under its province) without a CC yet: the
    smallest CC not taken in its province, prefectures in code order;
  - a prefecture city: DD "01", unless cities.tsv already has it;
  - a county or district: the smallest DD from "02" not taken in its prefecture, in code order;
  - a municipality district: the smallest CC from "02" not taken in its municipality, DD "00".
So every id is unique, and a new division later in the list never moves an existing id.
The icons are simple shapes rasterised with 4x supersampling; no image library needed.
Usage: gen_weather_assets.py [--check]   (--check: fail when a written file would change)
"""
import json
import math
import os
import struct
from collections import Counter
import sys
import unicodedata
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, "tools", "city_catalogue")
OUT = os.path.join(ROOT, "src", "weather")
KEYS = ["qing", "yun", "yin", "yu", "xue", "lei", "wu", "shachen", "bingbao"]
SIZE = 64
SS = 4


FIELDS = ["id", "cityZh", "cityEn", "provinceZh", "provinceEn", "leaderZh", "leaderEn", "lat", "lon"]
MUNICIPALITIES = ("11", "12", "31", "50")
# Ethnic groups named in autonomous divisions' names ("延边朝鲜族自治州" is called 延边).
ETHNIC = ["蒙古", "回", "藏", "维吾尔", "苗", "彝", "壮", "布依", "朝鲜", "满", "侗", "瑶", "白", "土家", "哈尼",
          "哈萨克", "傣", "黎", "傈僳", "佤", "畲", "拉祜", "水", "东乡", "纳西", "景颇", "柯尔克孜", "土", "达斡尔",
          "仫佬", "羌", "布朗", "撒拉", "毛南", "仡佬", "锡伯", "阿昌", "普米", "塔吉克", "怒", "乌孜别克",
          "俄罗斯", "鄂温克", "德昂", "保安", "裕固", "京", "塔塔尔", "独龙", "鄂伦春", "赫哲", "门巴", "珞巴",
          "基诺"]


def table(name):
    with open(os.path.join(CATALOGUE, name), encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]


def short_name(title):
    """The name a place goes by: without its rank ("海淀区" is 海淀) and, for an autonomous
    division, without the peoples it is named for. One-character names keep their rank (涉县)."""
    for suffix in ("特别行政区", "自治区", "自治州", "自治县", "自治旗"):
        if title.endswith(suffix):
            name = title[: -len(suffix)]
            stripped = True
            while stripped:
                stripped = False
                for people in sorted(ETHNIC, key=len, reverse=True):
                    for tail in (people + "族", people if len(people) > 1 else None):
                        if tail and name.endswith(tail) and len(name) - len(tail) >= 2:
                            name = name[: -len(tail)]
                            stripped = True
            return name
    for suffix in ("新区", "林区", "地区", "省", "市", "区", "县", "旗", "盟"):
        if title.endswith(suffix) and len(title) - len(suffix) >= 2 and not title.endswith("矿区"):
            return title[: -len(suffix)]
    return title


class Pinyin:
    """Pinyin of a place name: place-name readings (whole names first), else the character's
    common reading, tone marks dropped; syllables joined, a syllable opening with a vowel after
    the first set off with an apostrophe (Xi'an)."""

    def __init__(self):
        self.chars = {c: self.plain(r) for c, r in table("pinyin.tsv")}
        self.words = {}
        for text, reading in table("readings.tsv"):
            (self.chars if len(text) == 1 else self.words)[text] = reading
        self.longest = max(map(len, self.words))

    @staticmethod
    def plain(reading):
        return unicodedata.normalize("NFD", reading).encode("ascii", "ignore").decode().replace("u\u0308", "v")

    def __call__(self, text):
        syllables = []
        i = 0
        while i < len(text):
            for n in range(min(self.longest, len(text) - i), 1, -1):
                if text[i:i + n] in self.words:
                    syllables += self.words[text[i:i + n]].split()
                    i += n
                    break
            else:
                if text[i] not in self.chars:
                    raise SystemExit("no reading for %s in %s" % (text[i], text))
                syllables.append(self.chars[text[i]])
                i += 1
        out = syllables[0]
        for s in syllables[1:]:
            out += ("'" if s[0] in "aoe" else "") + s
        return out[0].upper() + out[1:]


def catalogue():
    rows = [dict(zip(FIELDS, p)) for p in table("cities.tsv")]
    divisions = dict(table("divisions.tsv"))
    points = {code: (lat, lon) for code, lat, lon, _ in table("coordinates.tsv")}
    pinyin = Pinyin()
    latin = {r["leaderZh"]: r["leaderEn"] for r in rows}  # the hand-compiled rows' names stand

    def unit(code):
        """The prefecture-level unit a county lies in: its prefecture, or itself when it stands
        directly under its province (code xx90xx), or the municipality."""
        if code[:2] in MUNICIPALITIES:
            return code[:2] + "0000"
        return code if code[2:4] == "90" else code[:4] + "00"

    provinces = {}  # GB province prefix -> (weather PP, short name, Latin name)
    for code, title in divisions.items():
        if code.endswith("0000"):
            for r in rows:
                if r["provinceZh"] == short_name(title):
                    provinces[code[:2]] = (r["id"][3:5], r["provinceZh"], r["provinceEn"])

    # Which division each hand-compiled row stands for, so that it is not added twice and its id
    # fixes the prefecture numbers around it.
    taken = set()   # division codes cities.tsv holds
    cc = {}         # prefecture-level unit -> CC
    used = {}       # (PP, CC) -> DDs taken, or PP -> CCs taken in a municipality
    listed = {provinces[c[:2]][0] for c in divisions if not c.endswith("0000") and c[:2] in provinces}
    unplaced = []  # rows of cities.tsv below a province that stand for no division
    for r in rows:
        pp, c, d = r["id"][3:5], r["id"][5:7], r["id"][7:9]
        placed = r["provinceZh"] == r["cityZh"] or pp not in listed  # a municipality; Taiwan lists no places
        used.setdefault((pp, c), set()).add(d)
        used.setdefault(pp, set()).add(c)
        for code, title in divisions.items():
            if code[:2] not in provinces or provinces[code[:2]][0] != pp or code.endswith("0000"):
                continue
            parent = divisions.get(unit(code), "")
            if short_name(title) == r["cityZh"] and (
                    code == unit(code) or r["leaderZh"] in (parent, short_name(parent))):
                taken.add(code)
                cc.setdefault(unit(code), c)
                placed = True
        if not placed:
            unplaced.append(r["cityZh"])
    if unplaced:
        raise SystemExit("cities.tsv rows that stand for no division: " + " ".join(unplaced))
    for code in sorted(divisions):
        if code.endswith("0000") or code[:2] not in provinces or code[:2] in MUNICIPALITIES:
            continue
        u = unit(code)
        if u not in cc:
            pp = provinces[code[:2]][0]
            cc[u] = next("%02d" % n for n in range(1, 100) if "%02d" % n not in used[pp])
            used[pp].add(cc[u])

    shared = Counter((unit(code), short_name(title)) for code, title in divisions.items())
    for code in sorted(divisions):
        if code in taken or code.endswith("0000") or code[:2] not in provinces:
            continue
        title = divisions[code]
        pp, province_zh, province_en = provinces[code[:2]]
        u = unit(code)
        leader = divisions[u]
        if code[:2] in MUNICIPALITIES:
            c = next("%02d" % n for n in range(2, 100) if "%02d" % n not in used[pp])
            used[pp].add(c)
            ident = "101" + pp + c + "00"
        else:
            if code == u and not title.endswith("市"):
                continue  # an autonomous prefecture, region or league: its counties are the places
            dds = used.setdefault((pp, cc[u]), set())
            first = 1 if code == u else 2
            d = next("%02d" % n for n in range(first, 100) if "%02d" % n not in dds)
            dds.add(d)
            ident = "101" + pp + cc[u] + d
        name = short_name(title)
        if code != u and (name == short_name(leader) or shared[(u, name)] > 1):
            name = title  # 承德县 beside the city of 承德, 伊宁市 beside 伊宁县
        leader_name = short_name(leader) if leader.endswith("市") else leader
        lat, lon = points.get(code, ("", ""))
        rows.append({"id": ident, "cityZh": name, "cityEn": pinyin(name), "provinceZh": province_zh,
                     "provinceEn": province_en, "leaderZh": leader_name,
                     "leaderEn": latin.get(leader_name) or pinyin(short_name(leader)),
                     "lat": lat, "lon": lon})
    ids = [r["id"] for r in rows]
    if len(set(ids)) != len(ids):
        raise SystemExit("duplicate ids in the city catalogue")
    rows.sort(key=lambda r: r["id"])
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
