#!/usr/bin/env python3
"""Cases of include_graph.py: its check of the parts' table, its listing and its
derived uses, each on a small tree of its own."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_graph.py")

# The parts of the small trees: a model part "a" with its screens "a/ui", below it a
# core part "base"; "b" uses "a" and passes it on.
PARTS = """# a comment
base   core     -
a      model    base+
a/ui   screens  a+ base
b      model    a+
       base
"""
# Includes that need exactly the uses above.
TREE = {
    "base/x.h": [],
    "a/y.h": ["base/x.h"],
    "a/sub/z.cpp": ["a/y.h"],  # a/sub/ is in part "a": no part of its own
    "a/ui/w.cpp": ["a/y.h", "base/x.h"],
    "b/v.h": ["a/y.h"],
    "b/v.cpp": ["b/v.h", "base/x.h"],
}


def run(includes, parts=PARTS, *options, readme=None, docs=None):
    """Runs the script on a tree where each file of `includes` includes the given
    files, with `parts` as its src/parts.txt, and when given, `readme` and `docs` as
    its README and docs. Returns (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        files = set(includes) | {t for targets in includes.values() for t in targets}
        for path in files:
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as f:
                f.write("".join(f'#include "{t}"\n' for t in includes.get(path, ())))
        with open(os.path.join(src, "parts.txt"), "w") as f:
            f.write(parts)
        arguments = list(options)
        for name, text, option in (("README.md", readme, "--readme"), ("development.md", docs, "--docs")):
            if text is not None:
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
                arguments += [option, os.path.join(root, name)]
        run = subprocess.run([sys.executable, SCRIPT, "--src", src, *arguments], capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


class Check(unittest.TestCase):
    def test_includes_of_declared_parts_pass(self):
        code, out = run(TREE, PARTS, "--check")
        self.assertEqual(code, 0, out)
        self.assertIn("breaks of the parts' table: 0", out)

    def test_each_break_fails_with_its_reason(self):
        cases = [
            # (what, includes, parts, the line the check prints)
            ("an include of a part not declared", {**TREE, "a/ui/w.cpp": ["a/y.h", "base/x.h", "b/v.h"]}, PARTS,
             "a/ui includes b without declaring it (1 includes; a/ui/w.cpp includes b/v.h)"),
            ("an include of a part its users see only through another",
             {**TREE, "b/v.cpp": ["b/v.h", "base/x.h"], "b/u.cpp": ["base/x.h"]}, PARTS.replace("       base\n", ""),
             "b includes base without declaring it (2 includes; b/u.cpp includes base/x.h)"),
            ("a header's include of a use not passed on", TREE, PARTS.replace("a      model    base+", "a      model    base"),
             "a header of a includes base: declare it base+ so that a's users see it too"),
            ("a cycle of declared uses", {**TREE, "c/t.h": []},
             PARTS.replace("a      model    base+", "a      model    base+ c") + "c      model    b\n",
             "declared uses in a cycle: a <-> b <-> c"),
            ("a use of a higher group", {**TREE, "c/t.h": []}, PARTS + "c      core     b\n",
             "c (core) declares b of the higher group model"),
            ("a use of a part not in the table", {**TREE, "c/t.h": []}, PARTS + "c      model    gone\n",
             "c declares gone, which is not a part of"),
            ("a part without files", TREE, PARTS + "c      model    -\n", "c holds no file (src/c/ is gone"),
            ("a file in no part", {**TREE, "lost/n.h": []}, PARTS, "src/lost/ (1 files) is in no part: add its part to"),
            ("a part named twice", TREE, PARTS + "a      model    base+\n", "a is named twice"),
            ("a group that is none", {**TREE, "c/t.h": []}, PARTS + "c      features -\n",
             "c has the group features, not one of"),
        ]
        for what, includes, parts, line in cases:
            with self.subTest(what):
                code, out = run(includes, parts, "--check")
                self.assertEqual(code, 1, out)
                self.assertIn(line, out)
                self.assertIn("breaks of the parts' table: 1", out)

    def test_the_longest_part_folder_holds_a_file(self):
        # a/ui/deep/ is in a/ui, so its include of a/ui/ needs no use; a/ui's of b does.
        code, out = run({**TREE, "a/ui/deep/d.cpp": ["a/ui/w.cpp", "b/v.h"]}, PARTS, "--check")
        self.assertEqual(code, 1, out)
        self.assertIn("a/ui includes b without declaring it (1 includes; a/ui/deep/d.cpp includes b/v.h)", out)
        self.assertIn("breaks of the parts' table: 1", out)


class Listing(unittest.TestCase):
    def test_each_part_is_printed_with_what_it_declares(self):
        code, out = run({**TREE, "a/ui/w.cpp": ["a/y.h", "base/x.h", "b/v.h"], "c/t.h": []},
                        PARTS + "c      model    a base\n")
        self.assertEqual(code, 0, out)
        for line in ("  base [core] uses: -", "  a [model] uses: base+ (1)", "  a/ui [screens] uses: a+ (1), base (1)",
                     "      includes without declaring: b (1)", "  b [model] uses: a+ (1), base (1)",
                     "  c [model] uses: a (0), base (0)", "      declares without including: a, base"):
            self.assertIn(line + "\n", out)

    def test_derive_gives_the_uses_the_includes_need(self):
        code, out = run({**TREE, "a/y.h": []}, PARTS.replace("a/ui   screens  a+ base", "a/ui   screens  -"), "--derive")
        self.assertEqual(code, 0, out)
        self.assertEqual([line.split() for line in out.splitlines()],
                         [["base", "core", "-"], ["a", "model", "-"], ["a/ui", "screens", "a", "base"],
                          ["b", "model", "a+", "base"]])


def folder_map(*rows):
    """A README whose folder map has one row per (folder, group)."""
    return "# App\n\n| folder | what lives there | group |\n|---|---|---|\n" + "".join(
        f"| `{folder}/` | its files | {group} |\n" for folder, group in rows)


MAP = (("a", "model"), ("b", "model"), ("base", "core"))


class FolderMap(unittest.TestCase):
    def test_the_map_of_every_top_folder_with_its_group(self):
        cases = [
            ("every top folder", MAP, None),
            ("a folder missing", MAP[1:], "src/a/ is missing from the folder map"),
            ("a folder that is gone", MAP + (("gone", "model"),), "names src/gone/, which is gone"),
            ("another group", (("a", "screens"),) + MAP[1:], "gives src/a/ the group screens; src/parts.txt: model"),
        ]
        for what, rows, line in cases:
            with self.subTest(what):
                code, out = run(TREE, PARTS, "--check", readme=folder_map(*rows))
                self.assertEqual(code, 0 if line is None else 1, out)
                if line:
                    self.assertIn(line, out)
                else:
                    self.assertIn("breaks of the folder map: 0", out)


class Docs(unittest.TestCase):
    BEGIN = "<!-- the parts' graph: tools/include_graph.py --write-docs -->"
    END = "<!-- end of the parts' graph -->"

    def test_the_docs_hold_the_table_s_graph(self):
        code, graph = run(TREE, PARTS, "--markdown")
        self.assertEqual(code, 0, graph)
        self.assertIn("- `a/ui` uses `a`+, `base`\n", graph)
        self.assertIn("- `base` uses nothing\n", graph)
        fresh = f"# Development\n\n{self.BEGIN}\n\n{graph}\n{self.END}\nmore\n"
        code, out = run(TREE, PARTS, "--check", docs=fresh)
        self.assertEqual(code, 0, out)
        stale = fresh.replace("- `base` uses nothing\n", "")
        code, out = run(TREE, PARTS, "--check", docs=stale)
        self.assertEqual(code, 1, out)
        self.assertIn("is not the table's: run tools/include_graph.py --write-docs", out)


if __name__ == "__main__":
    unittest.main()
