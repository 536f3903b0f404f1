#!/usr/bin/env python3
"""Start-up time: from exec to the first mapped window, for setup programs and a bare GTK dialog.

    startup_bench.py --program LABEL=COMMAND [--program ...] [--runs N] [--markdown FILE]

Run on a private X display (scripts/with-xvfb; the DISPLAY it sets is the one used). For each
run the programs take turns (so a loaded machine weighs on all of them alike): the clock starts
just before the exec, the X server reports the first top-level window the program maps
(MapNotify on the root window), the clock stops and the program is ended. COMMAND is split like
a shell word list; HOME and the XDG folders point into a fresh folder per run. The comparison is
with `zenity --info` (a bare GTK 3 dialog), measured in the same run.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class Display:
    """The X display, watched for windows mapped as children of the root window."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            sys.exit("startup-bench: no X display (run it under scripts/with-xvfb)")
        root = self.x.XDefaultRootWindow(self.display)
        self.x.XSelectInput(self.display, root, SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(self.display)
        self.fd = self.x.XConnectionNumber(self.display)

    def drain(self):
        event = XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))

    def wait_for_map(self, deadline):
        """Seconds on the monotonic clock when a window was mapped, or None by the deadline."""
        event = XEvent()
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if event.type == MAP_NOTIFY:
                    return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


def measure(display, command, timeout):
    with tempfile.TemporaryDirectory(prefix="startup-bench-") as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
                   XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share",
                   NO_AT_BRIDGE="1")
        display.drain()
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, cwd=home, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        mapped = display.wait_for_map(start + timeout)
        stop(process)
        time.sleep(0.2)
        display.drain()
        return None if mapped is None else mapped - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", action="append", required=True, help="LABEL=COMMAND")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--markdown")
    args = parser.parse_args()
    programs = []
    for item in args.program:
        label, _, command = item.partition("=")
        programs.append((label, shlex.split(command)))
    display = Display()
    # One start of each first: the page cache then holds every program and library.
    for _, command in programs:
        measure(display, command, args.timeout)
    times = {label: [] for label, _ in programs}
    for run in range(args.runs):
        for label, command in programs:
            seconds = measure(display, command, args.timeout)
            if seconds is None:
                sys.exit(f"startup-bench: {label} mapped no window within {args.timeout} s")
            times[label].append(seconds)
            print(f"run {run + 1}: {label} {seconds * 1000:.0f} ms", flush=True)
    lines = ["| Program | Median ms | Min ms | Max ms | Runs (ms) |", "|---|---|---|---|---|"]
    for label, _ in programs:
        values = times[label]
        lines.append(f"| {label} | {statistics.median(values) * 1000:.0f} | {min(values) * 1000:.0f} | "
                     f"{max(values) * 1000:.0f} | {', '.join(f'{v * 1000:.0f}' for v in values)} |")
    print("\n".join(lines))
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
