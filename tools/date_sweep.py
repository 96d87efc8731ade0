#!/usr/bin/env python3
"""Runs the whole test suite of a build at each moment that turns something.

Each moment runs `ctest` under libfaketime (the clock starts at the moment and
runs on from there; the monotonic clock moves with it, since a real monotonic
clock beside a faked one makes Python's sleeps fail with EINVAL)
with TZ set to the moment's zone, and prints one line per moment:

    2027-01-01 00:30:00 UTC: 190 of 190 passed (251 s)
    2027-03-14 02:30:00 America/New_York: 189 of 190 passed (260 s); failed: SomeTest

The moments: the first and the last minute of every month of 2027 in Asia/Shanghai
and UTC; the lunar new year 2027-02-06 and the evening before it; the clock changes
of 2027 in New York, Berlin and Lord Howe; a leap day (the year's last half minute
in Shanghai is December's last minute there). It takes long (the suite once per moment), so CI does not run it.

Usage: tools/date_sweep.py [--build DIR] [--only REGEX] [--at 'TIME ZONE']... [--jobs N] [--together N] [--list]
--at runs the given moments instead ("2027-01-01 00:30:00 UTC"; "now ZONE" for the
real clock in that zone).
A sanitizer build (its CMakeCache says ORUVELIA_SANITIZERS=ON) runs with the
reports of scripts/sanitizer-options; any report fails its moment.
Each moment's suite runs from a folder of its own that holds only the build's test
lists (so CTest's own files of two moments stay apart), with its files in a
temporary folder of its own, in memory where the machine has /dev/shm.
--together N runs N moments at once (a suite leaves most cores idle while it
waits for its longest tests); under the sanitizers each moment's reports go to a
folder of its own.
"""

import argparse
import calendar
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


def moments():
    """(local time text, zone) pairs in the order they run."""
    out = []
    for zone in ("Asia/Shanghai", "UTC"):
        for month in range(1, 13):
            last = calendar.monthrange(2027, month)[1]
            out.append((f"2027-{month:02d}-01 00:00:30", zone))
            out.append((f"2027-{month:02d}-{last:02d} 23:59:30", zone))
    out += [
        ("2027-02-05 21:00:00", "Asia/Shanghai"),  # the evening before the lunar new year
        ("2027-02-06 09:00:00", "Asia/Shanghai"),  # the lunar new year's day
        ("2027-03-14 02:30:00", "America/New_York"),  # inside the spring gap
        ("2027-03-28 02:30:00", "Europe/Berlin"),
        ("2027-10-31 02:30:00", "Europe/Berlin"),  # inside the repeated hour
        ("2027-04-04 01:45:00", "Australia/Lord_Howe"),  # its half hour that repeats
        ("2028-02-29 12:00:00", "Asia/Shanghai"),
        ("2028-02-29 12:00:00", "UTC"),
    ]
    return out


def cached_setting(build, name):
    cache = build / "CMakeCache.txt"
    if not cache.exists():
        return ""
    match = re.search(rf"^{name}:[A-Z]*=(.*)$", cache.read_text(errors="replace"), re.M)
    return match.group(1) if match else ""


def sanitizer_environment(reports):
    """The environment scripts/sanitizer-options sets, read from the script itself,
    with the reports written under `reports`."""
    shell = f'BUILD_DIR="{reports.parent}"; . "{ROOT}/scripts/sanitizer-options"; env -0'
    text = subprocess.run(["bash", "-c", shell], capture_output=True, check=True).stdout.decode()
    env = dict(item.split("=", 1) for item in text.split("\0") if "=" in item)
    # The sanitizer runtime wants to come first among the loaded libraries; the
    # clock's library comes before it here, which is harmless for what it wraps.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return env


def test_lists(build, into):
    """A copy of the build's test lists, from which CTest runs the build's tests."""
    for path in build.rglob("CTestTestfile.cmake"):
        if "_deps" in path.parts or "date-sweep" in path.parts:
            continue
        target = into / path.relative_to(build)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, target)


def run_moment(build, moment, zone, jobs, sanitizers):
    memory = Path("/dev/shm") if os.access("/dev/shm", os.W_OK) else None
    with tempfile.TemporaryDirectory(prefix="oruvelia-sweep-", dir=memory) as scratch:
        scratch = Path(scratch)
        os.chmod(scratch, 0o1777)  # as /tmp: a test connects to its sockets as another user
        runs = scratch / "ctest"
        files = scratch / "tmp"
        files.mkdir()
        os.chmod(files, 0o1777)
        test_lists(build, runs)
        return run_moment_in(build, runs, files, scratch / "sanitizer-reports" if sanitizers else None, moment, zone,
                             jobs)


def run_moment_in(build, runs, files, reports, moment, zone, jobs):
    env = dict(os.environ)
    env["TMPDIR"] = str(files)
    if reports is not None:
        env.update(sanitizer_environment(reports))
    env.update({"TZ": zone, "QT_QPA_PLATFORM": "offscreen", "ORUVELIA_SCREENSHOTS": "0"})
    if moment != "now":
        env.update({
            "LD_PRELOAD": FAKETIME_LIBRARY,
            "FAKETIME": "@" + moment,
            "FAKETIME_NO_CACHE": "1",
        })
    started = time.monotonic()
    result = subprocess.run(["ctest", "--output-on-failure", "--parallel", str(jobs), "--timeout", "300"], cwd=runs, env=env,
                            capture_output=True, text=True, errors="replace")
    seconds = time.monotonic() - started
    summary = re.search(r"(\d+)% tests passed, (\d+) tests failed out of (\d+)", result.stdout)
    failed = re.findall(r"^\s*\d+ - (\S+) \(", result.stdout, re.M)
    if summary:
        total = int(summary.group(3))
        passed = total - int(summary.group(2))
        line = f"{passed} of {total} passed ({seconds:.0f} s)"
    else:
        line = f"ctest gave no summary, exit {result.returncode} ({seconds:.0f} s)"
        failed = failed or ["(no summary)"]
    retried = bool(failed and summary)
    if retried:
        # A test that failed beside the rest runs once more alone, at the same
        # moment: one that passes then fell to the machine's load, not the date.
        again = subprocess.run(["ctest", "--output-on-failure", "--rerun-failed", "--timeout", "300"], cwd=runs,
                               env=env, capture_output=True, text=True, errors="replace")
        still = set(re.findall(r"^\s*\d+ - (\S+) \(", again.stdout, re.M)) if again.returncode else set()
        passed_again = [name for name in failed if name not in still]
        if passed_again:
            line += "; passed when run again alone: " + ", ".join(passed_again)
        result.stdout += "\n==== run again alone\n" + again.stdout
        failed = [name for name in failed if name in still]
    if reports is not None and any(reports.iterdir()):
        failed.append("sanitizer reports: " + ", ".join(sorted(p.name for p in reports.iterdir())[:5]))
        for report in reports.iterdir():
            result.stdout += f"\n==== {report.name}\n" + report.read_text(errors="replace")
    if failed:
        line += "; failed: " + ", ".join(failed)
    if failed or retried:
        # Kept also when every test passed alone: a test that fails under load is a fault of its own.
        log = build / "date-sweep" / (re.sub(r"[^0-9A-Za-z]+", "_", f"{moment}_{zone}") + ".log")
        log.parent.mkdir(exist_ok=True)
        log.write_text(result.stdout + result.stderr)
        line += f" (log: {log})"
    return not failed, line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build-release"), help="the build folder (default build-release)")
    parser.add_argument("--only", help="run only the moments whose 'time zone' text matches this expression")
    parser.add_argument("--at", action="append", default=[], help="a moment 'YYYY-MM-DD hh:mm:ss ZONE' or 'now ZONE'")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="ctest's parallel jobs")
    parser.add_argument("--together", type=int, default=1, help="moments run at once")
    parser.add_argument("--list", action="store_true", help="print the moments and stop")
    args = parser.parse_args()
    chosen = [tuple(at.rsplit(" ", 1)) for at in args.at] or moments()
    chosen = [(m, z) for m, z in chosen if not args.only or re.search(args.only, f"{m} {z}")]
    if args.list:
        for moment, zone in chosen:
            print(moment, zone)
        return 0
    build = Path(args.build).resolve()
    if not (build / "CTestTestfile.cmake").exists():
        print(f"date_sweep: {build} is not a built build folder", file=sys.stderr)
        return 2
    if not Path(FAKETIME_LIBRARY).exists():
        print(f"date_sweep: {FAKETIME_LIBRARY} is missing (Debian's faketime package; scripts/setup installs it)",
              file=sys.stderr)
        return 2
    sanitizers = cached_setting(build, "ORUVELIA_SANITIZERS") == "ON"
    print(f"date_sweep: {len(chosen)} moments, the suite of {build}"
          f" ({'under the sanitizers' if sanitizers else 'without the sanitizers'}), {args.jobs} jobs"
          f", {max(1, args.together)} at once", flush=True)
    together = max(1, args.together)
    failures = 0

    def run(chosen_moment):
        moment, zone = chosen_moment
        ok, line = run_moment(build, moment, zone, args.jobs, sanitizers)
        print(f"{moment} {zone}: {line}", flush=True)
        return ok

    with ThreadPoolExecutor(max_workers=together) as pool:
        failures = sum(not ok for ok in pool.map(run, chosen))
    print(f"date_sweep: {len(chosen) - failures} of {len(chosen)} moments passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
