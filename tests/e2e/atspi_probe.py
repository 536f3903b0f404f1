#!/usr/bin/python3
"""Reads and drives the setup's windows through the accessibility tree (AT-SPI, as a screen
reader does). Run with the system's Python (pyatspi) on the test's private D-Bus session:

  atspi_probe.py tree FRAME             the frame named FRAME (a regular expression) and its
                                        children as JSON: role, name, states, actions, value
  atspi_probe.py click FRAME CHILD      does the "click" action of the child named CHILD
  atspi_probe.py values FRAME SECONDS   the progress bars' values as they change, as JSON

Waits up to 30 seconds for the frame; exits 1 when it does not appear."""

import json
import re
import sys
import time

import pyatspi


def find_frame(pattern, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            for j in range(app.childCount if app else 0):
                frame = app.getChildAtIndex(j)
                if frame is None:
                    continue
                states = frame.getState()
                if re.fullmatch(pattern, frame.name or "") and states.contains(pyatspi.STATE_SHOWING):
                    return frame
        time.sleep(0.2)
    return None


def describe(node):
    states = node.getState()
    entry = {"role": node.getRoleName(), "name": node.name,
             "states": sorted(pyatspi.stateToString(s) for s in states.getStates())}
    try:
        action = node.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        entry["actions"] = []
    try:
        entry["value"] = node.queryValue().currentValue
    except NotImplementedError:
        pass
    return entry


def children(frame):
    return [frame.getChildAtIndex(i) for i in range(frame.childCount)]


def main():
    command, pattern = sys.argv[1], sys.argv[2]
    frame = find_frame(pattern)
    if frame is None:
        print(json.dumps({"error": f"no frame named {pattern}"}))
        return 1
    if command == "tree":
        print(json.dumps({"frame": describe(frame), "children": [describe(c) for c in children(frame)]},
                         ensure_ascii=False))
    elif command == "click":
        for child in children(frame):
            if child.name == sys.argv[3]:
                print(json.dumps({"done": bool(child.queryAction().doAction(0))}))
                return 0
        print(json.dumps({"error": f"no child named {sys.argv[3]}"}, ensure_ascii=False))
        return 1
    elif command == "values":
        seen = []
        deadline = time.monotonic() + float(sys.argv[3])
        while time.monotonic() < deadline:
            try:
                for child in children(frame):
                    if child.getRoleName() == "progress bar":
                        value = child.queryValue().currentValue
                        if not seen or seen[-1] != value:
                            seen.append(value)
            except Exception:  # the frame went away: the run ended
                break
            time.sleep(0.05)
        print(json.dumps(seen))
    return 0


if __name__ == "__main__":
    sys.exit(main())
