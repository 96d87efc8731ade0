#!/usr/bin/env python3
"""Checks on a fresh copy of the tree that scripts/run and scripts/test share one build.

  check_shared_build.py

The copy holds the tracked files as they stand, with no build folder. Checked:
`scripts/run` (ORUVELIA_RUN_NO_START=1) says in its first line that it builds the
app's programs under the sanitizers in build/, as many at once as the free memory
holds compiles of the sanitizer build's measured size, configures build/ so (Clang, the
sanitizers on) and asks for the app's programs only; `scripts/test` then says it
builds under the sanitizers in the same folder, does not configure it again, and
builds everything there with the very commands the run's programs were built with,
so ninja has none of them to do again, and runs the suite. A build/ configured by
hand with the system's compiler and no sanitizers is configured afresh by
`scripts/test`, which says so, and ends under the sanitizers.

Nothing is compiled: a stand-in for ninja, first on PATH, passes CMake's own calls
(its compiler checks, `--version`, the `-t` tools) to the real ninja and, for the
build of the copy's build/, lists with `ninja -t commands` what the real one would
run for the targets asked, and stops there. A stand-in for ctest records that the
suite was started. The source checks that scripts/test runs first (scripts/check-hooks
and the like) pass at once in the copy: the suite's own scripts/test runs them.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_CHECKS = ["check-hooks", "check-store-pushes", "check-settings"]
APP_PROGRAMS = ["Oruvelia", "OruveliaHostProgram", "OruveliaForward", "tavuri-cli", "oruvelia-service-emulator"]
failures = []

NINJA_STAND_IN = """#!/usr/bin/env python3
import json, os, subprocess, sys
real, build, log = os.environ["REAL_NINJA"], os.environ["STAND_IN_BUILD"], os.environ["STAND_IN_LOG"]
args = sys.argv[1:]
folder, targets, i = os.getcwd(), [], 0
while i < len(args):
    a = args[i]
    if a in ("-C", "-f", "-j", "-l", "-k", "-d", "-w"):
        if a == "-C":
            folder = os.path.join(folder, args[i + 1])
        i += 2
        continue
    if not a.startswith("-"):
        targets.append(a)
    i += 1
if os.path.realpath(folder) != os.path.realpath(build) or "--version" in args or "-t" in args:
    os.execv(real, [real] + args)
commands = subprocess.run([real, "-C", build, "-t", "commands"] + targets, capture_output=True, text=True, check=True)
with open(log, "a") as f:
    f.write(json.dumps({"targets": targets, "commands": commands.stdout.splitlines()}) + "\\n")
"""

CTEST_STAND_IN = """#!/bin/sh
echo "ctest $*" >> "$STAND_IN_CTEST_LOG"
"""


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def fresh_copy(dest):
    """The tracked files of the tree as they stand (a clone, with uncommitted edits)."""
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True, check=True).stdout
    for rel in listed.decode().split("\0"):
        source = os.path.join(ROOT, rel)
        if rel and os.path.isfile(source):
            target = os.path.join(dest, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target)


def sanitizer_compile_peak_mib():
    """The most one compile of the sanitizer build takes, as CMakeLists.txt says it."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("set(ORUVELIA_COMPILE_PEAK_MIB_SANITIZERS "):
                return int(line.split()[1].rstrip(")"))
    raise SystemExit("check_shared_build: CMakeLists.txt names no ORUVELIA_COMPILE_PEAK_MIB_SANITIZERS")


def cached(build, name):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def cache_text(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            return f.read()
    except OSError:
        return None


def builds(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [json.loads(line) for line in f]


def main():
    real_ninja = shutil.which("ninja")
    if not real_ninja:
        print("check_shared_build: no ninja on PATH")
        return 1
    with tempfile.TemporaryDirectory(prefix="shared build ") as tmp:
        tree = os.path.join(tmp, "clone")
        fresh_copy(tree)
        # The source checks that scripts/test starts with read the whole tree (a third
        # of this check's time, twice over) and have their own run in the suite's
        # scripts/test: here they pass at once.
        for name in SOURCE_CHECKS:
            with open(os.path.join(tree, "scripts", name), "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
        build = os.path.join(tree, "build")
        stand_ins = os.path.join(tmp, "stand-ins")
        os.makedirs(stand_ins)
        for name, text in (("ninja", NINJA_STAND_IN), ("ctest", CTEST_STAND_IN)):
            with open(os.path.join(stand_ins, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(stand_ins, name), 0o755)
        log = os.path.join(tmp, "ninja.jsonl")
        ctest_log = os.path.join(tmp, "ctest.log")
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        # Nothing of the calling run (its BUILD_DIR, sanitizer options, cache) reaches the scripts.
        env = {"PATH": stand_ins + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "LANG": "C.UTF-8", "TMPDIR": tmp, "CCACHE_DISABLE": "1", "REAL_NINJA": real_ninja,
               "STAND_IN_BUILD": build, "STAND_IN_LOG": log, "STAND_IN_CTEST_LOG": ctest_log}

        def script(name, **extra):
            done = subprocess.run([os.path.join(tree, "scripts", name)], cwd=tree, env={**env, **extra},
                                  capture_output=True, text=True, timeout=600)
            out = done.stdout + done.stderr
            check(done.returncode == 0, f"scripts/{name} failed ({done.returncode}):\n{out[-3000:]}")
            return done.stdout.splitlines()[0] if done.stdout else "", out

        # A newcomer's first command: the app.
        first, _ = script("run", ORUVELIA_RUN_NO_START="1")
        check(first.startswith("run: builds the app's programs") and "under the sanitizers" in first and
              f"in {build} " in first, f"scripts/run's first line does not say what it builds and where: {first!r}")
        # Its jobs are counted by the most a compile of the sanitizer build takes, not of another build.
        peak = f"{sanitizer_compile_peak_mib() / 1024:.2f} GiB at most a compile of this build"
        check(peak in first, f"scripts/run's first line does not count its jobs by the sanitizer build's compiles "
              f"({peak!r}): {first!r}")
        check(cached(build, "ORUVELIA_SANITIZERS") == "ON", "scripts/run configured build/ without the sanitizers")
        check(os.path.basename(cached(build, "CMAKE_CXX_COMPILER")) == "clang++-16",
              f"scripts/run configured build/ for {cached(build, 'CMAKE_CXX_COMPILER')!r}, not clang++-16")
        after_run = builds(log)
        check(len(after_run) == 1 and sorted(after_run[0]["targets"]) == sorted(APP_PROGRAMS),
              f"scripts/run built {[b['targets'] for b in after_run]}, not once the app's programs")
        cache_after_run = cache_text(build)

        # Then the tests: the same folder, not configured again, the app's commands unchanged.
        first, out = script("test")
        check(first.startswith("test: builds everything") and "under the sanitizers" in first and
              f"in {build} " in first, f"scripts/test's first line does not report the sanitizer build: {first!r}")
        check("afresh" not in out, "scripts/test configured build/ afresh after scripts/run")
        check(cache_text(build) == cache_after_run, "scripts/test changed build/'s configuration after scripts/run")
        after_test = builds(log)[len(after_run):]
        check(len(after_test) == 1 and after_test[0]["targets"] == [],
              f"scripts/test built {[b['targets'] for b in after_test]}, not once everything")
        if after_run and after_test:
            app, suite = after_run[0]["commands"], set(after_test[0]["commands"])
            missing = [c for c in app if c not in suite]
            check(app and not missing, f"{len(missing)} of the app's {len(app)} build commands differ in the "
                  f"suite's build, so ninja would do them again; the first: {missing[:1]}")
            check(len(suite) > len(app), "the suite's build holds nothing beyond the app's programs")
        check(os.path.exists(ctest_log), "scripts/test did not start the suite")

        # A build/ configured with the system's compiler and no sanitizers (as by hand).
        shutil.rmtree(build)
        subprocess.run(["cmake", "-S", tree, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                        "-DORUVELIA_SANITIZERS=OFF"], env=env, capture_output=True, check=True, timeout=600)
        first, out = script("test")
        check("configuring it afresh for clang++-16" in out, "scripts/test did not say it configures build/ afresh")
        check(cached(build, "ORUVELIA_SANITIZERS") == "ON" and
              os.path.basename(cached(build, "CMAKE_CXX_COMPILER")) == "clang++-16",
              "scripts/test left a build/ of the system's compiler without the sanitizers")
    if failures:
        print(f"check_shared_build: {len(failures)} failure(s)")
        return 1
    print("check_shared_build: scripts/run and scripts/test share one build")
    return 0


if __name__ == "__main__":
    sys.exit(main())
