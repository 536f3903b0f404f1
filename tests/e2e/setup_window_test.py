#!/usr/bin/env python3
"""End-to-end scenarios of the setup window: the whole online installation on loopback, driven
by clicks at the window's control rectangles on a private Xvfb display.

  setup_window_test.py --bin BUILD/bin --tree BUILD --artifacts BUILD/test-artifacts/e2e [unittest args]

The scenarios are the table SCENARIOS, one test per row; they run on parallel lanes (LANES), each
with its own stage (mirrors and releases). Each scenario has its own maker-services, display, HOME
and machine sandbox, and leaves its screenshots, logs and the maker's documents in
ARTIFACTS/<scenario>.
"""

import datetime
import os
import re
import subprocess
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import colour, near  # noqa: E402

OPTIONS = None

# The window's geometry in design units (the private display is not scaled).
W, H = 622, 405
INSTALL_BUTTON = (W // 2, H - 31)          # centre of ((W - w4)/2, H - 51, .., H - 11)
INSTALL_BUTTON_FILL = (W // 2, H - 47)     # inside the border, above the text
CLOSE_BUTTON = (W - 13, 10)                # (W - 22, 0, W - 5, 21)
CUSTOM_TOGGLE = (W - 20, H - 33)           # the chevron of (W - 148, H - 46, W - 13, H - 20)
LICENCE_BOX = (50, H + 18)                 # the box picture of (44, H + 8, 44 + w0, H + 28)
PICTURE_AT = (156, 24)                     # the product picture's top-left corner
STATUS_LINE = (3, H - 94, W - 3, H - 57)
# The skinned boxes: the confirmation (480 x 225) and the elevation explanation (600 x 260).
CONFIRM_SIZE, ELEVATION_SIZE = (480, 225), (600, 260)


def first_button(size):
    return (size[0] - 170, size[1] - 27)


def second_button(size):
    return (size[0] - 60, size[1] - 27)


# Each run's channel: the product's digest, then 16 random hex digits.
RUN_CHANNEL = "/output_progress:" + harness.PRODUCT_CHANNEL + "-<16 random hex digits>"
_RUN_CHANNEL = re.compile("/output_progress:" + harness.PRODUCT_CHANNEL + "-[0-9A-F]{16}$")


def expected_installer_arguments(session):
    folder = os.path.join(session.sandbox, "opt", "Corvanta", "Quillar")
    return ["/start_mode_online", "/very_silent", RUN_CHANNEL, "/desktop", "/install_path" + folder]


def received_installer_arguments(outcome):
    """The installer's arguments with a well-formed run channel shown as RUN_CHANNEL."""
    return [RUN_CHANNEL if _RUN_CHANNEL.match(a) else a for a in outcome.installer_arguments or []]


class Scenario:
    """One row: NAME, the release KIND, the mirrors' FAULTS at the start, extra ENV, whether the
    setup runs with a refusing pkexec (REFUSE_ELEVATION), how long the maker takes to confirm a
    statistics post (MAKER_DELAY_MS), DRIVE (test, session, run, window) and about how many SECONDS
    it takes."""

    def __init__(self, name, drive, kind="default", faults=None, env=None, refuse_elevation=False, maker_delay_ms=0,
                 seconds=20):
        self.name, self.drive, self.kind, self.faults = name, drive, kind, faults
        self.env, self.refuse_elevation, self.maker_delay_ms = env or {}, refuse_elevation, maker_delay_ms
        self.seconds = seconds  # about how long the row takes, to share the rows among the lanes


# --- the scenarios ------------------------------------------------------------------------
def press_install(t, s, run, window):
    # The window and its task-bar entry show the product's icon.
    icon = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=s.env, capture_output=True, text=True).stdout
    t.assertIn("Icon (128 x 128)", icon)
    s.click(window, *INSTALL_BUTTON)
    s.wait_setup(run, timeout=120)
    o = s.outcome(run)
    t.assertFalse(o.timed_out, "the window did not close by itself")
    t.assertIn("Begin install...", o.install_log)
    t.assertEqual(received_installer_arguments(o), expected_installer_arguments(s))
    t.assertTrue(o.main_program_installed)
    t.assertIsNotNone(o.uninstall_entry, "no uninstall entry in the machine hive")
    t.assertEqual(len(o.downloaded_installers), 1, "the verified installer is not in Downloads")
    thank_you = [c for c in o.stub_calls if c.startswith("xdg-open ")]
    t.assertEqual(len(thank_you), 1, o.stub_calls)
    t.assertNotIn("thankyou", thank_you[0].split(" ")[1], "the address is on xdg-open's command line")
    t.assertIn(f"https://{s.services.host()}/", thank_you[0])
    t.assertIn("thankyou", thank_you[0])
    t.assertTrue(any("--installmode --runapp" in line for line in o.app_starts), o.app_starts)
    t.assertEqual(len(o.result_reports), 1)
    t.assertEqual(o.result_status(), "success")
    t.assertEqual(o.result_field("close_way"), "botton")
    t.assertEqual(o.result_field("auto_install"), "false")
    t.assertEqual(o.result_field("auto_run_app"), "true")


def logged_at(log, text):
    """The time of the first install log line holding TEXT (None when there is none)."""
    for line in log.splitlines():
        if text in line:
            return datetime.datetime.strptime(line[:19], "%Y-%m-%d %H:%M:%S")
    return None


def do_nothing(t, s, run, window):
    t.assertTrue(s.wait_for(lambda: status_text_shown(s, window), 10), "no countdown on the status line")
    t.assertTrue(s.log_has("SetupDlg::OnBtnInstall, eInstall(0).", timeout=60), "the countdown never installed")
    log = harness._read(harness.loopback.install_log_path(s.env))
    # The countdown starts as the window's initialisation ends (right after the install type is
    # logged); 31 ticks of a second later the installation starts (the labels read 30 to 0).
    waited = (logged_at(log, "SetupDlg::OnBtnInstall") - logged_at(log, "Install type ")).total_seconds()
    t.assertGreaterEqual(waited, 30, "the installation started before the countdown ran out")
    t.assertLessEqual(waited, 36, "the countdown did not start the installation at its end")
    s.wait_setup(run, timeout=120)
    o = s.outcome(run)
    t.assertFalse(o.timed_out)
    t.assertEqual(o.result_status(), "success")
    t.assertEqual(o.result_field("auto_install"), "true")


def every_mirror_failing(t, s, run, window):
    s.click(window, *INSTALL_BUTTON)
    t.assertTrue(s.log_has("Download Failed. Show retry.", timeout=90), "the failed download was not shown")
    time.sleep(1)
    picture = s.pixels(window)
    # The failed page: the faded product picture, not the one of the ready page.
    t.assertGreater(picture.matches(harness.resource_picture("182-"), *PICTURE_AT), 0.9)
    # Text 45 is drawn in colour P3 below the picture's middle.
    band = [picture.pixel(x, y) for x in range(30, W - 30, 2) for y in range(PICTURE_AT[1] + 80, PICTURE_AT[1] + 160)]
    t.assertTrue(any(near(p, colour("#373737"), 40) for p in band), "no failure text under the picture")
    t.assertIsNotNone(s.find_window(run, timeout=1, size=(W, H)), "the window did not stay for Try Again")
    s.restart_mirrors(None)
    s.click(window, *INSTALL_BUTTON)  # "Try Again"
    s.wait_setup(run, timeout=120)
    o = s.outcome(run)
    t.assertFalse(o.timed_out)
    t.assertEqual(o.install_log.count("SetupDlg::OnBtnInstall, eInstall(3)."), 1)
    t.assertTrue(o.main_program_installed)
    t.assertEqual(o.result_status(), "success")
    t.assertEqual(len(o.result_reports), 1)


def descriptor_too_new(t, s, run, window):
    s.click(window, *INSTALL_BUTTON)
    box = s.find_window(None, timeout=90, name="^ERROR$")
    t.assertIsNotNone(box, "no ERROR box")
    t.assertTrue(s.log_has("Download Failed. App need update."))
    s.press_key(box, "Return")
    t.assertTrue(s.wait_for(lambda: s.window_gone(box), 10), "the ERROR box did not close")
    time.sleep(1)
    t.assertGreater(s.pixels(window).matches(harness.resource_picture("182-"), *PICTURE_AT), 0.9,
                    "not the failed page")
    s.click(window, *CLOSE_BUTTON)  # the failed page closes without asking
    s.wait_setup(run, timeout=60)
    o = s.outcome(run)
    t.assertFalse(o.timed_out)
    t.assertIsNone(o.installer_arguments, "an installer ran")
    t.assertEqual(len(o.result_reports), 1)
    t.assertEqual(o.result_status(), "downLoad_fail")
    t.assertEqual(o.result_field("download_last_error"), "NeedUpdateDownload")
    t.assertEqual(o.result_field("close_way"), "botton")


def refused_elevation(t, s, run, window):
    s.click(window, *INSTALL_BUTTON)
    box = s.find_window(run, timeout=90, size=ELEVATION_SIZE)
    t.assertIsNotNone(box, "no explanation box after the refused elevation")
    s.click(box, *first_button(ELEVATION_SIZE))  # "Continue": asked again
    t.assertTrue(s.wait_for(lambda: s.window_gone(box) or _pkexec_calls(s) >= 2, 10))
    box = s.find_window(run, timeout=30, size=ELEVATION_SIZE)
    t.assertIsNotNone(box, "no second explanation box")
    t.assertEqual(_pkexec_calls(s), 2)
    s.click(box, *second_button(ELEVATION_SIZE))  # "Abort"
    s.wait_setup(run, timeout=60)
    o = s.outcome(run)
    t.assertFalse(o.timed_out, "the window did not close after Abort")
    t.assertIsNone(o.installer_arguments, "the installer ran without elevation")
    t.assertEqual(len(o.result_reports), 1)
    t.assertEqual(o.result_status(), "uac_cancel")
    t.assertEqual(o.result_field("close_way"), "botton")
    t.assertEqual(o.result_field("uac_dlg_show"), "true")
    t.assertEqual(o.result_field("uac_dlg_contine"), "false")


def _pkexec_calls(s):
    return sum(1 for line in harness._read(s.stub_log).splitlines() if line.startswith("pkexec "))


def close_during_download(t, s, run, window):
    s.click(window, *INSTALL_BUTTON)
    t.assertTrue(s.log_has("Download_BeginDownload", timeout=60), "the download did not begin")
    s.click(window, *CLOSE_BUTTON)
    box = s.find_window(run, timeout=20, size=CONFIRM_SIZE)
    t.assertIsNotNone(box, "no confirmation")
    s.click(box, *second_button(CONFIRM_SIZE))  # "No"
    t.assertTrue(s.wait_for(lambda: s.window_gone(box), 10))
    time.sleep(1)
    t.assertIsNone(run.process.poll(), "the setup ended after No")
    t.assertIsNotNone(s.find_window(run, timeout=1, size=(W, H)), "the window went away after No")
    t.assertEqual(harness.loopback.reports(s.services)[1], [], "a result report after No")
    s.click(window, *CLOSE_BUTTON)
    box = s.find_window(run, timeout=20, size=CONFIRM_SIZE)
    t.assertIsNotNone(box, "no confirmation the second time")
    s.click(box, *first_button(CONFIRM_SIZE))  # "Yes"
    o = harness.cancelled_during_download(t, s, run)
    t.assertEqual(o.result_field("close_way"), "botton")


def close_near_countdown_end(t, s, run, window):
    # The countdown starts as the window's initialisation ends (the install type is its last
    # line before the countdown) and installs 31 ticks later.
    t.assertTrue(s.wait_for(lambda: "Install type " in _install_log(s), 30, step=0.05), "the window did not start")
    started = time.monotonic()
    time.sleep(max(0.0, 26 - (time.monotonic() - started)))  # five seconds before the end
    s.click(window, *CLOSE_BUTTON)
    box = s.find_window(run, timeout=10, size=CONFIRM_SIZE)
    t.assertIsNotNone(box, "no confirmation")
    time.sleep(max(0.0, 33 - (time.monotonic() - started)))  # the countdown's end has passed
    t.assertNotIn("OnBtnInstall", _install_log(s), "the countdown installed under the question")
    s.click(box, *first_button(CONFIRM_SIZE))  # "Yes"; the maker then takes its time to confirm
    s.wait_setup(run, timeout=60)
    o = s.outcome(run)
    t.assertFalse(o.timed_out, "Yes did not end the run")
    t.assertNotIn("OnBtnInstall", o.install_log, "an installation started after the question")
    t.assertNotIn("Download_BeginDownload", o.install_log)
    t.assertIsNone(o.installer_arguments, "an installer ran")
    t.assertEqual(len(o.result_reports), 1, [r[1] for r in o.result_reports])
    t.assertEqual(o.result_status(), "cancel")
    t.assertEqual(o.result_field("auto_install"), "false")


def _install_log(s):
    return harness._read(harness.loopback.install_log_path(s.env))


def try_again_from_zero(t, s, run, window):
    # Every mirror corrupts the file's first bytes: all of it arrives, the check fails.
    s.click(window, *INSTALL_BUTTON)
    t.assertTrue(s.log_has("Download Failed. Show retry.", timeout=120), "the failed download was not shown")
    time.sleep(1)
    # Mirrors that send nothing: the next attempt has no byte yet when its first frames show.
    s.restart_mirrors(["--stall-after", "0"])
    begun = _install_log(s).count("Download_BeginDownload")
    s.click(window, *INSTALL_BUTTON)  # "Try Again"
    picture = s.pixels(window)
    # The clock wipe at (nearly) 0 %: the product's first look, not the finished one of the
    # last attempt (the two pictures share about half of their points).
    t.assertGreater(picture.matches(harness.resource_picture("190-"), *PICTURE_AT), 0.9,
                    "the download view does not start at 0 %")
    # Closed during the slow download: stopped, one report, no installer.
    t.assertTrue(s.wait_for(lambda: _install_log(s).count("Download_BeginDownload") > begun, 60),
                 "the new download did not begin")
    s.click(window, *CLOSE_BUTTON)
    box = s.find_window(run, timeout=20, size=CONFIRM_SIZE)
    t.assertIsNotNone(box, "no confirmation")
    s.click(box, *first_button(CONFIRM_SIZE))  # "Yes"
    o = harness.cancelled_during_download(t, s, run)
    t.assertEqual(o.install_log.count("SetupDlg::OnBtnInstall, eInstall(3)."), 1)
    t.assertIn("SetupDlg: closing, the download is stopped.", o.install_log)


def installer_failing(t, s, run, window):
    s.click(window, *INSTALL_BUTTON)
    box = s.find_window(None, timeout=90, name="^ERROR$")
    t.assertIsNotNone(box, "no \"Install Failed!\" box")
    t.assertTrue(s.log_has("Install FAILED:"))
    s.press_key(box, "Return")
    t.assertTrue(s.wait_for(lambda: s.window_gone(box), 10))
    time.sleep(1)
    # The finish page on the coloured background; the window stays.
    t.assertGreater(s.pixels(window).matches(harness.resource_picture("185-"), 0, 0, step=40), 0.5,
                    "not the finish page")
    t.assertIsNone(run.process.poll())
    # The failure look: the final button is disabled, so nothing starts a program that is not there.
    s.click(window, *INSTALL_BUTTON)
    time.sleep(1)
    t.assertFalse(s.log_has("SetupDlg::OnBtnInstall, eInstall(2)."), "the finish button of a failed install worked")
    s.click(window, *CLOSE_BUTTON)
    s.wait_setup(run, timeout=60)
    o = s.outcome(run)
    t.assertFalse(o.timed_out)
    t.assertEqual(received_installer_arguments(o), expected_installer_arguments(s))
    t.assertFalse(o.main_program_installed)
    t.assertEqual([c for c in o.stub_calls if c.startswith("xdg-open ")], [], "a thank-you page was opened")
    t.assertEqual(o.app_starts, [], "a program that is not there was started")
    t.assertEqual(len(o.result_reports), 1)
    t.assertEqual(o.result_status(), "install_fail")


def status_text_shown(s, window):
    """Whether the status line shows text (dark pixels; the picture above it is light)."""
    picture = s.pixels(window)
    return any(p is not None and max(p) < 100 for p in (picture.pixel(x, y)
               for x in range(STATUS_LINE[0], STATUS_LINE[2], 2) for y in range(STATUS_LINE[1], STATUS_LINE[3])))


def custom_panel(t, s, run, window):
    started = time.monotonic()
    t.assertTrue(s.wait_for(lambda: status_text_shown(s, window), 10), "no countdown on the status line")
    s.click(window, *CUSTOM_TOGGLE)
    t.assertTrue(s.wait_for(lambda: s.find_window(run, timeout=0, size=(W, H + 175)), 10), "the panel did not open")
    before = s.pixels(window).pixel(*INSTALL_BUTTON_FILL)
    t.assertTrue(near(before, colour("#E9E9FF")), before)
    s.click(window, *LICENCE_BOX)  # cleared: the install button is disabled
    after = s.pixels(window).pixel(*INSTALL_BUTTON_FILL)
    t.assertTrue(near(after, colour("#D700D7")), after)
    s.click(window, *INSTALL_BUTTON)
    # The countdown is gone for good: nothing starts after its 31 seconds either.
    time.sleep(max(0.0, 34 - (time.monotonic() - started)))
    t.assertNotIn("OnBtnInstall", harness._read(harness.loopback.install_log_path(s.env)))
    t.assertFalse(status_text_shown(s, window), "the status line still shows")
    s.click(window, *LICENCE_BOX)  # checked again: the button installs
    s.click(window, *INSTALL_BUTTON)
    s.wait_setup(run, timeout=120)
    o = s.outcome(run)
    t.assertFalse(o.timed_out)
    t.assertEqual(o.result_status(), "success")
    t.assertEqual(o.result_field("auto_install"), "false")


def keyboard_only(t, s, run, window):
    """The whole installation with nothing but keys: Tab to the chevron, Space opens the panel,
    Tab to the licence box, Space twice (cleared, checked again), back to the install button
    with Shift+Tab, Enter installs."""
    for key in ("Tab", "space"):
        s.press_key(window, key)
    t.assertTrue(s.wait_for(lambda: s.find_window(run, timeout=0, size=(W, H + 175)), 10),
                 "Space did not open the panel")
    s.press_key(window, "Tab")
    s.press_key(window, "space")  # the licence box cleared: the install button is disabled
    t.assertTrue(near(s.pixels(window).pixel(*INSTALL_BUTTON_FILL), colour("#D700D7")), "Space did not clear the box")
    s.press_key(window, "space")  # checked again (the button keeps its disabled look until the mouse moves)
    for key in ("shift+Tab", "shift+Tab", "Return"):
        s.press_key(window, key)
    s.wait_setup(run, timeout=120)
    o = s.outcome(run)
    t.assertFalse(o.timed_out, "Enter on the install button did not install")
    t.assertTrue(o.main_program_installed)
    t.assertEqual(o.result_status(), "success")
    t.assertEqual(o.result_field("auto_install"), "false")


def close_during_download_by_keys(t, s, run, window):
    """Enter installs; Escape during the download asks; Tab and Enter answer No; Escape asks
    again and Enter answers Yes (the first button has the focus)."""
    s.press_key(window, "Return")
    t.assertTrue(s.log_has("Download_BeginDownload", timeout=60), "Enter did not start the download")
    s.press_key(window, "Escape")
    box = s.find_window(run, timeout=20, size=CONFIRM_SIZE)
    t.assertIsNotNone(box, "Escape did not ask")
    s.press_key(box, "Tab")
    s.press_key(box, "Return")  # "No"
    t.assertTrue(s.wait_for(lambda: s.window_gone(box), 10))
    time.sleep(1)
    t.assertIsNone(run.process.poll(), "the setup ended after No")
    s.press_key(window, "Escape")
    box = s.find_window(run, timeout=20, size=CONFIRM_SIZE)
    t.assertIsNotNone(box, "Escape did not ask the second time")
    s.press_key(box, "Return")  # "Yes"
    o = harness.cancelled_during_download(t, s, run)
    t.assertEqual(o.result_field("close_way"), "botton")


SCENARIOS = [
    Scenario("press_install", press_install),
    Scenario("do_nothing", do_nothing, seconds=45),
    Scenario("every_mirror_failing", every_mirror_failing, faults=["--status", "500"]),
    Scenario("descriptor_version_2", descriptor_too_new, kind="version-2"),
    Scenario("refused_elevation", refused_elevation, env={"QUILLAR_ELEVATION": "pkexec"}, refuse_elevation=True),
    # The mirrors send the first bytes and then nothing: the download lasts.
    Scenario("close_during_download", close_during_download, faults=["--stall-after", "64"]),
    Scenario("installer_failing", installer_failing, env={"E2E_INSTALLER_FAILS": "1"}),
    # Close five seconds before the countdown's end, "Yes" after it, a maker slow to confirm.
    Scenario("close_near_countdown_end", close_near_countdown_end, maker_delay_ms=4000, seconds=45),
    Scenario("try_again_from_zero", try_again_from_zero, faults=["--corrupt", "0-99"]),
    Scenario("custom_panel", custom_panel, seconds=50),
    Scenario("keyboard_only", keyboard_only),
    Scenario("close_during_download_by_keys", close_during_download_by_keys, faults=["--stall-after", "64"]),
]


# Scenarios run in LANES at once (default: one a core, at most two): each lane has its own
# stage (mirrors and releases), and each scenario its own display, HOME and machine sandbox, so
# the lanes never meet. Within a lane the scenarios take turns, since they set its mirrors'
# faults. E2E_LANES=1 runs them one after another.
LANES = max(1, int(os.environ.get("E2E_LANES", min(2, os.cpu_count() or 1))))


def _lanes(scenarios, count):
    """SCENARIOS dealt into COUNT lanes, the longest first onto the lane with the least work."""
    lanes = [[] for _ in range(count)]
    for scenario in sorted(scenarios, key=lambda sc: -sc.seconds):
        min(lanes, key=lambda lane: sum(sc.seconds for sc in lane)).append(scenario)
    return [lane for lane in lanes if lane]


class SetupWindowScenarios(unittest.TestCase):
    """One test per row of SCENARIOS; the rows all start at once on their lanes, and each test
    waits for its own row's end and reports it."""

    @classmethod
    def setUpClass(cls):
        cls.finished = {scenario.name: threading.Event() for scenario in SCENARIOS}
        cls.failures = {}
        cls.lane_errors = []
        chosen = [scenario for scenario in SCENARIOS if SELECTED is None or scenario.name in SELECTED]
        cls.threads = [threading.Thread(target=cls.run_lane, args=(n, lane), daemon=True)
                       for n, lane in enumerate(_lanes(chosen, LANES))]
        for thread in cls.threads:
            thread.start()

    @classmethod
    def tearDownClass(cls):
        for thread in cls.threads:
            thread.join()
        if cls.lane_errors:
            raise cls.lane_errors[0]

    @classmethod
    def run_lane(cls, number, scenarios):
        stage = harness.Stage(OPTIONS, name=f"stage-{number}")
        try:
            stage.start()
            for scenario in scenarios:
                try:
                    cls.run_scenario(stage, scenario)
                except BaseException as error:  # reported by the scenario's own test
                    cls.failures[scenario.name] = error
                finally:
                    cls.finished[scenario.name].set()
        except BaseException as error:  # the stage itself failed: every row left fails with it
            for scenario in scenarios:
                if not cls.finished[scenario.name].is_set():
                    cls.failures[scenario.name] = error
                    cls.finished[scenario.name].set()
        finally:
            try:
                stage.close()
            except BaseException as error:
                cls.lane_errors.append(error)

    @staticmethod
    def run_scenario(stage, scenario):
        t = unittest.TestCase()  # the assertions DRIVE makes on the lane's thread
        with harness.E2ESession(scenario.name, OPTIONS, stage=stage) as s:
            s.start_servers(scenario.faults, maker_delay_ms=scenario.maker_delay_ms)
            s.make_release(kind=scenario.kind, descriptor_version=2 if scenario.kind == "version-2" else None)
            if scenario.refuse_elevation:
                # An elevation is asked for only with a sandbox that is root's alone.
                if not s.give_sandbox_to_root():
                    self.skipTest("a sandbox handed to pkexec must belong to root; run as root")
                s.stub("pkexec", 'echo "pkexec $*" >> "$STUB_LOG"; exit 126', system=True)
            run = s.launch_setup(env=scenario.env)
            window = s.find_window(run, size=(W, H))
            t.assertIsNotNone(window, "the setup window did not appear")
            scenario.drive(t, s, run, window)
            # Every run ends by itself; a crash or a sanitizer's report ends it otherwise.
            t.assertEqual(run.process.returncode, 0, "the setup did not end cleanly (see its output log)")

    def check_scenario(self, scenario):
        self.finished[scenario.name].wait()
        error = self.failures.get(scenario.name)
        if error is not None:
            raise error


def _add_tests():
    for scenario in SCENARIOS:
        def test(self, scenario=scenario):
            self.check_scenario(scenario)
        setattr(SetupWindowScenarios, f"test_{scenario.name}", test)


_add_tests()


# The rows whose tests this run reports (None: all): a run given test names or -k patterns
# plays only those rows.
SELECTED = None


class _Program(unittest.TestProgram):
    def runTests(self):
        global SELECTED
        SELECTED = {test.id().rsplit(".test_", 1)[-1] for test in _tests_of(self.test)}
        super().runTests()


def _tests_of(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from _tests_of(test)
        else:
            yield test


def main():
    global OPTIONS
    OPTIONS, argv = harness.parse_command_line()
    _Program(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
