#!/usr/bin/env python3
"""Lists the app library's functions a launch runs, src/app_launch_functions.txt.

usage: tools/gen_launch_function_order.py RELEASE_BUILD_DIR

Launches the built "oruvelia" as app_launch_bench does (its own Xvfb and session
bus, the benchmark's profile of 10 000 events, which the benchmark makes and
keeps), under callgrind until the home page is alone on screen and the services
started after the splash have run; then writes the symbols of every libApp.so
function that ran, one a line and sorted, for the linker to lay out together.
Needs Xvfb, dbus-daemon and valgrind; takes about a minute.
"""
import os
import pathlib
import re
import select
import subprocess
import sys
import tempfile
import time

HOME_ALONE = b"[StartupTrace] home page alone on screen"
# After the mark, in wall time: the post-splash services start 1 s and 2 s after
# it, and run some twenty times slower under callgrind.
SETTLE_S = 25
LIMIT_S = 300


def first_line(process):
    return process.stdout.readline().decode().strip()


def make_profile(build, keep):
    bench = build / "bench" / "app_launch_bench"
    env = dict(os.environ, ORUVELIA_BENCH_KEEP_DIR=str(keep))
    subprocess.run([str(bench), "--benchmark_filter=BM_LaunchToHomePage/events:10000"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return next(keep.glob("launch-10000-*"))


def launch_under_callgrind(build, home, out):
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
    env.update(DISPLAY=":" + first_line(xvfb), DBUS_SESSION_BUS_ADDRESS=first_line(bus), HOME=str(home),
               XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
               XDG_RUNTIME_DIR=f"{home}/runtime", TMPDIR=f"{home}/tmp", ORUVELIA_STARTUP_TRACE="1")
    # The launcher becomes the host program: callgrind follows it. Names stay as linked.
    app = subprocess.Popen(["valgrind", "--tool=callgrind", "--trace-children=yes", f"--callgrind-out-file={out}.%p",
                            "--dump-instr=no", "--dump-line=no", "--compress-strings=no", "--demangle=no",
                            str(build / "src" / "oruvelia")],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    start, settle_at, pending = time.time(), None, b""
    while time.time() - start < LIMIT_S and (settle_at is None or time.time() < settle_at):
        if app.poll() is not None:
            break
        ready, _, _ = select.select([app.stdout], [], [], 0.5)
        if ready:
            pending += os.read(app.stdout.fileno(), 65536)
            if settle_at is None and HOME_ALONE in pending:
                settle_at = time.time() + SETTLE_S
    for p in (app, bus, xvfb):
        p.terminate()
        p.wait()
    if settle_at is None:
        sys.exit("the launch never showed the home page alone")


def library_functions(outputs):
    names = set()
    for path in outputs:
        object_name = None
        for line in open(path, errors="replace"):
            if line.startswith("ob="):
                object_name = line[3:].strip()
            elif line.startswith("fn=") and object_name and object_name.endswith("/libApp.so"):
                # "name'2": a recursion level of the same function.
                names.add(re.sub(r"'\d+$", "", line[3:].strip()))
    return sorted(names)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        home = make_profile(build, tmp / "profiles")
        launch_under_callgrind(build, home, tmp / "callgrind.out")
        names = library_functions(tmp.glob("callgrind.out.*"))
    target = pathlib.Path(__file__).resolve().parent.parent / "src" / "app_launch_functions.txt"
    target.write_text("".join(name + "\n" for name in names))
    print(f"{len(names)} functions written to {target}")


if __name__ == "__main__":
    main()
