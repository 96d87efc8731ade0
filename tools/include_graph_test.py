#!/usr/bin/env python3
"""Cases of include_graph.py --check's cycle list, each on a small tree of its own."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_graph.py")


def check(includes, listed, readme=None):
    """Runs --check on a tree where each "folder/file" of `includes` includes the
    given files; `listed` is the cycle file's text and `readme`, when given, the
    README's text with its folder map. Returns (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        files = set(includes) | {t for targets in includes.values() for t in targets}
        for path in files:
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as f:
                f.write("".join(f'#include "{t}"\n' for t in includes.get(path, ())))
        cycles = os.path.join(root, "cycles.txt")
        with open(cycles, "w") as f:
            f.write(listed)
        arguments = ["--check", "--src", src, "--cycles-file", cycles]
        if readme is not None:
            with open(os.path.join(root, "README.md"), "w") as f:
                f.write(readme)
            arguments += ["--readme", os.path.join(root, "README.md")]
        run = subprocess.run([sys.executable, SCRIPT, *arguments], capture_output=True, text=True)
        return run.returncode, run.stdout


# a and b include each other; so do c and d.
PAIRS = {"a/x.h": ["b/y.h"], "b/y.h": ["a/x.h"], "c/z.h": ["d/w.h"], "d/w.h": ["c/z.h"]}


class CycleList(unittest.TestCase):
    def test_the_listed_cycles_pass(self):
        code, out = check(PAIRS, "# comment\na\nb\n\nc\nd\n")
        self.assertEqual(code, 0, out)
        self.assertIn("breaks of the include cycle list: 0", out)

    def test_a_folder_that_joins_a_cycle_fails(self):
        code, out = check({**PAIRS, "e/v.h": ["a/x.h"], "a/x.h": ["b/y.h", "e/v.h"]}, "a\nb\n\nc\nd\n")
        self.assertEqual(code, 1, out)
        self.assertIn("src/e/ joins an include cycle with src/a/, src/b/, src/e/: a -> e (1); e -> a (1)", out)

    def test_a_new_cycle_of_unlisted_folders_fails(self):
        code, out = check({**PAIRS, "e/v.h": ["f/u.h"], "f/u.h": ["e/v.h"]}, "a\nb\n\nc\nd\n")
        self.assertEqual(code, 1, out)
        self.assertIn("src/e/ joins an include cycle", out)
        self.assertIn("src/f/ joins an include cycle", out)

    def test_two_listed_cycles_that_join_fail(self):
        code, out = check({**PAIRS, "a/x.h": ["b/y.h", "c/z.h"], "c/z.h": ["d/w.h", "b/y.h"]}, "a\nb\n\nc\nd\n")
        self.assertEqual(code, 1, out)
        self.assertIn("joined another listed cycle to this one", out)

    def test_a_listed_folder_that_left_must_be_taken_off(self):
        code, out = check({"a/x.h": ["b/y.h"], "b/y.h": [], "c/z.h": ["d/w.h"], "d/w.h": ["c/z.h"]}, "a\nb\n\nc\nd\n")
        self.assertEqual(code, 1, out)
        self.assertIn("src/a/ is no longer in an include cycle: remove it from", out)
        self.assertIn("src/b/ is no longer in an include cycle", out)
        self.assertNotIn("src/c/", out)

    def test_the_service_road_stays_outside_every_cycle(self):
        # Every folder of the accounts (one made later included), capture, the date tools and sharing.
        for folder in ("net", "sync", "accounts", "accounts/caldav", "accounts/ui", "accounts/later", "capture",
                       "date_tools", "date_tools/ui", "sharing", "sharing/ui"):
            with self.subTest(folder=folder):
                code, out = check({**PAIRS, f"{folder}/n.h": ["a/x.h"], "a/x.h": ["b/y.h", f"{folder}/n.h"]},
                                  "a\nb\n\nc\nd\n")
                self.assertEqual(code, 1, out)
                self.assertIn(f"src/{folder}/ must stay outside every include cycle, but is in one", out)
                # Listing it does not let it in.
                code, out = check(PAIRS, f"a\nb\n{folder}\n\nc\nd\n")
                self.assertEqual(code, 1, out)
                self.assertIn(f"src/{folder}/ must stay outside every include cycle: remove it from", out)

    def test_a_folder_that_only_shares_a_name_with_the_accounts_may_join(self):
        code, out = check({**PAIRS, "accountsx/n.h": ["a/x.h"], "a/x.h": ["b/y.h", "accountsx/n.h"]},
                          "a\nb\naccountsx\n\nc\nd\n")
        self.assertEqual(code, 0, out)


def folder_map(*rows):
    """A README whose folder map has one row per (folder, layer)."""
    return "# App\n\n| folder | what lives there | layer |\n|---|---|---|\n" + "".join(
        f"| `{folder}/` | its files | {layer} |\n" for folder, layer in rows)


class FolderMap(unittest.TestCase):
    # Folders of no layer named in cmake/layers.txt are features; "utils" is core_utils.
    TREE = {"utils/x.h": [], "feature/y.h": [], "host/main.cpp": []}

    def test_a_map_of_every_top_folder_passes(self):
        code, out = check(self.TREE, "", folder_map(("feature", "features"), ("host", "program"), ("utils", "core_utils")))
        self.assertEqual(code, 0, out)
        self.assertIn("breaks of the folder map: 0", out)

    def test_a_top_folder_missing_from_the_map_fails(self):
        code, out = check(self.TREE, "", folder_map(("host", "program"), ("utils", "core_utils")))
        self.assertEqual(code, 1, out)
        self.assertIn("src/feature/ is missing from the folder map", out)

    def test_a_row_of_a_folder_that_is_gone_fails(self):
        code, out = check(self.TREE, "", folder_map(("feature", "features"), ("host", "program"), ("utils", "core_utils"),
                                                    ("gone", "model")))
        self.assertEqual(code, 1, out)
        self.assertIn("names src/gone/, which is gone", out)

    def test_a_row_with_another_layer_fails(self):
        code, out = check(self.TREE, "", folder_map(("feature", "features"), ("host", "program"), ("utils", "model")))
        self.assertEqual(code, 1, out)
        self.assertIn("gives src/utils/ the layer model; cmake/layers.txt: core_utils", out)


if __name__ == "__main__":
    unittest.main()
