#!/usr/bin/env python3
"""The download info view on screen: with "show_info_view" set in the debug settings, the setup
opens the "Info View" window before its own, and while the full installer downloads from
throttled loopback mirrors the view's range table changes as the setup window's clock wipe
advances. Screenshots of the ready page, the download view at about 37 % (with the info view
beside it), the ripple while the installer runs and its finished frame go to
ARTIFACTS/info_view-pictures.

  info_view_test.py --bin BUILD/bin --tree BUILD --artifacts BUILD/test-artifacts/e2e [unittest args]
"""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

OPTIONS = None
# The picture of the download view (the clock wipe) in the setup window, and the table area of
# the info view: below its buttons, inside its frame.
PICTURE_AREA = (156, 24, 311, 311)
# Each answer of a mirror at this many bytes per second: the download takes several seconds.
MIRROR_RATE = "150000"


def windows_of(env, pid):
    """{name: id} of the process's visible windows."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True).stdout.split()
    names = {}
    for window in found:
        name = subprocess.run(["xdotool", "getwindowname", window], env=env, capture_output=True, text=True).stdout
        names[name.strip()] = window
    return names


def geometry(env, window):
    """(x, y, width, height) of a window on the screen."""
    out = subprocess.run(["xdotool", "getwindowgeometry", window], env=env, capture_output=True, text=True).stdout
    position = re.search(r"Position: (-?\d+),(-?\d+)", out)
    size = re.search(r"Geometry: (\d+)x(\d+)", out)
    if not position or not size:
        return None
    return (int(position.group(1)), int(position.group(2)), int(size.group(1)), int(size.group(2)))


def screen_shot(env, path):
    """A PNG of the whole screen (ImageMagick import); True when taken."""
    result = subprocess.run(["import", "-window", "root", path], env=env, capture_output=True)
    return result.returncode == 0 and os.path.isfile(path)


def crop(path, area, target):
    x, y, w, h = area
    subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", target], check=True)
    return target


def window_shot(env, window, path):
    """A PNG of one window, cut from a picture of the screen; True when taken."""
    area = geometry(env, window)
    screen = path + ".screen.png"
    if area is None or not screen_shot(env, screen):
        return False
    crop(screen, area, path)
    os.remove(screen)
    return True


def region_bytes(path, area):
    """The raw RGB bytes of area (x, y, width, height) of a PNG."""
    x, y, w, h = area
    return subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    w, h = out.split()
    return int(w), int(h)


def pixel(path, x, y):
    data = region_bytes(path, (x, y, 1, 1))
    return tuple(data[:3])


def coloured(rgb):
    """A pixel of the coloured background: the rings around the disc are greys, the rest white."""
    return max(rgb) - min(rgb) > 24


def download_percent(log_path):
    """The last "Current Download Pos" the setup reported (its debug output), or None."""
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            found = re.findall(r"Current Download Pos : (\d+)\.", f.read())
    except OSError:
        return None
    return int(found[-1]) if found else None


class InfoViewOnScreenTest(unittest.TestCase):
    def test_the_rows_change_while_the_clock_wipe_advances(self):
        pictures = os.path.join(OPTIONS.artifacts, "info_view-pictures")
        shutil.rmtree(pictures, ignore_errors=True)
        os.makedirs(pictures)
        with harness.E2ESession("info_view", OPTIONS) as s:
            s.start_servers(mirror_faults=[["--rate", MIRROR_RATE]] * 3)
            s.make_release()
            documents = os.path.join(s.home, "Documents")
            os.makedirs(documents, exist_ok=True)
            with open(os.path.join(documents, "ZyfDebugConfig.ini"), "w", encoding="utf-8") as f:
                f.write("[root]\nshow_info_view=1\n")
            run = s.launch_setup(env={"QUILLAR_DEBUG_OUTPUT": "1", "QUILLAR_SAMPLE_INSTALL_SECONDS": "20"})
            output_log = os.path.join(s.logs, "setup-output-1.log")

            names = s.wait_for(lambda: (lambda n: n if "Info View" in n and len(n) >= 2 else None)(
                windows_of(s.env, run.process.pid)), 60)
            self.assertTrue(names, "the info view and the setup window did not both open")
            info = names.pop("Info View")
            setup = next(iter(names.values()))

            time.sleep(1.5)
            window_shot(s.env, setup, os.path.join(pictures, "ready.png"))
            # Without the application's start the window stays on its finished page after the
            # installer, so the finished frame is there to be seen however slowly the ripple
            # grows on a loaded machine: the custom panel's start box is cleared first.
            s.click(setup, 602, 372)
            self.assertTrue(s.wait_for(lambda: (lambda g: g if g and g[3] >= 405 + 175 else None)(
                geometry(s.env, setup)), 10), "the custom panel did not open")
            time.sleep(0.5)
            s.click(setup, 50, 405 + 119)
            time.sleep(0.5)
            # The install button starts the download at once (no countdown).
            s.click(setup, 311, 374)

            setup_area = geometry(s.env, setup)
            info_area = geometry(s.env, info)
            self.assertIsNotNone(setup_area)
            self.assertIsNotNone(info_area)
            shots = []  # (percent, screen shot)
            deadline = time.monotonic() + 180
            n = 0
            while time.monotonic() < deadline:
                percent = download_percent(output_log)
                if percent is not None and percent >= 100:
                    break
                n += 1
                path = os.path.join(s.folder, f"screen-{n}.png")
                if percent is not None and 0 < percent and screen_shot(s.env, path):
                    shots.append((percent, path))
                time.sleep(0.3)
            self.assertGreaterEqual(len(shots), 3, "too few pictures while downloading")

            # The installer runs for 20 seconds: the disc of the coloured background grows from
            # the bottom centre under the white percentage (12 pixels below the centre: inside the
            # smallest disc, under the digits), with grey rings around it.
            seen = []
            def on_screen(name, looks_right):
                path = os.path.join(s.folder, name + ".screen.png")
                if not screen_shot(s.env, path):
                    seen.append("no screen picture")
                    return False
                setup_area_now = geometry(s.env, setup)
                if setup_area_now is None:
                    seen.append("the setup window is gone")
                    return False
                target = crop(path, setup_area_now, os.path.join(pictures, name + ".png"))
                centre = pixel(target, 311, 405 - 50)
                seen.append(f"{name}: centre {centre}")
                return looks_right(target)
            ripple = s.wait_for(lambda: on_screen("installing-ripple", lambda t: coloured(pixel(t, 311, 405 - 38))),
                                90, step=0.3)
            self.assertTrue(ripple, f"no ripple while the installer ran: {seen[-5:]}")

            # The installation's end: the disc has grown with the progress over the whole window
            # (the setup then starts the application and ends by itself).
            finished = s.wait_for(lambda: on_screen("finished", lambda t: coloured(pixel(t, 20, 200)) and
                                                    coloured(pixel(t, 600, 200))), 120, step=0.3)
            self.assertTrue(finished, f"the finished frame never showed: {seen[-5:]}")

            # The picture of the download view, and the info view's table (below its buttons).
            x, y = setup_area[:2]
            wipe_area = (x + PICTURE_AREA[0], y + PICTURE_AREA[1], PICTURE_AREA[2], PICTURE_AREA[3])
            # The setup window is centred over the view: only the table's columns left of it
            # (Num, Start and the total speed under it) are compared.
            ix, iy, iw, ih = info_area
            table_area = (ix + 12, iy + 80, max(40, min(iw - 24, x - ix - 20)), ih - 100)
            changed_together = 0
            for (p0, shot0), (p1, shot1) in zip(shots, shots[1:]):
                wipe_moved = region_bytes(shot0, wipe_area) != region_bytes(shot1, wipe_area)
                rows_moved = region_bytes(shot0, table_area) != region_bytes(shot1, table_area)
                if wipe_moved and rows_moved and p1 > p0:
                    changed_together += 1
            self.assertGreaterEqual(changed_together, 1,
                                    "the info view's rows and the clock wipe never changed together")

            near_37 = min(shots, key=lambda shot: abs(shot[0] - 37))[1]
            crop(near_37, setup_area, os.path.join(pictures, "download-view-37.png"))
            crop(near_37, info_area, os.path.join(pictures, "info-view.png"))
            shutil.copy(near_37, os.path.join(pictures, "screen-37.png"))

            # The setup ends from its finished page by its close button, and the view goes with it.
            self.assertIsNone(run.process.poll(), "the setup ended without its close button")
            subprocess.run(["xdotool", "mousemove", "--window", setup, "612", "10", "click", "1"], env=s.env)
            s.wait_setup(run, timeout=60)
            outcome = s.outcome(run)
            self.assertFalse(outcome.timed_out, "the setup did not end after its close button")
            self.assertTrue(outcome.main_program_installed)
            self.assertEqual(outcome.result_field("auto_run_app"), "false")


def main():
    global OPTIONS
    OPTIONS, argv = harness.parse_command_line()
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
