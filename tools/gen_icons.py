#!/usr/bin/env python3
"""Copies the Material icons the app draws into the source tree.

The icons come from the npm package @material-design-icons/svg (Apache-2.0):
    npm pack @material-design-icons/svg && tar xzf material-design-icons-svg-*.tgz
    tools/gen_icons.py package
It writes src/common/ui/icons/<style>/<name>.svg for every entry of ICONS and
the resource file src/common/ui/material_icons.qrc that lists them.
"""
import pathlib
import shutil
import sys

# (name, style): the icon's file name in the package and its style folder.
ICONS = [
    ("dashboard", "outlined"),
    ("calendar_today", "outlined"),
    ("check_circle", "outlined"),
    ("sticky_note_2", "outlined"),
    ("history", "filled"),
    ("search", "outlined"),
    ("auto_awesome", "outlined"),
    ("apps", "outlined"),
    ("settings", "outlined"),
    ("person", "filled"),
    ("add", "round"),
    ("close", "filled"),
    ("school", "outlined"),
    ("cake", "outlined"),
    ("favorite_border", "filled"),
    ("timer", "filled"),
    ("share", "outlined"),
    ("manage_search", "filled"),
    ("event_note", "outlined"),
    ("celebration", "filled"),
    ("spa", "filled"),
    ("event_available", "filled"),
    ("work_history", "outlined"),
    ("water_drop", "outlined"),
    ("confirmation_number", "outlined"),
    ("wb_sunny", "outlined"),
    ("menu_book", "outlined"),
    ("calendar_month", "filled"),
    ("calculate", "filled"),
    ("manage_accounts", "filled"),
    ("info", "outlined"),
    ("event_available", "outlined"),
    ("check", "filled"),
    ("menu", "round"),
    ("sync", "filled"),
]


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    package = pathlib.Path(sys.argv[1])
    root = pathlib.Path(__file__).resolve().parent.parent / "src" / "common" / "ui"
    out = root / "icons"
    entries = []
    for name, style in ICONS:
        source = package / style / f"{name}.svg"
        if not source.is_file():
            print(f"missing {source}", file=sys.stderr)
            return 1
        target = out / style / f"{name}.svg"
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        entries.append(f"icons/{style}/{name}.svg")
    lines = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/">']
    lines += [f'  <file>{e}</file>' for e in sorted(set(entries))]
    lines += ["</qresource>", "</RCC>", ""]
    (root / "material_icons.qrc").write_text("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
