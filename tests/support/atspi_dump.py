#!/usr/bin/python3
"""Prints the accessible tree of one running process as a screen reader sees it
over AT-SPI: one node a line, indented by depth, its role and name separated by
a tab. Usage: atspi_dump.py PID. Waits up to 20 s for the process to appear on
the accessibility bus; exits 3 when it does not."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth, out):
    try:
        role, name = node.get_role_name() or "", node.get_name() or ""
        count = node.get_child_count()
    except Exception:  # a node that went away meanwhile
        return
    out.append("  " * depth + role + "\t" + name)
    if depth >= 40:
        return
    for i in range(min(count, 5000)):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, out)


def find(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


pid = int(sys.argv[1])
deadline = time.monotonic() + 20
app = find(pid)
while app is None and time.monotonic() < deadline:
    time.sleep(0.2)
    app = find(pid)
if app is None:
    sys.exit(3)
lines = []
walk(app, 0, lines)
print("\n".join(lines))
