#!/usr/bin/env python3
"""Cases of check_definitions.py, each on a small tree of its own."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_definitions.py")

HEADER = """#pragma once
#include <memory>
namespace cal { class Event; }
class Engine;
namespace store {
// A comment with a false declaration: void ghost();
void open(Engine& engine, const QString& path = {});
void close(const cal::Event& event, int times = 3);
}
class Reader final {
  Q_OBJECT
 public:
  explicit Reader(Engine& engine);
  [[nodiscard]] int count() const;
  void take(std::shared_ptr<cal::Event> event, std::function<void(bool done, QString error)> then);
 signals:
  void changed();
 private:
  int inline_count() const { return 0; }
};
"""


def check(files, known=""):
    """Runs the check on a tree of `files` (path under src/: text) with `known` as
    its list of known functions. Returns (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as f:
                f.write(text)
        known_file = os.path.join(root, "known.txt")
        with open(known_file, "w") as f:
            f.write(known)
        run = subprocess.run([sys.executable, SCRIPT, "--src", src, "--known-file", known_file],
                             capture_output=True, text=True)
        return run.returncode, run.stdout


class Definitions(unittest.TestCase):
    def test_definitions_in_the_headers_folder_pass(self):
        code, out = check({"a/x.h": HEADER, "a/x.cpp": """#include "a/x.h"
namespace store {
void open(Engine& e, const QString& p) {}
}
void store::close(const cal::Event& e, int n) { if (n) { return; } }
Reader::Reader(Engine& engine) : QObject(nullptr) {}
int Reader::count() const { return 1; }
""", "a/deeper/y.cpp": "void Reader::take(EventPtr e, std::function<void(bool, QString)> then) {}\n"})
        self.assertEqual(code, 0, out)
        self.assertIn("defined in another: 0", out)

    def test_each_kind_of_definition_in_another_folder_fails(self):
        # (definition in b/, the line the check prints)
        cases = [
            ("namespace store { void open(Engine& engine, const QString& path) {} }",
             "a/x.h store::open(Engine&, const QString&) -> b/y.cpp"),
            ("void store::close(const Event& ev, const int count) {}",
             "a/x.h store::close(const Event&, int) -> b/y.cpp"),
            ("Reader::Reader(Engine& e) : _e(e) {}", "a/x.h Reader::Reader(Engine&) -> b/y.cpp"),
            ("int Reader::count() const { return 2; }", "a/x.h Reader::count() -> b/y.cpp"),
            # a parameter's type through an alias
            ("void Reader::take(EventPtr e, Then then) {}",
             "a/x.h Reader::take(shared_ptr<Event>, function<void(bool, QString)>) -> b/y.cpp"),
        ]
        for definition, line in cases:
            with self.subTest(definition=definition):
                code, out = check({"a/x.h": HEADER, "b/y.cpp": definition + "\n"})
                self.assertEqual(code, 1, out)
                self.assertIn(f"  {line}  (not in", out)
                self.assertIn("defined in another: 1", out)

    def test_other_functions_of_the_same_name_pass(self):
        for definition in (
                "void open(Engine& engine, const QString& path) {}",  # another scope
                "namespace store { void open(Engine& engine) {} }",  # another overload
                "namespace store { namespace { void open(Engine& e, const QString& p) {} } }",
                "namespace other { void close(const cal::Event& e, int n) {} }",
                "static void changed() {}",
                "void Reader::ghost() {}",
                "int Reader::inline_count() const { return 1; }"):
            with self.subTest(definition=definition):
                code, out = check({"a/x.h": HEADER, "b/y.cpp": definition + "\n"})
                self.assertEqual(code, 0, out)

    def test_the_known_list_only_shrinks(self):
        files = {"a/x.h": HEADER, "b/y.cpp": "int Reader::count() const { return 2; }\n"}
        line = "a/x.h Reader::count() -> b/y.cpp"
        code, out = check(files, f"# known\n{line}\n")
        self.assertEqual(code, 0, out)
        code, out = check({"a/x.h": HEADER, "a/y.cpp": files["b/y.cpp"]}, f"# known\n{line}\n")
        self.assertEqual(code, 1, out)
        self.assertIn("no longer defined away from its header: remove it from ", out)
        self.assertTrue(out.rstrip().endswith(": " + line), out)


if __name__ == "__main__":
    unittest.main()
