#!/usr/bin/python3
"""Copies the Material icons the app draws into the tree.

Reads the names in tools/material_icons.txt, takes each SVG from the npm package
@material-design-icons/svg (filled or outlined style) and its code point from the
icon font of @material-design-icons/font (the ligature of the name), and writes
  src/common/ui/icons/material/<name>.svg
  src/common/ui/icons/material_icons.qrc
  src/common/material_icon_table.cpp
An icon the SVG package lacks (such as eco) is drawn from the font's glyph.
Both packages are Apache-2.0. Needs npm, python3-fonttools and python3-brotli.
A line "name = source" gives an icon the app's name for another name of the set.
Usage: gen_material_icons.py [--packages DIR]   (DIR holds svg/ and font/ unpacked)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.ttLib import TTFont

VERSION = "0.14.15"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUFFIX = "_outlined"


def fetch(dest):
    for pkg, sub in (("svg", "svg"), ("font", "font")):
        out = subprocess.run(["npm", "pack", f"@material-design-icons/{pkg}@{VERSION}", "--silent"], cwd=dest,
                             check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]
        with tarfile.open(os.path.join(dest, out)) as tar:
            tar.extractall(os.path.join(dest, sub), filter="data") if sys.version_info >= (3, 12) else tar.extractall(
                os.path.join(dest, sub))


def ligature_codepoints(font_path):
    """Name -> code point, from the font's ligatures and its character map."""
    font = TTFont(font_path)
    glyph_to_cp = {}
    for cp, glyph in font.getBestCmap().items():
        if cp >= 0xE000:
            glyph_to_cp.setdefault(glyph, cp)
    cmap = font.getBestCmap()
    char_of = {glyph: chr(cp) for cp, glyph in cmap.items() if cp < 0xE000}
    names = {}
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            if sub.LookupType == 7:
                sub = sub.ExtSubTable
            if not hasattr(sub, "ligatures"):
                continue
            for first, ligs in sub.ligatures.items():
                for lig in ligs:
                    seq = [first] + list(lig.Component)
                    if all(g in char_of for g in seq) and lig.LigGlyph in glyph_to_cp:
                        names.setdefault("".join(char_of[g] for g in seq), glyph_to_cp[lig.LigGlyph])
    return names


def glyph_svg(font_path, cp):
    """The font's glyph for the code point as a 24 x 24 SVG (the glyphs fill a y-up em square)."""
    font = TTFont(font_path)
    em = font["head"].unitsPerEm
    pen = SVGPathPen(font.getGlyphSet())
    font.getGlyphSet()[font.getBestCmap()[cp]].draw(pen)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 {em} {em}">'
            f'<path transform="matrix(1 0 0 -1 0 {em})" d="{pen.getCommands()}"/></svg>')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packages")
    args = parser.parse_args()
    wanted = []
    with open(os.path.join(ROOT, "tools", "material_icons.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                # "name = source": the app's name for an icon stored under another name.
                name, _, source = (part.strip() for part in line.partition("="))
                if name not in [w[0] for w in wanted]:
                    wanted.append((name, source or name))
    with tempfile.TemporaryDirectory() as tmp:
        pkgs = args.packages
        if not pkgs:
            fetch(tmp)
            pkgs = tmp
        font_files = {
            "filled": os.path.join(pkgs, "font", "package", "material-icons.woff2"),
            "outlined": os.path.join(pkgs, "font", "package", "material-icons-outlined.woff2"),
        }
        fonts = {style: ligature_codepoints(path) for style, path in font_files.items()}
        out_dir = os.path.join(ROOT, "src", "common", "ui", "icons", "material")
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
        shutil.copyfile(os.path.join(pkgs, "svg", "package", "LICENSE"), os.path.join(out_dir, "LICENSE"))
        rows = []
        for name, source in wanted:
            style, base = ("outlined", source[: -len(SUFFIX)]) if source.endswith(SUFFIX) else ("filled", source)
            svg = os.path.join(pkgs, "svg", "package", style, base + ".svg")
            if base not in fonts[style]:
                sys.exit(f"no code point for {style} {base}")
            if os.path.exists(svg):
                shutil.copyfile(svg, os.path.join(out_dir, name + ".svg"))
            else:
                with open(os.path.join(out_dir, name + ".svg"), "w", encoding="utf-8") as f:
                    f.write(glyph_svg(font_files[style], fonts[style][base]))
            rows.append((name, fonts[style][base], style))
    with open(os.path.join(ROOT, "src", "common", "ui", "icons", "material_icons.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/icons/material">\n')
        for name, _, _ in rows:
            f.write(f'    <file alias="{name}.svg">material/{name}.svg</file>\n')
        f.write("  </qresource>\n</RCC>\n")
    with open(os.path.join(ROOT, "src", "common", "material_icon_table.cpp"), "w", encoding="utf-8") as f:
        f.write("// Generated by tools/gen_material_icons.py from tools/material_icons.txt; do not edit.\n")
        f.write('#include "common/material_icon_table.h"\n\n')
        f.write("const std::vector<MaterialIconInfo>& materialIconTable() {\n")
        f.write("  static const std::vector<MaterialIconInfo> table = {\n")
        for name, cp, style in rows:
            f.write(f'      {{QStringLiteral("{name}"), 0x{cp:04X}, MaterialIconStyle::{style}}},\n')
        f.write("  };\n  return table;\n}\n")
    print(f"{len(rows)} icons")


if __name__ == "__main__":
    main()
