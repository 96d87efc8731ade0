#!/usr/bin/env python3
"""Cases of cmake/parts.cmake: on a small tree of parts of its own, a part compiles
against the headers of the parts it uses and of what those pass on ("+"), and an
include of any other part's header does not build.

Usage: tools/parts_build_test.py [C++ compiler]   (CTest passes the build's)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else shutil.which("c++")

PARTS = """# c passes nothing on; b's headers include c's; e uses d in its sources only.
c   core   -
b   core   c+
d   core   -
e   core   d
a   model  b e
x   model  b
y   model  e
z   model  b
"""
FILES = {
    "c/c.h": "inline int c() { return 1; }\n",
    "b/b.h": '#include "c/c.h"\ninline int b() { return c(); }\n',
    "d/d.h": "inline int d() { return 2; }\n",
    "e/e.h": "int e();\n",
    "e/e.cpp": '#include "e/e.h"\n#include "d/d.h"\nint e() { return d(); }\n',
    # a uses b (and so sees c through b's header) and e.
    "a/a.cpp": '#include "b/b.h"\n#include "e/e.h"\nint a() { return b() + e(); }\n',
    # x includes d, which it does not use.
    "x/x.cpp": '#include "d/d.h"\nint x() { return d(); }\n',
    # y uses e, which uses d without passing it on.
    "y/y.cpp": '#include "d/d.h"\nint y() { return d(); }\n',
    # z includes c, which b passes on: it builds (tools/include_graph.py --check asks z to declare c).
    "z/z.cpp": '#include "c/c.h"\nint z() { return c(); }\n',
}
PROJECT = """cmake_minimum_required(VERSION 3.16)
project(parts_cases CXX)
include(${{PARTS_CMAKE}})
oruvelia_read_parts()
add_library(app SHARED app.cpp)
file(GLOB_RECURSE sources ${{PROJECT_SOURCE_DIR}}/src/*.cpp ${{PROJECT_SOURCE_DIR}}/src/*.h)
oruvelia_add_parts(app ${{PROJECT_SOURCE_DIR}}/src ${{sources}})
"""


@unittest.skipUnless(COMPILER and shutil.which("cmake"), "needs cmake and a C++ compiler")
class PartsBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp()
        for path, text in {**FILES, "parts.txt": PARTS}.items():
            os.makedirs(os.path.dirname(os.path.join(cls.root, "src", path)), exist_ok=True)
            with open(os.path.join(cls.root, "src", path), "w") as f:
                f.write(text)
        with open(os.path.join(cls.root, "app.cpp"), "w") as f:
            f.write("int app() { return 0; }\n")
        with open(os.path.join(cls.root, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.format())
        cls.build = os.path.join(cls.root, "build")
        configure = subprocess.run(
            ["cmake", "-S", cls.root, "-B", cls.build, f"-DCMAKE_CXX_COMPILER={COMPILER}",
             f"-DPARTS_CMAKE={os.path.join(ROOT, 'cmake', 'parts.cmake')}"], capture_output=True, text=True)
        assert configure.returncode == 0, configure.stdout + configure.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def compile(self, part):
        run = subprocess.run(["cmake", "--build", self.build, "--target", f"App_{part}"],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_a_part_sees_what_it_uses_and_what_they_pass_on_and_nothing_else(self):
        cases = [
            # (part, builds, what the compiler says when it does not)
            ("a", True, None),
            ("e", True, None),
            ("z", True, None),
            ("x", False, "d/d.h"),
            ("y", False, "d/d.h"),
        ]
        for part, builds, missing in cases:
            with self.subTest(part=part):
                code, out = self.compile(part)
                if builds:
                    self.assertEqual(code, 0, out)
                else:
                    self.assertNotEqual(code, 0, out)
                    self.assertIn(missing, out)
                    self.assertRegex(out, "(file not found|No such file)")


if __name__ == "__main__":
    unittest.main()
