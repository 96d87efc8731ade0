#!/usr/bin/env python3
"""Installs a build into a staging prefix and checks what a user gets.

  check_install.py BUILD_DIR

The prefix holds a blank, so the desktop entry must quote its Exec. Checked: the
public program folder holds the two programs a user runs and the internal ones
lie in libexec/oruvelia/; the installed `oruvelia --version` and `tavuri-cli -v`
print this build's version; `oruvelia --help` is answered by the launcher alone,
with no display and without reaching an instance that listens on its socket; the
installed app starts (offscreen, in folders of its own) and answers on its socket; the
desktop entry names the staged launcher and passes desktop-file-validate; the
metainfo passes appstreamcli validate; the manual pages and the completion are
what the installed programs' help makes (tools/program_docs.py --check), and the
completion completes.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args, env=None, timeout=60):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)


def socket_answers(path):
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def installed_app_starts(launcher, tmp):
    """Starts the installed launcher, which becomes the host in libexec/ with the
    libraries of lib/oruvelia/, and waits for its instance socket."""
    home = os.path.join(tmp, "app-home")
    runtime = os.path.join(tmp, "app-runtime")
    os.makedirs(home)
    os.mkdir(runtime, 0o700)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "offscreen",
           "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
           "XDG_CACHE_HOME": os.path.join(home, "cache"), "DBUS_SESSION_BUS_ADDRESS": "disabled:"}
    app = subprocess.Popen([launcher], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    path = os.path.join(runtime, "cn.morvane.tavurion.sock")
    deadline = time.monotonic() + 120
    try:
        while time.monotonic() < deadline and app.poll() is None:
            if socket_answers(path):
                return True, ""
            time.sleep(0.1)
        return False, f"status {app.poll()}"
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
            try:
                app.wait(60)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    sys.exit("no CMAKE_PROJECT_VERSION in the build's cache")


def main():
    build = os.path.abspath(sys.argv[1])
    version = project_version(build)
    for tool in ("desktop-file-validate", "appstreamcli"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: scripts/setup installs it")
    with tempfile.TemporaryDirectory() as tmp:
        prefix = os.path.join(tmp, "staged prefix")
        done = run(["cmake", "--install", build, "--prefix", prefix], timeout=600)
        if done.returncode != 0:
            sys.exit("cmake --install failed:\n" + done.stdout + done.stderr)

        def path(*parts):
            return os.path.join(prefix, *parts)

        for wanted in ["bin/oruvelia", "bin/tavuri-cli", "libexec/oruvelia/oruvelia-host",
                       "libexec/oruvelia/oruvelia-forward", "lib/oruvelia/libApp.so",
                       "lib/oruvelia/libOruveliaWebEngine.so", "share/man/man1/oruvelia.1",
                       "share/man/man1/tavuri-cli.1", "share/bash-completion/completions/tavuri-cli",
                       "share/applications/cn.morvane.tavurion.desktop",
                       "share/metainfo/cn.morvane.tavurion.metainfo.xml",
                       "share/icons/hicolor/scalable/apps/cn.morvane.tavurion.svg",
                       "share/doc/oruvelia/file-formats.md", "share/doc/oruvelia/user-guide.md"]:
            check(os.path.isfile(path(wanted)), f"the install holds {wanted}")
        check(sorted(os.listdir(path("bin"))) == ["oruvelia", "tavuri-cli"],
              f"bin/ holds only oruvelia and tavuri-cli, not {sorted(os.listdir(path('bin')))}")
        check(sorted(os.listdir(path("lib"))) == ["oruvelia"], "lib/ holds only the app's own folder")

        # A bare environment: no display, a runtime folder of its own.
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        env = {"PATH": "/usr/bin:/bin", "HOME": tmp, "XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "none"}
        got = run([path("bin/oruvelia"), "--version"], env)
        check((got.returncode, got.stdout) == (0, f"oruvelia {version}\n"), f"oruvelia --version: {got}")
        got = run([path("bin/tavuri-cli"), "-v"], env)
        check((got.returncode, got.stdout) == (0, f"tavuri-cli {version}\n"), f"tavuri-cli -v: {got}")

        # An instance that accepts but never answers: a launch that went on to it
        # would connect (and, with no display, fail); --help must do neither.
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(os.path.join(runtime, "cn.morvane.tavurion.sock"))
        listener.listen(8)
        listener.setblocking(False)
        for flag in ("--help", "-h"):
            got = run([path("bin/oruvelia"), flag], env, timeout=30)
            check(got.returncode == 0 and got.stdout.startswith(f"oruvelia {version} — ") and got.stderr == "",
                  f"oruvelia {flag} is answered by the launcher: {got}")
        try:
            listener.accept()
            check(False, "oruvelia --help reached the running instance")
        except BlockingIOError:
            pass
        listener.close()

        started, why = installed_app_starts(path("bin/oruvelia"), tmp)
        check(started, f"the installed app starts and answers on its socket ({why})")

        entry = path("share/applications/cn.morvane.tavurion.desktop")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        check(f'\nExec="{path("bin/oruvelia")}" %U\n' in text, "the desktop entry starts the staged launcher")
        for key in ("Name[zh_CN]=", "GenericName=", "GenericName[zh_CN]=", "Keywords=", "Keywords[zh_CN]="):
            check(f"\n{key}" in text, f"the desktop entry has {key}")
        check(re.search(r"^Keywords\[zh_CN\]=.*农历", text, re.M) is not None, "农历 finds the entry")
        got = run(["desktop-file-validate", entry])
        check(got.returncode == 0 and not got.stdout.strip(), f"desktop-file-validate: {got.stdout}{got.stderr}")
        metainfo = path("share/metainfo/cn.morvane.tavurion.metainfo.xml")
        got = run(["appstreamcli", "validate", "--no-net", metainfo])
        check(got.returncode == 0, f"appstreamcli validate: {got.stdout}{got.stderr}")
        with open(metainfo, encoding="utf-8") as f:
            check(f'<release version="{version}"' in f.read(), "the metainfo lists this release")

        docs = os.path.join(ROOT, "tools", "program_docs.py")
        date = re.search(r'^\.TH \S+ 1 "([^"]+)"', open(path("share/man/man1/oruvelia.1"), encoding="utf-8").read())
        date = date.group(1) if date else ""
        for name, extra in (("oruvelia", []), ("tavuri-cli", ["--groups"])):
            got = run([sys.executable, docs, "man", "--program", path("bin", name), "--name", name, "--date", date,
                       "--out", path("share/man/man1", name + ".1"), "--check", *extra], env)
            check(got.returncode == 0, f"{name}(1) says what {name} --help says:\n{got.stdout}{got.stderr}")
        completion = path("share/bash-completion/completions/tavuri-cli")
        got = run([sys.executable, docs, "completion", "--program", path("bin/tavuri-cli"), "--out", completion,
                   "--check"], env)
        check(got.returncode == 0, f"the completion follows tavuri-cli's help:\n{got.stdout}{got.stderr}")
        probe = (f'source "{completion}"; '
                 'COMP_WORDS=(tavuri-cli ev); COMP_CWORD=1; _tavuri_cli; echo "${COMPREPLY[*]}"; '
                 'COMP_WORDS=(tavuri-cli todos pri); COMP_CWORD=2; _tavuri_cli; echo "${COMPREPLY[*]}"; '
                 'COMP_WORDS=(tavuri-cli events list --st); COMP_CWORD=3; _tavuri_cli; echo "${COMPREPLY[*]}"')
        got = run(["bash", "-c", probe])
        check(got.stdout == "events\npriorities\n--start\n", f"the completion completes: {got.stdout!r} {got.stderr}")
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("the staged install holds what it should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
