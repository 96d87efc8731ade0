#!/usr/bin/env python3
"""Prints the parts of App (src/parts.txt), each with the parts it declares and the
includes that use them, and checks the includes against the table.

Usage: tools/include_graph.py [--check] [--derive] [--markdown] [--write-docs]
  (none)        every part: its group, then each part it declares, with the number of
                includes that need the use ("+": passed on to its users), the parts
                it includes without declaring them and those it declares unused
  --check       print only what breaks the table and exit 1 when anything does: an
                include of a part not declared, a header's include of a part not
                declared "+", a cycle of declared uses, a use of a higher group or of
                a part not in the table, a file in no part, a part without files, a
                top folder missing from the folder map of README.md (or named there
                but gone), the graph in docs/development.md not the one the table gives
  --derive      print the table's part lines with the uses today's includes need
  --markdown    print the graph of the parts as docs/development.md holds it
  --write-docs  write that graph into docs/development.md
"""
import argparse
import collections
import os
import re
import signal
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
OUTSIDE_APP = ("host", "cli", "web_engine")  # programs and modules of their own, not parts of App
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
GROUPS = ("core", "model", "screens", "shell", "wiring")  # lowest first
README = os.path.join(ROOT, "README.md")
DOCS = os.path.join(ROOT, "docs", "development.md")
DOCS_BEGIN = "<!-- the parts' graph: tools/include_graph.py --write-docs -->"
DOCS_END = "<!-- end of the parts' graph -->"
# A row of the README's folder map: | `folder/` | what lives there | group |
FOLDER_ROW = re.compile(r"^\|\s*`(\w+)/`\s*\|.*\|\s*(\w+)\s*\|\s*$")


class Table:
    """The parts of src/parts.txt: for each part (its folder) its group, its uses
    in the table's order and the uses it passes on ("+")."""

    def __init__(self, path):
        self.path = path
        self.group, self.uses, self.exports, self.problems = {}, {}, {}, []
        part = None
        with open(path) as f:
            for number, line in enumerate(f, 1):
                text = line.split("#", 1)[0]
                if not text.strip():
                    continue
                words = text.split()
                if text[0].isspace():  # goes on with the uses of the part above
                    if part is None:
                        self.problems.append(f"{self.name()}:{number}: uses before any part")
                        continue
                else:
                    part, group, words = words[0].strip("/"), (words[1:2] or ["?"])[0], words[2:]
                    if part in self.group:
                        self.problems.append(f"{self.name()}:{number}: {part} is named twice")
                    if group not in GROUPS:
                        self.problems.append(f"{self.name()}:{number}: {part} has the group {group}, not one of "
                                             + ", ".join(GROUPS))
                    self.group[part], self.uses[part], self.exports[part] = group, [], set()
                for word in words:
                    if word == "-":
                        continue
                    used = word.rstrip("+").strip("/")
                    self.uses[part].append(used)
                    if word.endswith("+"):
                        self.exports[part].add(used)

    def name(self):
        return "src/parts.txt"

    def part_of(self, path):
        """The part of a file under src/: the longest part folder that holds it."""
        folder = os.path.dirname(path)
        while folder:
            if folder in self.group:
                return folder
            folder = os.path.dirname(folder)
        return None

    def visible(self, part):
        """The parts whose headers `part` compiles against: itself, those it uses and
        those they pass on, and so on."""
        seen, todo = {part}, list(self.uses.get(part, ()))
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(self.exports.get(used, ()))
        return seen


def sources(src):
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".inc")):
                path = os.path.relpath(os.path.join(directory, name), src)
                if path.split("/")[0] not in OUTSIDE_APP and "/" in path:
                    yield path


def includes(src):
    """(including file, included file) for every include of a file under src/."""
    for path in sources(src):
        with open(os.path.join(src, path), errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if m and os.path.exists(os.path.join(src, m.group(1))):
                    yield path, m.group(1)


def is_header(path):
    return path.endswith((".h", ".inc"))


def cycles(edges):
    """Strongly connected components with more than one node (Tarjan), of a graph
    given as node -> iterable of nodes."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


class Graph:
    """What the includes of a tree need of the table."""

    def __init__(self, src, table):
        self.table = table
        self.counts = collections.Counter()  # (part, used part): includes
        self.header_uses = collections.defaultdict(set)  # part: parts its headers include
        self.examples = {}  # (part, used part): (file, included file), the first
        self.unplaced = collections.Counter()  # folder in no part: files
        self.files = collections.Counter()  # part: files
        for path, target in includes(src):
            a, b = table.part_of(path), table.part_of(target)
            if a is None or b is None:
                continue
            if a != b:
                self.counts[a, b] += 1
                self.examples.setdefault((a, b), (path, target))
                if is_header(path):
                    self.header_uses[a].add(b)
        for path in sources(src):
            part = table.part_of(path)
            if part is None:
                self.unplaced[os.path.dirname(path)] += 1
            else:
                self.files[part] += 1

    def needed(self, part):
        return sorted(b for a, b in self.counts if a == part)

    def problems(self):
        t, out = self.table, list(self.table.problems)
        for folder, files in sorted(self.unplaced.items()):
            out.append(f"src/{folder}/ ({files} files) is in no part: add its part to {t.name()}")
        for part in t.group:
            if not self.files[part]:
                out.append(f"{part} holds no file (src/{part}/ is gone or all its folders are parts): remove its line")
            for used in t.uses[part]:
                if used not in t.group:
                    out.append(f"{part} declares {used}, which is not a part of {t.name()}")
                elif used == part:
                    out.append(f"{part} declares itself")
                elif t.group[part] in GROUPS and t.group[used] in GROUPS and \
                        GROUPS.index(t.group[used]) > GROUPS.index(t.group[part]):
                    out.append(f"{part} ({t.group[part]}) declares {used} of the higher group {t.group[used]}")
        for (a, b), n in sorted(self.counts.items()):
            path, target = self.examples[a, b]
            if b not in t.uses[a]:
                out.append(f"{a} includes {b} without declaring it ({n} includes; {path} includes {target})")
        for a in sorted(self.header_uses):
            for b in sorted(self.header_uses[a]):
                if b in t.uses[a] and b not in t.exports[a]:
                    out.append(f"a header of {a} includes {b}: declare it {b}+ so that {a}'s users see it too")
        for component in cycles({p: [u for u in t.uses[p] if u in t.group] for p in t.group}):
            out.append("declared uses in a cycle: " + " <-> ".join(component))
        return out

    def unused(self):
        return [(a, b) for a in self.table.group for b in self.table.uses[a] if (a, b) not in self.counts]


def print_parts(graph):
    t = graph.table
    print(f"the parts of App ({t.name()}: {len(t.group)} parts; a use: the includes that need it, "
          "\"+\": passed on to the part's users):")
    for part in t.group:
        uses = ", ".join(f"{u}{'+' if u in t.exports[part] else ''} ({graph.counts[part, u]})" for u in t.uses[part])
        print(f"  {part} [{t.group[part]}] uses: {uses or '-'}")
        undeclared = [u for u in graph.needed(part) if u not in t.uses[part]]
        if undeclared:
            print("      includes without declaring: " + ", ".join(f"{u} ({graph.counts[part, u]})" for u in undeclared))
        unused = [u for a, u in graph.unused() if a == part]
        if unused:
            print("      declares without including: " + ", ".join(unused))


def derive(graph):
    """The part lines of the table with the uses the includes need."""
    t = graph.table
    width = max(len(p) for p in t.group) + 2
    lines = []
    for part in t.group:
        uses = [u + ("+" if u in graph.header_uses[part] else "") for u in graph.needed(part)]
        head = f"{part.ljust(width)}{t.group[part].ljust(9)}"
        line, out = head, []
        for word in uses or ["-"]:
            if len(line) + len(word) + 1 > 100 and line.strip() != head.strip():
                out.append(line.rstrip())
                line = " " * len(head)
            line += word + " "
        out.append(line.rstrip())
        lines.extend(out)
    return lines


def markdown(table):
    """The parts' graph as docs/development.md holds it: a part per line, by group."""
    lines = []
    for group in GROUPS:
        parts = [p for p in table.group if table.group[p] == group]
        if not parts:
            continue
        lines.append(f"**{group}**")
        lines.append("")
        for part in parts:
            uses = ", ".join(f"`{u}`" + ("+" if u in table.exports[part] else "") for u in table.uses[part])
            lines.append(f"- `{part}` uses {uses or 'nothing'}")
        lines.append("")
    return "\n".join(lines).rstrip() + "\n"


def check_docs(docs, table):
    with open(docs) as f:
        text = f.read()
    name = os.path.relpath(docs, ROOT) if docs.startswith(ROOT) else docs
    if DOCS_BEGIN not in text or DOCS_END not in text:
        return [f"{name} holds no graph of the parts (between \"{DOCS_BEGIN}\" and \"{DOCS_END}\")"]
    inside = text.split(DOCS_BEGIN, 1)[1].split(DOCS_END, 1)[0].strip("\n") + "\n"
    if inside != markdown(table):
        return [f"the graph of the parts in {name} is not the table's: run tools/include_graph.py --write-docs"]
    return []


def write_docs(docs, table):
    with open(docs) as f:
        text = f.read()
    head, rest = text.split(DOCS_BEGIN, 1)
    tail = rest.split(DOCS_END, 1)[1]
    with open(docs + ".new", "w") as f:
        f.write(head + DOCS_BEGIN + "\n\n" + markdown(table) + "\n" + DOCS_END + tail)
    os.replace(docs + ".new", docs)


def check_folder_map(src, readme, table):
    """What breaks the folder map of `readme`, as lines to print (none when it holds):
    every top folder of `src` has one row, with the group of its part ("program" for
    the programs outside App), and no row names a folder that is gone."""
    rows = {}
    with open(readme) as f:
        for line in f:
            m = FOLDER_ROW.match(line)
            if m:
                rows[m.group(1)] = m.group(2)
    name = os.path.relpath(readme, ROOT) if readme.startswith(ROOT) else readme
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    problems = []
    for d in folders:
        part = table.part_of(f"{d}/file.h")
        group = "program" if d in OUTSIDE_APP else table.group.get(part, "?")
        if d not in rows:
            problems.append(f"src/{d}/ is missing from the folder map of {name} (group: {group})")
        elif rows[d] != group:
            problems.append(f"the folder map of {name} gives src/{d}/ the group {rows[d]}; {table.name()}: {group}")
    for d in sorted(set(rows) - set(folders)):
        problems.append(f"the folder map of {name} names src/{d}/, which is gone")
    return problems


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader that stops early (| head) ends it quietly
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--derive", action="store_true")
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--write-docs", action="store_true")
    parser.add_argument("--src", default=SRC, help=argparse.SUPPRESS)  # another tree (the script's tests)
    parser.add_argument("--readme", help=argparse.SUPPRESS)  # the folder map of another tree
    parser.add_argument("--docs", help=argparse.SUPPRESS)  # the graph of another tree
    args = parser.parse_args()

    table = Table(os.path.join(args.src, "parts.txt"))
    if args.markdown:
        print(markdown(table), end="")
        return 0
    if args.write_docs:
        write_docs(DOCS, table)
        return 0
    graph = Graph(args.src, table)
    if args.derive:
        print("\n".join(derive(graph)))
        return 0
    if not args.check:
        print_parts(graph)
        return 0
    problems = graph.problems()
    print(f"breaks of the parts' table: {len(problems)}")
    for line in problems:
        print("  " + line)
    own_tree = os.path.abspath(args.src) == SRC
    readme = args.readme or (README if own_tree else None)
    unmapped = check_folder_map(args.src, readme, table) if readme else []
    print(f"breaks of the folder map: {len(unmapped)}")
    for line in unmapped:
        print("  " + line)
    docs = args.docs or (DOCS if own_tree else None)
    stale = check_docs(docs, table) if docs else []
    print(f"breaks of the graph in the docs: {len(stale)}")
    for line in stale:
        print("  " + line)
    return 1 if problems or unmapped or stale else 0


if __name__ == "__main__":
    sys.exit(main())
