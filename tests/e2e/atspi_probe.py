#!/usr/bin/python3
"""Reads and drives the setup's windows through the accessibility tree (AT-SPI, as a screen
reader does). Run with the system's Python (pyatspi) on the test's private D-Bus session:

  atspi_probe.py tree FRAME             the frame named FRAME (a regular expression) and its
                                        children as JSON: role, name, states, actions, value
  atspi_probe.py click FRAME CHILD      does the "click" action of the child named CHILD
  atspi_probe.py values FRAME SECONDS   the progress bars' values as they change, as JSON
  atspi_probe.py listen APP SECONDS     what a screen reader hears from the applications named
                                        APP (a regular expression) for SECONDS (or until a line "stop" on its input):
                                        one JSON line per focus, activation and text change,
                                        printed as it happens; "ready" once it listens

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
             "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
             "description": node.description or ""}
    try:
        entry["attributes"] = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
    except Exception:
        entry["attributes"] = {}
    try:
        entry["relations"] = {pyatspi.relationToString(r.getRelationType()).lower():
                              [r.getTarget(i).name for i in range(r.getNTargets())]
                              for r in node.getRelationSet()}
    except Exception:
        entry["relations"] = {}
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


def listen(app_name, seconds):
    """Prints what the application's objects announce, one JSON line each, as they come."""
    from gi.repository import GLib

    def out(entry):
        print(json.dumps(entry, ensure_ascii=False), flush=True)

    def source_of(event):
        source = event.source
        try:
            app = source.getApplication()
            if app is None or not re.fullmatch(app_name, app.name or ""):
                return None
            return {"role": source.getRoleName(), "name": source.name}
        except Exception:
            return None

    def on_event(event):
        source = source_of(event)
        if source is None:
            return
        entry = {"event": event.type, **source}
        if event.type.startswith("object:state-changed:"):
            if not event.detail1:
                return
        if event.type.startswith("object:text-changed"):
            entry["text"] = event.any_data if isinstance(event.any_data, str) else ""
        if event.type.startswith("window:") or event.type.startswith("object:state-changed:focused"):
            try:
                entry["description"] = event.source.description or ""
                entry["states"] = sorted(pyatspi.stateToString(s) for s in event.source.getState().getStates())
            except Exception:
                pass
        out(entry)

    kinds = ["object:state-changed:focused", "focus:", "window:activate", "window:create",
             "object:text-changed:insert", "object:text-changed:delete"]
    pyatspi.Registry.registerEventListener(on_event, *kinds)

    def stop_on_input(*_):
        line = sys.stdin.readline()
        if not line or line.strip() == "stop":
            pyatspi.Registry.stop()
            return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, stop_on_input)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    GLib.idle_add(lambda: out({"event": "ready"}) or False)
    pyatspi.Registry.start()


def children(frame):
    return [frame.getChildAtIndex(i) for i in range(frame.childCount)]


def descendants(node, depth=8):
    """Every object below NODE (GTK's own widgets included), depth first."""
    found = []
    for child in children(node):
        if child is None:
            continue
        found.append(child)
        if depth > 0:
            found += descendants(child, depth - 1)
    return found


def main():
    command, pattern = sys.argv[1], sys.argv[2]
    if command == "listen":
        listen(pattern, float(sys.argv[3]))
        return 0
    frame = find_frame(pattern)
    if frame is None:
        print(json.dumps({"error": f"no frame named {pattern}"}))
        return 1
    if command == "tree":
        app = frame.getApplication()
        windows = [describe(w) for w in children(app)] if app is not None else []
        print(json.dumps({"frame": describe(frame), "children": [describe(c) for c in children(frame)],
                          "descendants": [describe(d) for d in descendants(frame)], "windows": windows},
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
