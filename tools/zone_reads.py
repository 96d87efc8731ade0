#!/usr/bin/env python3
"""Finds the tests that read neither the device zone nor the real clock.

The runs of a program under another zone (TZ=America/New_York …) or from a
faked moment (libfaketime) are there to fail a test that reads what they
change; a test that reads neither gains nothing from them. The probe
tools/zone_probe/zone_probe.c, preloaded into a test program, records per
test every read of the zone (tzset, localtime, mktime, getenv("TZ"),
/etc/localtime, the app's own TimeZoneDatabase::deviceZone…) and of the real
clock (clock_gettime(CLOCK_REALTIME), gettimeofday, time), each with its call
stack, in the program and in every program it starts.

A read counts for a test when it was made for our code:
  - the app's device zone, always;
  - a zone or clock read with a frame of our code (the app, the test program,
    the programs they start) on its stack, unless a library function between
    the read and our code reads them for its own work (OWN_WORK below: a file
    watch, a pixmap's cache key, an SVG icon's animation time, the network's and TLS's
    dates, SQLite's);
  - any read the probe could not place (more stacks than it keeps).
gtest's timing of a test does not, nor the test main's pinning of the zone.
Reads between two tests (a suite's set-up and tear-down) count for every test
of the suites on either side.

tests/zone_free_tests.txt lists, per program, the tests that read no zone
("zone": they leave the program's runs under another zone) and those that
read neither ("moment": they leave its runs from a faked moment too), a whole
suite as Suite.* when none of its tests reads. tests/CMakeLists.txt leaves
them out of those runs; the program's own runs preload the probe, watching the
listed tests, and zone_free_tests_check fails when one of them reads what it
is listed for (or is gone).

  zone_reads.py PROGRAM [--filter F] [--tz ZONE]   one line per test: "<zone> <clock> Suite.Test"
  zone_reads.py PROGRAM --explain Suite.Test       the reads that counted, with their stacks
  zone_reads.py --write BUILD                      runs every program with repeat runs, writes the list
  zone_reads.py --check BUILD                      checks the list against the program's own runs' logs
"""
import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from fnmatch import fnmatchcase

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROBE_SOURCE = os.path.join(ROOT, "tools", "zone_probe", "zone_probe.c")
LIST = os.path.join(ROOT, "tests", "zone_free_tests.txt")
# scripts/setup installs the symbolizer with llvm-16, which puts no llvm-symbolizer on the path.
SYMBOLIZER = shutil.which("llvm-symbolizer") or "/usr/lib/llvm-16/bin/llvm-symbolizer"
LIST_HEAD = """# The tests that read no device zone (zone) or neither it nor the real clock
# (moment), per test program, as tools/zone_reads.py finds them: they leave the
# program's runs under another zone (both kinds) and from a faked moment (moment).
# Made by tools/zone_reads.py --write <build folder>; checked at every run by
# zone_free_tests_check. <program> <zone|moment> <gtest pattern>
"""

# Library code that reads the zone or the clock for its own work and hands
# neither back: a read with one of these between it and our code does not count.
# (Every other library function on the way, named or not, passes the read on.)
OWN_WORK = re.compile(
    r"^(QFileSystemWatcher::|QPixmap::load|QPixmapCache::|QIcon::|QNetwork|QHttp|QSsl|QDnsLookup|"
    r"QTemporary|QLockFile::|QElapsedTimer::|QDeadlineTimer::|QSvg)")
OWN_WORK_MODULES = re.compile(r"/(libQt6Network|libssl|libcrypto|libsqlite3|libfontconfig|libfreetype|libglib|"
                              r"libgio|libdbus|libgnutls|libxcb|libqopensslbackend)[^/]*$")
SANITIZER = re.compile(r"^(_+interceptor_|__sanitizer|__asan|__ubsan|__lsan|___interceptor_|__interception)")


def build_probe(out_dir):
    probe = os.path.join(out_dir, "zone_probe.so")
    subprocess.run(["cc", "-O1", "-shared", "-fPIC", "-o", probe, PROBE_SOURCE, "-ldl", "-lpthread"], check=True)
    return probe


def run(program, probe, log_dir, shards, jobs, test_filter, zone):
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "ORUVELIA_SCREENSHOTS": "0",
        "ORUVELIA_ZONE_PROBE_DIR": "",
        # The sanitizers' runtime wants to come first; the probe follows it.
        "ASAN_OPTIONS": (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0").lstrip(":"),
        "LD_PRELOAD": probe,
    })
    # As the program's own run: the test main pins the zone, every test runs, all watched.
    for name in ("TZ", "GTEST_FILTER", "ORUVELIA_ZONE_PROBE_WATCH", "ORUVELIA_ZONE_PROBE_ROOT", "FAKETIME"):
        env.pop(name, None)
    if zone:
        env["TZ"] = zone
    if test_filter:
        env["GTEST_FILTER"] = test_filter
    running = []
    failed = []
    for i in range(shards):
        shard_dir = os.path.join(log_dir, str(i))
        os.makedirs(shard_dir, exist_ok=True)
        shard_env = dict(env, ORUVELIA_ZONE_PROBE_DIR=shard_dir, GTEST_TOTAL_SHARDS=str(shards),
                         GTEST_SHARD_INDEX=str(i))
        if len(running) >= jobs:
            p, n = running.pop(0)
            if p.wait() != 0:
                failed.append(n)
        running.append((subprocess.Popen([program], env=shard_env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, cwd=os.path.dirname(program)), i))
    for p, n in running:
        if p.wait() != 0:
            failed.append(n)
    return failed


def read_logs(log_dir):
    """Per shard: the root's test names by window, and every read line (pid, window, kind, what, frames)."""
    shards = []
    for shard in sorted(os.listdir(log_dir)):
        path = os.path.join(log_dir, shard)
        if not os.path.isdir(path):
            continue
        names = {}
        reads = []
        overflow = []
        for log in os.listdir(path):
            if not log.endswith(".log"):
                continue
            with open(os.path.join(path, log), errors="replace") as f:
                for line in f:
                    parts = line.split()
                    if not parts:
                        continue
                    if parts[0] == "S":
                        names[int(parts[1])] = parts[2]
                    elif parts[0] == "R":
                        reads.append((int(parts[1]), parts[2], parts[3], parts[4:]))
                    elif parts[0] == "O":
                        overflow.append((int(parts[1]), parts[2]))
        shards.append((names, reads, overflow))
    return shards


def ours(module):
    return not module.startswith(("/lib/", "/usr/", "?")) and "zone_probe" not in module


def symbolize(frames):
    """Function name of each (module, offset), innermost inlined frame last."""
    by_module = collections.defaultdict(set)
    for module, offset in frames:
        by_module[module].add(offset)
    names = {}
    for module, offsets in by_module.items():
        if not os.path.exists(module):
            continue
        offsets = sorted(offsets)
        # A return address points past its call: look up the call itself.
        text = "".join("0x%x\n" % max(o - 1, 0) for o in offsets)
        out = subprocess.run([SYMBOLIZER, "--obj=" + module, "--output-style=JSON", "--demangle"],
                             input=text, capture_output=True, text=True).stdout
        for offset, line in zip(offsets, out.splitlines()):
            try:
                symbols = json.loads(line).get("Symbol", [])
            except json.JSONDecodeError:
                symbols = []
            names[(module, offset)] = [s.get("FunctionName", "") for s in symbols] or [""]
    return names


def split_frame(frame):
    module, _, offset = frame.rpartition("+0x")
    if module.startswith("./"):
        module = module[2:]
    return module, int(offset or "0", 16)


def counts(kind, frames, names, program_dir):
    """Whether a read of `kind` with these frames (innermost first) was made for our code."""
    if kind == "D":
        return True
    for frame in frames:
        module, offset = frame_key(frame, program_dir)
        if "zone_probe" in module:
            continue
        functions = names.get((module, offset), [""])
        if ours(module):
            if any(SANITIZER.match(f) for f in functions):
                continue
            if any(f.startswith("testing::") for f in functions):
                return False  # gtest's own timing
            # The test main pins the zone before any test runs.
            return functions[-1] != "main"
        if OWN_WORK_MODULES.search(module) or any(OWN_WORK.match(f) for f in functions):
            return False
    # A thread or a program of a library's own (a server a test starts).
    return False


def frame_key(frame, program_dir):
    module, offset = split_frame(frame)
    if not module.startswith("/"):
        module = os.path.join(program_dir, module)
    return module, offset


def frames_to_name(program, shards):
    """The frames of the reads in `shards` whose function names tell whether they count."""
    program_dir = os.path.dirname(program)
    frames = set()
    for _, reads, _ in shards:
        for _, kind, _, stack in reads:
            if kind != "D":
                frames.update(frame_key(f, program_dir) for f in stack)
    # The app's libraries hold none of gtest's code nor the test main: a frame
    # there is ours whatever its name, and their debug data is large to read.
    return {f for f in frames if not (ours(f[0]) and f[0].endswith(".so"))}


def analyse(program, log_dir, shards=None, names=None):
    """Per test: {"Z": reads the zone, "C": reads the clock}, and why (what, kind, stack) per test."""
    program_dir = os.path.dirname(program)
    if shards is None:
        shards = read_logs(log_dir)
    if names is None:
        names = symbolize(frames_to_name(program, shards))
    result = {}
    why = collections.defaultdict(list)
    for window_names, reads, overflow in shards:
        suite_of = {w: name.split(".")[0] for w, name in window_names.items()}
        tests_of_suite = collections.defaultdict(list)
        for w in sorted(window_names):
            tests_of_suite[suite_of[w]].append(window_names[w])
            result.setdefault(window_names[w], {"Z": False, "C": False})

        def targets(window):
            if window in window_names:
                return [window_names[window]]
            hit = set()
            for w in (window - 1, window + 1):
                if w in window_names:
                    hit.update(tests_of_suite[suite_of[w]])
            return sorted(hit)

        found = [(w, kind, "more stacks than the probe keeps", []) for w, kind in overflow]
        found += [r for r in reads if counts(r[1], r[3], names, program_dir)]
        for window, kind, what, stack in found:
            kind = "C" if kind == "C" else "Z"
            for test in targets(window):
                result[test][kind] = True
                if len(why[test]) < 6:
                    why[test].append((what, kind, [names.get(frame_key(f, program_dir), [""])[-1] or f
                                                    for f in stack if "zone_probe" not in f]))
    return result, why


def repeat_runs(build):
    """Program -> its kinds of repeat runs ("zone", "moment"), as tests/CMakeLists.txt wrote them."""
    runs = {}
    with open(os.path.join(build, "tests", "zone_repeat_runs.txt")) as f:
        for line in f:
            parts = line.split()
            if parts:
                runs[parts[0]] = set(parts[1:])
    return runs


def read_list(path=LIST):
    """(program, kind, pattern) of each line of the list."""
    entries = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and not parts[0].startswith("#"):
                entries.append(tuple(parts))
    return entries


def list_lines(program, kinds, result):
    """The list's lines for `program`: a whole suite as Suite.* where it can."""
    zone_free = {t for t, r in result.items() if not r["Z"]}
    moment_free = {t for t, r in result.items() if not r["Z"] and not r["C"]}
    suites = collections.defaultdict(list)
    for test in result:
        suites[test.split(".")[0]].append(test)
    lines = []
    for suite in sorted(suites):
        tests = sorted(suites[suite])
        if "moment" in kinds:
            if all(t in moment_free for t in tests):
                lines.append((program, "moment", suite + ".*"))
                continue
        if "zone" in kinds and all(t in zone_free for t in tests):
            lines.append((program, "zone", suite + ".*"))
        elif "zone" in kinds:
            lines += [(program, "zone", t) for t in tests if t in zone_free and t not in moment_free]
        if "moment" in kinds:
            lines += [(program, "moment", t) for t in tests if t in moment_free]
    return lines


def write(build, jobs):
    runs = repeat_runs(build)
    kept = [e for e in read_list() if e[0] not in runs] if os.path.exists(LIST) else []
    lines = list(kept)
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(build, "tests", "libzone_probe.so")  # the one the program's own runs load
        for program in sorted(runs):
            binary = os.path.join(build, "tests", "test_" + program)
            log_dir = os.path.join(scratch, program)
            failed = run(binary, probe, log_dir, jobs, jobs, "", None)
            if failed:
                print("zone_reads: shards %s of %s failed; its list is left as it was" % (failed, program),
                      file=sys.stderr)
                lines += [e for e in read_list() if e[0] == program] if os.path.exists(LIST) else []
                continue
            result, _ = analyse(binary, log_dir)
            lines += list_lines(program, runs[program], result)
    with open(LIST, "w") as f:
        f.write(LIST_HEAD)
        for line in sorted(lines, key=lambda e: (e[0], e[2], e[1])):
            f.write(" ".join(line) + "\n")
    print("zone_reads: wrote %s (%d lines)" % (os.path.relpath(LIST, ROOT), len(lines)))


def check(build):
    """Fails when a listed test read what it is listed for in its program's own run, or ran nowhere."""
    entries = read_list()
    by_program = collections.defaultdict(list)
    for program, kind, pattern in entries:
        by_program[program].append((kind, pattern))
    failures = []
    logs = {}
    for program in sorted(by_program):
        log_dir = os.path.join(build, "zone-probe", program)
        if os.path.isdir(log_dir):
            logs[program] = read_logs(log_dir)
        else:
            failures.append("%s: no logs of its run in %s" % (program, log_dir))
    # One look-up for every program's frames: the libraries they share are read once.
    binary_of = {program: os.path.join(build, "tests", "test_" + program) for program in logs}
    names = symbolize(set().union(*(frames_to_name(binary_of[p], logs[p]) for p in logs)))
    for program in sorted(logs):
        binary = binary_of[program]
        result, why = analyse(binary, None, logs[program], names)
        for kind, pattern in by_program[program]:
            matched = [t for t in result if fnmatchcase(t, pattern)]
            if not matched:
                failures.append("%s %s %s: no such test ran" % (program, kind, pattern))
            for test in matched:
                read = result[test]["Z"] or (kind == "moment" and result[test]["C"])
                if not read:
                    continue
                text = "%s: %s is listed as reading no %s, but it reads:" % (
                    program, test, "zone" if kind == "zone" else "zone nor clock")
                for what, read_kind, stack in why[test]:
                    if read_kind == "Z" or kind == "moment":
                        text += "\n  %s %s\n      %s" % (read_kind, what, "\n      ".join(stack[:12]))
                failures.append(text)
    for failure in failures:
        print(failure)
    if failures:
        print("zone_free_tests_check: %d findings; tools/zone_reads.py --write %s makes the list again "
              "(a test that reads the zone or the clock belongs in its program's repeat runs)" % (len(failures), build))
        return 1
    print("zone_free_tests_check: %d lines of %s hold" % (len(entries), os.path.relpath(LIST, ROOT)))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", nargs="?")
    parser.add_argument("--filter", default="")
    parser.add_argument("--tz")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--explain", action="append")
    parser.add_argument("--write", metavar="BUILD")
    parser.add_argument("--check", metavar="BUILD")
    args = parser.parse_args()
    if args.write:
        write(os.path.abspath(args.write), args.jobs)
        return 0
    if args.check:
        return check(os.path.abspath(args.check))
    if not args.program:
        parser.error("a test program, --write or --check")
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory() as scratch:
        log_dir = os.path.join(scratch, "logs")
        failed = run(program, build_probe(scratch), log_dir, args.jobs, args.jobs, args.filter, args.tz)
        if failed:
            print("zone_reads: shards %s of %s failed" % (failed, program), file=sys.stderr)
        result, why = analyse(program, log_dir)
    if args.explain:
        for test in args.explain:
            for what, kind, stack in why.get(test, []):
                print("%s %s %s\n    %s" % (test, kind, what, "\n    ".join(stack[:14])))
        return 0
    for test in sorted(result):
        print("%d %d %s" % (result[test]["Z"], result[test]["C"], test))
    return 0


if __name__ == "__main__":
    sys.exit(main())
