#!/usr/bin/env python3
"""Prints the include graph of src/ between folders, its cycles, and the includes
that go against the layers of cmake/layers.txt.

Usage: tools/include_graph.py [--depth N] [--by-layer] [--layers] [--check]
  --depth N  folder depth of the graph's nodes (1: top-level folders of src/)
  --by-layer a node is a folder's part in one layer ("model:calendar"): the
             cycles left are then those inside a layer
  --layers   also print the graph between layers and every include that breaks it
  --check    print only what breaks the layers, the cycle list or the README's
             folder map; exit 1 when anything does

The folders (two levels deep) that include each other in cycles today are listed
in tools/include_cycles.txt. --check also fails when a folder joins a cycle (or
two cycles join), when a folder that must stay outside every cycle is in one, and
when a listed folder has left its cycle: the list only shrinks. It fails as well
when a top folder of src/ is missing from the folder map of README.md, when the map
names a folder that is gone, or gives a folder another layer than cmake/layers.txt.
"""
import argparse
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
OUTSIDE_APP = ("host", "cli", "web_engine")  # programs and modules of their own, not layers of App
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CYCLES_FILE = os.path.join(ROOT, "tools", "include_cycles.txt")
README = os.path.join(ROOT, "README.md")
# A row of the README's folder map: | `folder/` | what lives there | layer |
FOLDER_ROW = re.compile(r"^\|\s*`(\w+)/`\s*\|.*\|\s*(\w+)\s*\|\s*$")
CYCLE_DEPTH = 2
# The road to the services and the models on it: a store reaches them only
# through its ports, so none of these ever joins a cycle. Nor do the calendar
# accounts, capture, the date tools and sharing, which sit above the calendar's
# core and reach it only through the ports the core declares. A name ending in "/" holds its
# subfolders too ("accounts/": accounts/ and every folder under it).
OUTSIDE_CYCLES = ("net", "sync", "user", "accounts/", "capture/", "date_tools/", "sharing/")


def stays_outside(f, outside=OUTSIDE_CYCLES):
    """Whether folder `f` (of the cycle graph) must stay outside every cycle."""
    return any(f == o.rstrip("/") or (o.endswith("/") and f.startswith(o)) for o in outside)


def read_layers():
    layers = {}  # name: (uses, entries), lowest first
    with open(os.path.join(ROOT, "cmake", "layers.txt")) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            name, uses, entries = words[0], words[1], words[2:]
            layers.setdefault(name, ([] if uses == "-" else uses.split(":"), []))[1].extend(entries)
    return [(name, uses, entries) for name, (uses, entries) in layers.items()]


def reachable(layers):
    """The layers each layer may include: itself, the layers it names and, as
    CMake's public links pass them on, the layers those may include."""
    uses = {name: set(used) for name, used, _ in layers}
    allowed = {}
    for name in uses:
        seen, todo = {name}, list(uses[name])
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(uses.get(used, ()))
        allowed[name] = seen
    return allowed


def layer_of(path, layers):
    """The layer of a file under src/: the longest listed folder (or file) that
    holds it wins ("*/ui" as long as the path up to its ui/); files of unlisted
    folders belong to the feature layer."""
    best, best_len = "features", -1
    parts = os.path.dirname(path).split("/")
    for name, _, folders in layers:
        for entry in folders:
            if entry == "*/ui":
                if "ui" in parts[1:]:
                    length = len("/".join(parts[: parts.index("ui", 1) + 1]))
                    # an explicit folder of the same length is more precise
                    if length > best_len:
                        best, best_len = name, length
            elif path == entry or path.startswith(entry + "/"):
                if len(entry) >= best_len:
                    best, best_len = name, len(entry)
    return best


def sources(src):
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(directory, name), src)
                if path.split("/")[0] not in OUTSIDE_APP:
                    yield path


def includes(src):
    """(including file, included file) for every include of a file under src/."""
    for path in sources(src):
        with open(os.path.join(src, path), errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if m and os.path.exists(os.path.join(src, m.group(1))):
                    yield path, m.group(1)


def folder(path, depth):
    return "/".join(os.path.dirname(path).split("/")[:depth])


def cycles(nodes, edges):
    """Strongly connected components with more than one node (Tarjan)."""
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
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return found


def print_graph(title, counts):
    nodes = {n for edge in counts for n in edge}
    edges = edges_by_node(counts)
    print(title)
    for a in sorted(edges):
        print(f"  {a} -> " + ", ".join(f"{b} ({counts[a, b]})" for b in sorted(edges[a])))
    found = cycles(nodes, edges)
    print(f"cycles: {len(found)}")
    for component in found:
        print("  " + " <-> ".join(component))
    return found


def read_cycles(path):
    """The listed cycles: paragraphs of folder names, "#" starting a comment."""
    listed, current = [], []
    with open(path) as f:
        for line in f:
            name = line.split("#", 1)[0].strip().strip("/")
            if name:
                current.append(name)
            elif not line.strip() and current:
                listed.append(current)
                current = []
    if current:
        listed.append(current)
    return listed


def check_cycles(edges, cycles_file, outside=OUTSIDE_CYCLES):
    """What breaks the cycle list, as lines to print (none when it holds)."""
    found = cycles({n for edge in edges for n in edge}, edges_by_node(edges))
    listed = read_cycles(cycles_file)
    name = os.path.relpath(cycles_file, ROOT) if cycles_file.startswith(ROOT) else cycles_file
    problems = []
    member_of = {f: i for i, group in enumerate(listed) for f in group}
    for f in sorted(member_of):
        if stays_outside(f, outside):
            problems.append(f"src/{f}/ must stay outside every include cycle: remove it from {name}")
    cycle_of = {f: i for i, component in enumerate(found) for f in component}
    for component in found:
        groups = collections.Counter(member_of[f] for f in component if f in member_of)
        home = groups.most_common(1)[0][0] if groups else None
        others = sorted(f for f in component if home is None or member_of.get(f) != home)
        if not others:
            continue
        summary = ", ".join(f"src/{f}/" for f in component[:4]) + (f" … ({len(component)} folders)" if len(component) > 4 else "")
        for f in others:
            ties = sorted((a, b) for a, b in edges if (a == f and b in component) or (b == f and a in component))
            tie = "; ".join(f"{a} -> {b} ({edges[a, b]})" for a, b in ties[:4])
            if stays_outside(f, outside):
                why = "must stay outside every include cycle, but is in one"
            elif f in member_of:
                why = "joined another listed cycle to this one"
            else:
                why = "joins an include cycle"
            problems.append(f"src/{f}/ {why} with {summary}: {tie}")
    for f in sorted(member_of):
        if f not in cycle_of and not stays_outside(f, outside):
            problems.append(f"src/{f}/ is no longer in an include cycle: remove it from {name}")
    return problems


def check_folder_map(src, readme, layers):
    """What breaks the folder map of `readme`, as lines to print (none when it holds):
    every top folder of `src` has one row, with the layer of its top files ("program"
    for the programs outside App), and no row names a folder that is gone."""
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
        layer = "program" if d in OUTSIDE_APP else layer_of(f"{d}/file.h", layers)
        if d not in rows:
            problems.append(f"src/{d}/ is missing from the folder map of {name} (layer: {layer})")
        elif rows[d] != layer:
            problems.append(f"the folder map of {name} gives src/{d}/ the layer {rows[d]}; cmake/layers.txt: {layer}")
    for d in sorted(set(rows) - set(folders)):
        problems.append(f"the folder map of {name} names src/{d}/, which is gone")
    return problems


def edges_by_node(counts):
    edges = collections.defaultdict(set)
    for a, b in counts:
        edges[a].add(b)
    return edges


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--depth", type=int, default=1)
    parser.add_argument("--by-layer", action="store_true")
    parser.add_argument("--layers", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--src", default=SRC, help=argparse.SUPPRESS)  # another tree (the script's tests)
    parser.add_argument("--cycles-file", default=CYCLES_FILE, help=argparse.SUPPRESS)
    parser.add_argument("--readme", help=argparse.SUPPRESS)  # the folder map of another tree
    args = parser.parse_args()

    layers = read_layers()
    allowed = reachable(layers)
    folder_counts, layer_counts, cycle_counts, upward = (collections.Counter(), collections.Counter(),
                                                         collections.Counter(), [])
    for path, target in includes(args.src):
        la, lb = layer_of(path, layers), layer_of(target, layers)
        node_a, node_b = folder(path, args.depth), folder(target, args.depth)
        if folder(path, CYCLE_DEPTH) != folder(target, CYCLE_DEPTH):
            cycle_counts[folder(path, CYCLE_DEPTH), folder(target, CYCLE_DEPTH)] += 1
        if args.by_layer:
            node_a, node_b = f"{la}:{node_a}", f"{lb}:{node_b}"
        if node_a != node_b:
            folder_counts[node_a, node_b] += 1
        if la != lb:
            layer_counts[la, lb] += 1
        if lb not in allowed[la]:
            upward.append((la, lb, path, target))

    if not args.check:
        print_graph(f"include graph of src/ folders (depth {args.depth}; number of includes):", folder_counts)
    if args.layers or args.check:
        if not args.check:
            print()
            found = print_graph("include graph of the layers:", layer_counts)
        print(f"includes against the layers: {len(upward)}")
        for la, lb, path, target in sorted(upward):
            print(f"  {la} -> {lb}: {path} includes {target}")
    if args.check:
        problems = check_cycles(cycle_counts, args.cycles_file)
        print(f"breaks of the include cycle list: {len(problems)}")
        for line in problems:
            print("  " + line)
        readme = args.readme or (README if os.path.abspath(args.src) == SRC else None)
        unmapped = check_folder_map(args.src, readme, layers) if readme else []
        print(f"breaks of the folder map: {len(unmapped)}")
        for line in unmapped:
            print("  " + line)
        if upward or problems or unmapped:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
