# Answers GNOME's remote desktop dialog from the keyboard, as a user would: `answer-consent.py share` ticks "Allow
# Remote Interaction" and presses "Share" (Tab to each, Space), `answer-consent.py refuse` closes it with Escape.
# Reads the dialog through the accessibility bus, types through the session's DESKTOP_KEYS. Exits 0 once the dialog
# was answered and has gone, 1 when none came within a minute.
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

TAB, SPACE, ESCAPE = 15, 57, 1


def named(element, name, depth=0):
    try:
        if element.get_name() == name:
            return element
        for index in range(min(element.get_child_count(), 200) if depth < 40 else 0):
            child = element.get_child_at_index(index)
            found = child and named(child, name, depth + 1)
            if found:
                return found
    except Exception:  # an element that went away while it was read
        return None
    return None


def in_dialog(name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app and app.get_name() == "xdg-desktop-portal-gnome":
            found = named(app, name)
            if found:
                return found
    return None


def has(element, *states):
    found = element.get_state_set()
    return all(found.contains(state) for state in states)


def tap(key):
    with open(os.environ["DESKTOP_KEYS"], "w") as keys:
        keys.write("tap %d\n" % key)
    # Only once the key has had its effect are the states read again.
    time.sleep(0.3)


def main():
    share = sys.argv[1:] == ["share"]
    answered = False
    end = time.monotonic() + 60
    while time.monotonic() < end:
        box = in_dialog("Allow Remote Interaction")
        if not box:
            if answered:
                return 0
            time.sleep(0.1)
            continue
        answered = True
        if not share:
            tap(ESCAPE)
            continue
        wanted = in_dialog("Share") if has(box, Atspi.StateType.CHECKED) else box
        ready = wanted and has(wanted, Atspi.StateType.FOCUSED, Atspi.StateType.SENSITIVE)
        tap(SPACE if ready else TAB)
    return 1


sys.exit(main())
