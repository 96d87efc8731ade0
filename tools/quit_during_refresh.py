#!/usr/bin/env python3
"""Quits the launched app with SIGTERM while its CalDAV accounts refresh.

Starts ACCOUNTS slow CalDAV servers on 127.0.0.1, one an account (every answer
sent in pieces, a pause before each), each with two calendars of EVENTS events, then for each trial: a fresh HOME whose accounts.db holds those
accounts, the app started in it (offscreen), SIGTERM at a moment after the
server saw the refresh's first request (the moments spread over the refresh),
and the app's exit code and the time from the signal to its exit. A sanitizer
build's reports (scripts/sanitizer-options) are kept per trial and counted.

One line per trial, then a summary; the exit status is 0 when every trial exited
0 within the limit with no sanitizer report.

Usage: tools/quit_during_refresh.py [--build DIR] [--trials N] [--accounts N]
       [--events N] [--chunk-ms MS] [--spread S] [--limit S] [--keep]
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import socketserver
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
from datetime import datetime, timedelta, timezone

APP_ID = "cn.morvane.tavurion"


class SlowDav:
    """A CalDAV server whose every answer trickles in pieces."""

    def __init__(self, name, events, chunk_bytes, chunk_ms, first_request):
        self.name = name
        self.events = events
        self.chunk_bytes = chunk_bytes
        self.chunk_ms = chunk_ms
        self.first_request = first_request
        self.requests = 0
        self.lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
                with owner.lock:
                    owner.requests += 1
                owner.first_request.set()
                status, headers, payload = owner.reply(self.command, self.path, self.headers, body)
                try:
                    self.send_response(status)
                    for k, v in headers.items():
                        self.send_header(k, v)
                    self.send_header("Content-Length", str(len(payload)))
                    self.end_headers()
                    self.wfile.flush()
                    for at in range(0, len(payload), owner.chunk_bytes):
                        time.sleep(owner.chunk_ms / 1000.0)
                        self.wfile.write(payload[at:at + owner.chunk_bytes])
                        self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True

            do_PROPFIND = do_REPORT = do_GET = do_OPTIONS = _answer

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    @staticmethod
    def _multistatus(inner):
        return ('<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav" '
                'xmlns:cs="http://calendarserver.org/ns/">' + inner + "</d:multistatus>").encode()

    @staticmethod
    def _response(href, props):
        return ("<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
                "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")

    def _event(self, account, calendar, n):
        day = datetime.now(timezone.utc).replace(hour=1, minute=0, second=0, microsecond=0) + timedelta(days=n - 10)
        stamp = lambda t: t.strftime("%Y%m%dT%H%M%SZ")
        return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//quit//refresh//EN\r\nBEGIN:VEVENT\r\n"
                f"UID:{account}-{calendar}-{n}\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:{account} {calendar} {n}\r\n"
                f"DTSTART:{stamp(day)}\r\nDTEND:{stamp(day + timedelta(hours=1))}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")

    def reply(self, method, path, headers, body):
        # One account per server (the app looks for its CalDAV home from the root):
        # principal and home /caldav/, calendars /caldav/a/ and /caldav/b/.
        xml = {"Content-Type": "application/xml; charset=utf-8"}
        path = path.split("?")[0]
        parts = [p for p in path.split("/") if p]
        account = self.name
        home = "/caldav/"
        if not parts or parts[0] != "caldav":
            return 404, {}, b""
        if method == "REPORT" and len(parts) >= 2:
            calendar = parts[1]
            multiget = "calendar-multiget" in body
            inner = ""
            for n in range(self.events):
                href = f"{home}{calendar}/{n}.ics"
                if multiget and href not in body:
                    continue
                props = '<d:getetag>"1"</d:getetag>'
                if multiget:
                    props += "<c:calendar-data><![CDATA[" + self._event(account, calendar, n) + "]]></c:calendar-data>"
                inner += self._response(href, props)
            return 207, xml, self._multistatus(inner)
        if method != "PROPFIND":
            return 405, {}, b""
        if headers.get("Depth") == "1" and len(parts) == 1:
            listing = self._response(home, "<d:resourcetype><d:collection/></d:resourcetype>")
            for calendar, tag in (("a", 1), ("b", 2)):
                listing += self._response(
                    f"{home}{calendar}/",
                    "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype>"
                    f"<d:displayname>{account}-{calendar}</d:displayname><cs:getctag>{tag}</cs:getctag>")
            return 207, xml, self._multistatus(listing)
        if "current-user-principal" in body:
            return 207, xml, self._multistatus(self._response(
                path, f"<d:current-user-principal><d:href>{home}</d:href></d:current-user-principal>"))
        if "calendar-home-set" in body:
            return 207, xml, self._multistatus(self._response(
                home, f"<c:calendar-home-set><d:href>{home}</d:href></c:calendar-home-set>"))
        # Anything else asked of a collection (its tag, its sync token, its name).
        return 207, xml, self._multistatus(self._response(
            path, "<cs:getctag>1</cs:getctag><d:sync-token>http://example.invalid/sync/1</d:sync-token>"
                  f"<d:displayname>{account}</d:displayname>"))


def fresh_home(root, ports):
    config = os.path.join(root, "config", APP_ID)
    data = os.path.join(root, "data", APP_ID)
    for d in (config, data, os.path.join(root, "runtime"), os.path.join(root, "tmp")):
        os.makedirs(d, exist_ok=True)
    os.chmod(os.path.join(root, "runtime"), 0o700)
    with open(os.path.join(config, "preferences.json"), "w") as f:
        json.dump({"policiesAccepted": True, "macMenuBarTipShown": True, "macIcsDefaultAppPromptDisabled": True}, f)
    db = sqlite3.connect(os.path.join(data, "accounts.db"))
    db.execute("CREATE TABLE accounts (id TEXT PRIMARY KEY, type TEXT, displayName TEXT, url TEXT, username TEXT, "
               "password TEXT, token TEXT, refreshToken TEXT, tokenExpiredAt TEXT, calendars TEXT, email TEXT)")
    for n, port in enumerate(ports):
        # The password as an older version kept it, in the clear: the app moves it into its credential store.
        db.execute("INSERT INTO accounts VALUES (?, 'CalendarAccountType.caldav', ?, ?, 'u', 'p', '', '', NULL, '[]', NULL)",
                   (f"quit-{n}", f"账户 {n}", f"http://127.0.0.1:{port}/"))
    db.execute("PRAGMA user_version = 2")
    db.commit()
    db.close()


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "build"))
    ap.add_argument("--trials", type=int, default=20)
    ap.add_argument("--accounts", type=int, default=23)
    ap.add_argument("--events", type=int, default=40)
    ap.add_argument("--chunk-bytes", type=int, default=2048)
    ap.add_argument("--chunk-ms", type=int, default=100)
    ap.add_argument("--spread", type=float, default=40.0, help="the last trial's signal, in s after the first request")
    ap.add_argument("--limit", type=float, default=2.0, help="the longest exit, in s")
    ap.add_argument("--keep", action="store_true", help="keep each trial's HOME and output")
    args = ap.parse_args()

    program = os.path.join(args.build, "src", "oruvelia")
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}")
    sanitized = "ORUVELIA_SANITIZERS:BOOL=ON" in open(os.path.join(args.build, "CMakeCache.txt")).read()
    first_request = threading.Event()
    davs = [SlowDav(f"a{n}", args.events, args.chunk_bytes, args.chunk_ms, first_request) for n in range(args.accounts)]
    ports = [d.port for d in davs]
    requests = lambda: sum(d.requests for d in davs)
    work = tempfile.mkdtemp(prefix="quit-during-refresh-")
    failures = 0
    print(f"{program} ({'sanitizers' if sanitized else 'plain'}), {args.accounts} accounts at 127.0.0.1:{ports[0]}-{ports[-1]}, "
          f"answers in {args.chunk_bytes}-byte pieces every {args.chunk_ms} ms")
    for trial in range(args.trials):
        home = os.path.join(work, f"trial-{trial:02d}")
        fresh_home(home, ports)
        reports = os.path.join(home, "sanitizer-reports")
        os.makedirs(reports)
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "TMPDIR": os.path.join(home, "tmp"),
            "HOME": home,
            # No session bus: no desktop calendar, no keyring, nothing shared with a session.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "runtime", "no-bus"),
            "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:log_path="
                            + os.path.join(reports, "asan"),
            "LSAN_OPTIONS": f"suppressions={here}/scripts/lsan.supp:print_suppressions=0",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:log_path=" + os.path.join(reports, "ubsan"),
        })
        first_request.clear()
        before = requests()
        with open(os.path.join(home, "output.txt"), "wb") as out:
            started = time.monotonic()
            app = subprocess.Popen([program], env=env, stdout=out, stderr=subprocess.STDOUT)
            if not first_request.wait(120):
                app.kill()
                app.wait()
                print(f"trial {trial + 1:2d}: the refresh never started")
                failures += 1
                continue
            refreshing = time.monotonic()
            moment = args.spread * trial / max(1, args.trials - 1)
            time.sleep(moment)
            seen = requests() - before
            app.send_signal(signal.SIGTERM)
            signalled = time.monotonic()
            try:
                code = app.wait(30)
            except subprocess.TimeoutExpired:
                app.kill()
                code = app.wait()
                code = f"killed after 30 s ({code})"
            took = time.monotonic() - signalled
        found = sorted(os.listdir(reports))
        ok = code == 0 and took <= args.limit and not found
        failures += not ok
        print(f"trial {trial + 1:2d}: SIGTERM {refreshing - started + moment:5.2f} s after the start "
              f"({moment:4.2f} s into the refresh, {seen:3d} requests seen): exit {code}, {took:4.2f} s"
              + (f", sanitizer reports: {' '.join(found)}" if found else "") + ("" if ok else "  FAILED"))
        if not args.keep and ok:
            shutil.rmtree(home, ignore_errors=True)
    print(f"{args.trials - failures} of {args.trials} exited 0 within {args.limit:g} s"
          + (" with no sanitizer report" if sanitized else "")
          + ("" if not (args.keep or failures) else f"; trials kept in {work}"))
    if not args.keep and not failures:
        shutil.rmtree(work, ignore_errors=True)
    for d in davs:
        d.server.shutdown()
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
